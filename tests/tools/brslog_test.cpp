// brslog prints a root's event logs as archive lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "child_process.h"
#include "paths.h"
#include "records/codes.h"
#include "records/records.h"
#include "temp_root.h"

namespace brs {
namespace {

// Encodes a record and copies its bytes into a std::string, so whole records and extra bytes can
// be joined and written as one file.
template <typename Record>
std::string bytesOf(const Record& r) {
    auto bytes = encodeRecord(r);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(Brslog, RecordsArePrintedAsArchiveLinesWithTheirUsers) {
    test::TempRoot root;
    // Maps uid 501 to demo, so the app record's uid can be printed as that user name.
    root.writeFile(paths::kPasswdFile, "demo:x:501:20::/Users/demo:/bin/sh\n");
    packet_log_record packet;
    packet.flags = EVT_LOG | EVT_DENIED | EVT_TCP;
    packet.src_addr = 0x0A000006;
    packet.src_port = 51001;
    packet.dst_addr = 0x0A000001;
    packet.dst_port = 23;
    packet.interface_name.set("en");
    app_log_record app;
    app.flags = EVT_LOG | EVT_ALLOWED | EVT_OUTBOUND | EVT_APP;
    app.uid = 501;
    app.remote_addr = 0x5DB8D822;
    app.app_path.set("/usr/bin/curl");
    root.makeParents(paths::kFirewallLog);
    // A partial record after the whole one is left out.
    root.writeFile(paths::kFirewallLog, bytesOf(packet) + "partial");
    root.writeFile(paths::kAppLog, bytesOf(app));

    // TZ and LC_ALL are fixed so the output doesn't vary with the machine; each expected substring
    // starts at a space, skipping whatever comes before it on its line.
    test::RunResult r = test::runProgram(BRSLOG_PATH, {"--root", root.path(), "records"}, {},
                                         {{"TZ", "UTC"}, {"LC_ALL", "C"}});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(" denied TCP 10.0.0.6:51001 to 10.0.0.1:23 via en0\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(" curl allowed under user demo accessing IP 93.184.216.34\n"),
              std::string::npos)
        << r.output;
    // Counting newlines pins the whole output at four lines, so any extra line from the trailing
    // bytes would fail here.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 4) << r.output;

    // A final operand other than records ends with exit status 2.
    EXPECT_EQ(test::runProgram(BRSLOG_PATH, {"--root", root.path(), "neither"}).status, 2);
}

}  // namespace
}  // namespace brs
