#include "brserrorhandler.h"

#include <cstdio>

#include "hvutil.h"
#include "syslogger.h"

namespace brs::filehelper {

bool BRSErrorHandler::shouldProceedAfterError(const std::string& path,
                                              const std::optional<std::string>& toPath,
                                              int error) const {
    // A delete has no destination; it shows as the missing value it is.
    const char* dest = toPath ? toPath->c_str() : "(null)";
    std::string text = hv_strerror(error);
    logMessage("brsfilehelper: Error with src: %s, dest: %s, error: %s\n", path.c_str(), dest,
               text.c_str());
    std::printf("Error with src: %s, dest: %s, error: %s\n", path.c_str(), dest, text.c_str());
    std::fflush(stdout);
    return false;
}

}  // namespace brs::filehelper
