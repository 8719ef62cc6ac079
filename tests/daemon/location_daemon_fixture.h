// The running daemon's location switch, driven through the driver's rule
// tables as brsdriverctl changes and reads them.
#pragma once

#include "daemon_test_fixture.h"
#include "driver/driver_client.h"
#include "records/listing.h"

namespace brs::test {

class DaemonLocationTest : public DaemonTest {
protected:
    // The system configuration preferences with the locations Home (set H)
    // and Office (set O), current the set named.
    void writeLocations(const std::string& current) {
        std::string text =
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Sets</key><dict>"
            "<key>H</key><dict><key>UserDefinedName</key><string>Home</string></dict>"
            "<key>O</key><dict><key>UserDefinedName</key><string>Office</string></dict></dict>"
            "<key>CurrentSet</key><string>/Sets/" +
            current + "</string></dict></plist>";
        // Written aside and renamed into place, as configuration tools do.
        const std::string path = system_.root().real(paths::kNetworkPreferences);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path + ".new") << text;
        fs::rename(path + ".new", path);
    }

    // Adds or deletes the TCP input rule that denies any:port.
    void changeRule(const char* verb, const char* port) {
        RunResult r = runProgram(buildDir() + "/driver/brsdriverctl",
                                 {"--root", system_.root().path(), "rule", verb, "tcp", "in",
                                  "deny", "any", std::string("any:") + port});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    void addRule(const char* port) { changeRule("add", port); }

    // A rule table's listing stream, read from the driver.
    static std::vector<uint8_t> tableStream(int selector) {
        int fd = brisel_open_device(paths::kControlDevice);
        int stat = 0;
        brisel_get_number(fd, driver::kReqStatNumber, &stat);
        uint32_t length = 0;
        brisel_stat(stat, driver::kStatLength, selector, nullptr, &length);
        std::vector<uint8_t> stream(length);
        brisel_stat(stat, driver::kStatStream, selector, stream.data(), &length);
        brisel_close_device(fd);
        stream.resize(length);
        return stream;
    }

    // The destination ports of the TCP input table, read from the driver.
    std::vector<int> tcpInputPorts() {
        std::vector<uint8_t> stream = tableStream(SEL_TCP_IN);
        std::vector<int> ports;
        if (auto table = decodeRuleTableListing(stream))
            for (const auto& rule : table->rules) ports.push_back(rule.dst_port.low);
        return ports;
    }

    std::unique_ptr<HVService> registerPaneLog(FakePane& pane) {
        return HVService::registerService(registry(), QStringLiteral("BRSPrefsServerForDaemonLog"),
                                          BRSPrefsProtocolAdaptor::staticMetaObject, &pane,
                                          authorizer_, HVRetryPolicy::single());
    }
};

}  // namespace brs::test
