// The firewall and application logs read from their files, as the log
// viewer reads them: whole records only, and with --follow the records the
// daemon appends afterwards; or written to a file as the viewer exports
// them.
#pragma once

#include <QtCore/QString>
#include <cstddef>
#include <optional>

#include "records/logexportfile.h"

// Prints the log's lines (the last `last` of them when given) and, when
// following, waits for more until interrupted.
int brsctlShowLog(bool appLog, std::optional<std::size_t> last, bool follow, bool json);

// Writes the whole log to file as the log viewer's export does (the same
// rows, words and dates, the same formats); BRSCtlError when the log cannot
// be read or the file not written, which then holds nothing half-written.
int brsctlExportLog(BRSLogKind kind, const QString& file, BRSLogExportFormat format);
