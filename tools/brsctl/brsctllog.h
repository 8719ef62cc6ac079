// The firewall and application logs read from their files, as the log
// viewer reads them: whole records only, and with --follow the records the
// daemon appends afterwards.
#pragma once

#include <cstddef>
#include <optional>

// Prints the log's lines (the last `last` of them when given) and, when
// following, waits for more until interrupted.
int brsctlShowLog(bool appLog, std::optional<std::size_t> last, bool follow, bool json);
