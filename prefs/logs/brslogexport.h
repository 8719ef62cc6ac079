// Writing a log table to a file the user chose: the application log as
// text, the firewall log as text or tab-separated. The writer works on a
// snapshot of the table's records (the table goes on growing meanwhile)
// and on no widget, so it runs on a thread of its own.
#pragma once

#include <QtCore/QString>
#include <string>

#include "brslogmodel.h"

enum class BRSLogExportFormat {
    text = 0,          // FE FF, then each row's text and a line feed in UTF-16 big-endian
    tabSeparated = 1,  // ASCII, a header line, one line per allowed or denied record
};

struct BRSLogExportJob {
    BRSLogKind kind = BRSLogKind::firewall;
    BRSLogExportFormat format = BRSLogExportFormat::text;
    std::string path;
    BRSLogRecords records{brs::packet_log_record::kSize};
    BRSLogTextContext context;
};

// The header line of the tab-separated format.
inline constexpr const char* kBRSTabSeparatedHeader =
    "!!LOG_FORMAT\tDATE\tTIME\tRESULT\tHOSTNAME\tSERVER_PORT\tMETHOD\n";

// The tab-separated line of a firewall record; empty for a record that was
// neither allowed nor denied.
std::string brsTabSeparatedLine(const brs::packet_log_record& r);

// Writes the file: an existing file is replaced. The file is locked
// exclusively while it is written and synced before it is closed, so a
// full disk or any other write error is reported (0 on success, else the
// errno of the step that failed) and never taken for success.
int brsWriteLogExport(const BRSLogExportJob& job);
