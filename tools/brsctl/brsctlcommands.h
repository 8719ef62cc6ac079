// brsctl's subcommands: each reads its words, talks to the daemon and
// prints to standard output; failures are thrown as BRSCtlError.
#pragma once

#include <span>

#include "brsctlargs.h"

struct BRSCtlCommand {
    const char* name;
    const char* summary;  // one line for "brsctl --help"
    const char* usage;    // "brsctl NAME --help"
    int (*run)(BRSCtlArgs& args);
};

std::span<const BRSCtlCommand> brsctlCommands();
