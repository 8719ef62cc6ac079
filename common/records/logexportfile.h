// Writing a log table to a file: the application log as text, the firewall
// log as text or tab-separated. The log viewer's export and `brsctl log
// export` both write here, so they write the same file for the same log.
// The writer works on a snapshot of the table's records and on no widget,
// so it runs on a thread of its own.
#pragma once

#include <string>

#include "records/logrows.h"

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

// Writes the file: 0 on success, else the errno of the step that failed
// (a full disk is reported, never taken for success).
//
// A new or existing regular file is written whole to a temporary file
// beside it, synced and renamed over it: a failed export leaves the old
// file (or none) and nothing half-written. An existing file keeps its mode
// (and, for root, its owner) and is locked exclusively meanwhile, so an
// export another program is writing to it is refused (EWOULDBLOCK) rather
// than replaced under it. Anything else (a device, a pipe) is written in
// place.
int brsWriteLogExport(const BRSLogExportJob& job);
