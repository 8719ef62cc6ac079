// The error handler of every move and delete: logs and prints what failed,
// and answers that the operation stops there.
#pragma once

#include <optional>
#include <string>

namespace brs::filehelper {

class BRSErrorHandler {
public:
    // "Error with src: <path>, dest: <toPath>, error: <text>" to the log
    // (with the tool's prefix) and to standard output; false: do not go on.
    bool shouldProceedAfterError(const std::string& path, const std::optional<std::string>& toPath,
                                 int error) const;
};

}  // namespace brs::filehelper
