// The one way a brsctl command fails: a message for standard error and the
// exit status (1 for every error; configuration management reads 2 as
// "changed", never as a failure).
#pragma once

#include <QtCore/QString>

struct BRSCtlError {
    QString message;
    int status = 1;
};
