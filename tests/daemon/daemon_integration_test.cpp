// The daemon as it runs: supervisor and worker against the driver and a
// private bus in a temporary root, watched through the bus, the log socket
// and the binary logs.
#include "daemon_test_fixture.h"

#include <future>
#include <map>
#include <thread>

namespace brs::test {
namespace {

using namespace std::chrono_literals;

TEST_F(DaemonTest, ServicesAppearInOrderAndLeaveWhenSupervisorIsInterrupted) {
    ChildProcess monitor("/usr/bin/dbus-monitor",
                         {"--address", system_.busAddress(), "type='signal',member='NameOwnerChanged'"});
    // The monitor is listening once it sees the owner change of a client.
    ASSERT_TRUE(waitFor([&] {
        system_.busNames();
        return monitor.output().find("NameOwnerChanged") != std::string::npos;
    }));
    startDaemon();

    // Every NameOwnerChanged lists name, old owner, new owner.
    std::vector<std::string> acquired;
    std::vector<std::string> block;
    std::istringstream lines(monitor.output());
    auto finish = [&] {
        if (block.size() == 3 && block[0].starts_with("com.halvorn.") && !block[2].empty()) {
            acquired.push_back(block[0]);
        }
        block.clear();
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("signal")) finish();
        auto at = line.find("string \"");
        if (at != std::string::npos) block.push_back(line.substr(at + 8, line.rfind('"') - at - 8));
    }
    finish();
    EXPECT_EQ(acquired, kDaemonServiceNames);

    // Either signal ends both with 0 and takes the names off the bus; the
    // next daemon starts on the same root.
    for (int signal : {SIGINT, SIGQUIT}) {
        if (signal != SIGINT) startDaemon();
        kill(supervisor_, signal);
        auto supervisorStatus = system_.waitForExit(supervisor_, 10s);
        auto workerStatus = system_.waitForExit(worker_, 10s);
        ASSERT_TRUE(supervisorStatus && workerStatus) << strsignal(signal);
        EXPECT_TRUE(WIFEXITED(*supervisorStatus) && WEXITSTATUS(*supervisorStatus) == 0);
        EXPECT_TRUE(WIFEXITED(*workerStatus) && WEXITSTATUS(*workerStatus) == 0);
        EXPECT_TRUE(system_.busNames().empty()) << strsignal(signal);
    }
}

TEST_F(DaemonTest, NameServerAnswersOnlyClientsWithTheDriversKey) {
    startDaemon();
    struct Case {
        uint32_t key;
        bool accepted;
    } cases[] = {{system_.key(), true}, {system_.key() ^ 0x5A5A5A5A, false}, {0, false}};
    for (const Case& c : cases) {
        HVDaemonAuthorizer authorizer(c.key);
        for (auto service : {"BRSDaemonPNSServerForAlerter", "BRSDaemonPNSServerForPrefs",
                             "BRSDaemonPNSServerForStatusItem"}) {
            auto link = HVServiceLink::lookup(registry(), QString::fromLatin1(service),
                                              BRSDaemonPNSProtocolAdaptor::staticMetaObject, authorizer);
            ASSERT_TRUE(link) << service;
            QString address;
            QString error;
            try {
                address = link->call<QString>(QStringLiteral("getNameServer"));
            } catch (const HVChannelException& exception) {
                error = exception.name();
            }
            if (c.accepted) {
                EXPECT_EQ(address.toStdString(), system_.busAddress()) << service;
            } else {
                EXPECT_EQ(error.toStdString(), hvchannel::kAuthenticationError) << service;
            }
        }
    }
}

TEST_F(DaemonTest, LoggedEventsLandAsExactRecords) {
    startDaemon();
    brisel_message_entry packet = makeEntry(EVT_LOG | EVT_TCP | EVT_DENIED | EVT_NO_DISPATCH, 51000);
    packet.interface_name.set("enp3s0-sixteen!!");  // the full 16 bytes, no terminating zero
    brisel_message_entry app = makeEntry(EVT_LOG | EVT_APP | EVT_OUTBOUND | EVT_NO_DISPATCH, 1);
    system_.inject({packet, app});

    ASSERT_TRUE(waitForFileSize(paths::kFirewallLog, packet_log_record::kSize));
    ASSERT_TRUE(waitForFileSize(paths::kAppLog, app_log_record::kSize));
    EXPECT_EQ(fileBytes(system_.root().real(paths::kFirewallLog)),
              recordBytes(packetLogRecordFrom(packet)));
    EXPECT_EQ(fileBytes(system_.root().real(paths::kAppLog)), recordBytes(appLogRecordFrom(app)));
}

// The files an installation of the older layout left are in their places
// before the first worker opens them: its log goes on where the older one
// ended, and the older settings are the ones in use.
TEST_F(DaemonTest, AnOlderInstallationsFilesAreCarriedBeforeTheWorkerStarts) {
    brisel_message_entry before = makeEntry(EVT_LOG | EVT_TCP | EVT_DENIED | EVT_NO_DISPATCH, 40000);
    const std::string olderLog = "/var/log/brsfirewall.log";
    const std::string olderSettings = "/Library/Preferences/BriselX/com.halvorn.BRSDaemon.plist";
    system_.root().writeFile(olderLog, recordBytes(packetLogRecordFrom(before)));
    system_.root().writeFile(olderSettings,
                             "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                             "<key>scanThreshold</key><integer>42</integer></dict></plist>");
    startDaemon();
    brisel_message_entry after = makeEntry(EVT_LOG | EVT_TCP | EVT_DENIED | EVT_NO_DISPATCH, 51000);
    system_.inject({after});

    ASSERT_TRUE(waitForFileSize(paths::kFirewallLog, 2 * packet_log_record::kSize));
    EXPECT_EQ(fileBytes(system_.root().real(paths::kFirewallLog)),
              recordBytes(packetLogRecordFrom(before)) + recordBytes(packetLogRecordFrom(after)));
    EXPECT_NE(system_.root().readFile(paths::kDaemonSettings).find("<integer>42</integer>"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(system_.root().real(olderLog)));
    EXPECT_FALSE(fs::exists(system_.root().real("/Library")));
    EXPECT_TRUE(system_.log().waitForText("BRSDaemon: Moved " + system_.root().real(olderLog) +
                                          " to " + system_.root().real(paths::kFirewallLog)));
}

TEST_F(DaemonTest, EventsReachTheAlerterByTheirFlags) {
    startDaemon();
    FakeAlerter alerter;
    auto [service, daemon] = connectAlerter(alerter);
    ASSERT_TRUE(service);
    ASSERT_TRUE(daemon);

    const brisel_message_entry notDispatched =
        makeEntry(EVT_LOG | EVT_NO_DISPATCH | EVT_ALERT | EVT_ASK | EVT_TCP, 1111);
    const brisel_message_entry ask = makeEntry(EVT_ALERT | EVT_ASK | EVT_TCP, 2222);
    const brisel_message_entry expired =
        makeEntry(EVT_ALERT | EVT_ASK | EVT_RULE_EXPIRED | EVT_TCP, 3333);
    const brisel_message_entry application = makeEntry(EVT_ALERT | EVT_APP | EVT_LOG, 4444);
    const brisel_message_entry quiet = makeEntry(EVT_TCP, 5555);
    const brisel_message_entry last = makeEntry(EVT_ALERT | EVT_UDP, 6666);
    system_.inject({notDispatched, ask, expired, application, quiet, last});

    ASSERT_TRUE(waitFor([&] { return alerter.alerts().size() >= 4; }));
    std::this_thread::sleep_for(200ms);  // nothing else may follow
    auto alerts = alerter.alerts();
    ASSERT_EQ(alerts.size(), 4u);
    struct Expected {
        brisel_message_entry entry;
        uchar isAsk, isAppAlert;
    };
    const Expected expected[] = {{ask, 1, 0}, {expired, 0, 0}, {application, 0, 1}, {last, 0, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        brisel_message_entry sent = expected[i].entry;
        sent.next = sent.prev = 0;
        auto bytes = encodeRecord(sent);
        EXPECT_EQ(alerts[i].entry, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size())))
            << "alert " << i;
        EXPECT_EQ(alerts[i].isAsk, expected[i].isAsk) << "alert " << i;
        EXPECT_EQ(alerts[i].isAppAlert, expected[i].isAppAlert) << "alert " << i;
    }
    // The undispatched event is in the firewall log; the application event
    // in the application log; the others were not logged.
    EXPECT_EQ(fileBytes(system_.root().real(paths::kFirewallLog)),
              recordBytes(packetLogRecordFrom(notDispatched)));
    EXPECT_EQ(fileBytes(system_.root().real(paths::kAppLog)),
              recordBytes(appLogRecordFrom(application)));
}

TEST_F(DaemonTest, AlerterThatVanishedIsReportedOnceAndFoundAgainWhenItReturns) {
    startDaemon();
    auto daemon = daemonLink("BRSDaemonServerForAlerter");
    ASSERT_TRUE(daemon);
    {
        FakeAlerter first;
        auto service = registerAlerter(first);
        announce(*daemon, "alerterIsRunningNotification");
        system_.inject({makeEntry(EVT_ALERT | EVT_TCP, 1)});
        ASSERT_TRUE(waitFor([&] { return first.alerts().size() == 1; }));
        service->invalidate();  // quits without alerterIsClosingNotification
    }
    system_.inject({makeEntry(EVT_ALERT | EVT_TCP, 2), makeEntry(EVT_ALERT | EVT_TCP, 3)});
    const std::string lost = "BRSDaemon: Could not establish connection with Alerter";
    ASSERT_TRUE(system_.log().waitForText(lost));

    FakeAlerter second;
    auto service = registerAlerter(second);
    ASSERT_TRUE(service);
    announce(*daemon, "alerterIsRunningNotification");
    system_.inject({makeEntry(EVT_ALERT | EVT_TCP, 4)});
    ASSERT_TRUE(waitFor([&] { return second.alerts().size() == 1; }));
    EXPECT_EQ(countOf(system_.log().texts(), lost), 1);
}

TEST_F(DaemonTest, PaneIsCalledBackWhileItRunsAndForgottenWhenItsConnectionDies) {
    startDaemon();
    auto daemon = daemonLink();
    auto status = daemonLink("BRSDaemonServerForStatusItem",
                             BRSDaemonStatusProtocolAdaptor::staticMetaObject);
    ASSERT_TRUE(daemon && status);
    {
        FakePane pane;
        auto services = registerPane(pane);
        ASSERT_TRUE(services[0] && services[1]);
        announce(*daemon, "prefsIsRunningNotification");
        status->call(QStringLiteral("updateStatusItemState"));
        system_.inject({makeEntry(EVT_RULE_EXPIRED | EVT_TCP, 1), makeEntry(EVT_APPS_CHANGED, 2)});
        ASSERT_TRUE(waitFor([&] { return pane.total() == 3; }));
        EXPECT_EQ(pane.count("updateStatusItemState"), 1);
        EXPECT_EQ(pane.count("refreshTCPList"), 1);
        EXPECT_EQ(pane.count("refreshAppListDaemonSecondary"), 1);
        for (auto& service : services) service->invalidate();  // the pane quits
    }
    // Its connections died, so the daemon holds the pane for gone: a new one
    // is not called back until it announces itself.
    FakePane next;
    auto services = registerPane(next);
    ASSERT_TRUE(services[0] && services[1]);
    std::this_thread::sleep_for(200ms);  // the deaths reach the daemon
    status->call(QStringLiteral("updateStatusItemState"));
    system_.inject({makeEntry(EVT_RULE_EXPIRED | EVT_UDP, 3)});
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(next.total(), 0);

    announce(*daemon, "prefsIsRunningNotification");
    system_.inject({makeEntry(EVT_RULE_EXPIRED | EVT_ICMP, 4)});
    ASSERT_TRUE(waitFor([&] { return next.count("refreshICMPList") == 1; }));
    EXPECT_EQ(next.total(), 1);
}

TEST_F(DaemonTest, ClearRequestLeavesAnEmptyLogThatTakesTheNextRecordAtTheStart) {
    startDaemon();
    system_.inject({makeEntry(EVT_LOG | EVT_TCP | EVT_NO_DISPATCH, 1),
                    makeEntry(EVT_LOG | EVT_APP | EVT_NO_DISPATCH, 2)});
    ASSERT_TRUE(waitForFileSize(paths::kFirewallLog, packet_log_record::kSize));
    ASSERT_TRUE(waitForFileSize(paths::kAppLog, app_log_record::kSize));

    auto daemon = daemonLink();
    ASSERT_TRUE(daemon);
    daemon->call(QStringLiteral("clearFirewallLog"));
    daemon->call(QStringLiteral("clearAppLog"));
    for (auto path : {paths::kFirewallLog, paths::kAppLog}) {
        struct stat st {};
        ASSERT_EQ(stat(system_.root().real(path).c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_size, 0) << path;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << path;
    }

    const brisel_message_entry next = makeEntry(EVT_LOG | EVT_UDP | EVT_NO_DISPATCH, 3);
    system_.inject({next});
    ASSERT_TRUE(waitForFileSize(paths::kFirewallLog, packet_log_record::kSize));
    EXPECT_EQ(fileBytes(system_.root().real(paths::kFirewallLog)),
              recordBytes(packetLogRecordFrom(next)));
}

TEST_F(DaemonTest, WorkerEndsSilentlyWithMinusOneWhenTheDriverStopsReading) {
    const pid_t worker = system_.startWorker();
    ASSERT_TRUE(waitFor([&] { return system_.busNames().size() == kDaemonServiceNames.size(); }, 15s));
    system_.stopDriver();  // a reader waiting for an event gets EINVAL
    auto status = system_.waitForExit(worker, 10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(static_cast<int8_t>(WEXITSTATUS(*status)), -1);
    for (const auto& text : system_.log().texts()) {
        EXPECT_FALSE(text.starts_with("BRSDaemon: Could not get packet")) << text;
    }
}

TEST_F(DaemonTest, WorkerEndsWithMinusOneAndItsMessageWhenTheDriverIsLost) {
    const pid_t worker = system_.startWorker();
    ASSERT_TRUE(waitFor([&] { return system_.busNames().size() == kDaemonServiceNames.size(); }, 15s));
    system_.killDriver();
    auto status = system_.waitForExit(worker, 10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(static_cast<int8_t>(WEXITSTATUS(*status)), -1);
    EXPECT_TRUE(system_.log().waitForText("BRSDaemon: Could not get packet: Input/output error"));
}

TEST_F(DaemonTest, CallsAsSoonAsTheFirstNameAppearsFindEverythingInPlace) {
    // A large settings file makes the start-up slow between the first
    // registration and the last object a member can reach.
    std::string padding;
    for (int i = 0; i < 200000; ++i) padding += "<string>" + std::to_string(i) + "</string>";
    system_.root().makeParents(paths::kDaemonSettings);
    system_.root().writeFile(paths::kDaemonSettings,
                             "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                             "<key>padding</key><array>" + padding + "</array></dict></plist>");
    supervisor_ = system_.startSupervisor();

    // Every member that reaches the flood detector, the flush schedule or
    // the location switch, called the moment the name is there.
    int rounds = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (rounds < 20 && std::chrono::steady_clock::now() < deadline) {
        auto daemon = daemonLink("BRSDaemonServerForAlerter");
        if (!daemon) continue;
        try {
            daemon->call<uchar>(QStringLiteral("getFloodStatus"));
            daemon->call<ushort>(QStringLiteral("getThresholdValue"));
            daemon->call<uchar>(QStringLiteral("getLogFlushMode"));
            daemon->call<QString>(QStringLiteral("getCurrentLocation"));
            daemon->call(QStringLiteral("newLocationNotice"));
            ++rounds;
        } catch (const HVChannelException&) {
            // the worker was not yet serving, or it died: told below
        }
    }
    EXPECT_EQ(rounds, 20);
    worker_ = system_.waitForServingWorker(supervisor_, 15s);
    EXPECT_GT(worker_, 0);
    EXPECT_EQ(countOf(system_.log().texts(), "BRSDaemon: Child died, restarting"), 0);
}

TEST_F(DaemonTest, InterruptedWorkerIsRestarted) {
    startDaemon();
    kill(worker_, SIGINT);
    // The supervisor reaps it; its status is seen by the supervisor only.
    EXPECT_TRUE(waitFor([&] { return !fs::exists("/proc/" + std::to_string(worker_)); }));
    EXPECT_TRUE(system_.log().waitForText("BRSDaemon: Child died, restarting"));
    const pid_t second = system_.waitForServingWorker(supervisor_, 15s);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, worker_);
}

TEST_F(DaemonTest, WorkerThatKeepsDyingIsStartedTwelveTimes) {
    startDaemon();
    // Without the driver the first worker ends (EINVAL) and every restart
    // fails to open the control device.
    system_.stopDriver();
    ASSERT_TRUE(system_.log().waitForText("BRSDaemon: Child died too many times, giving up", 30s));
    auto status = system_.waitForExit(supervisor_, 10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);

    const auto texts = system_.log().texts();
    EXPECT_EQ(countOf(texts, "BRSDaemon: Child died, restarting"), 11);
    EXPECT_EQ(countOf(texts, "BRSDaemon: Child died too many times, giving up"), 1);
    const auto failedOpens = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
        return t.starts_with("Could not open device descriptor for brsk0: ");
    });
    // A restart that comes while the driver is still saving its tables may
    // open the device and then lose it; every later one fails to open it.
    EXPECT_GE(failedOpens, 10);
    EXPECT_LE(failedOpens, 11);
}

// The worker is killed while it works through a batch of events; the
// worker the supervisor starts next logs every event the first one did not
// log, and none twice.
TEST_F(DaemonTest, AWorkerKilledInMidBatchLeavesEveryEventLoggedExactlyOnce) {
    startDaemon();
    constexpr uint32_t kEvents = 1000;  // within the driver's queue
    constexpr uint32_t kFirst = 0x0A000000;
    std::vector<brisel_message_entry> entries;
    for (uint32_t i = 0; i < kEvents; ++i) {
        auto e = makeEntry(EVT_LOG | EVT_TCP | EVT_DENIED | EVT_NO_DISPATCH, static_cast<uint16_t>(i));
        e.src_addr = kFirst + i;  // tells the records apart
        entries.push_back(e);
    }
    const std::string logPath = system_.root().real(paths::kFirewallLog);
    auto logged = [&] {
        std::error_code error;
        auto size = fs::file_size(logPath, error);
        return error ? 0u : static_cast<uint32_t>(size / packet_log_record::kSize);
    };
    auto injecting = std::async(std::launch::async, [&] { system_.inject(entries); });
    // Killed as soon as the first records are there: in the middle of the
    // first batches.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (logged() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    kill(worker_, SIGKILL);
    injecting.get();
    ASSERT_TRUE(waitFor([&] { return !fs::exists("/proc/" + std::to_string(worker_)); }));
    const uint32_t beforeKill = logged();
    EXPECT_LT(beforeKill, kEvents) << "the worker was killed only after it had logged everything";
    ASSERT_GT(system_.waitForServingWorker(supervisor_, 15s), 0);

    std::map<uint32_t, int> seen;
    auto readLog = [&] {
        seen.clear();
        const std::string bytes = fileBytes(logPath);
        for (std::size_t at = 0; at + packet_log_record::kSize <= bytes.size(); at += packet_log_record::kSize) {
            auto record = decodeRecord<packet_log_record>(std::span(
                reinterpret_cast<const uint8_t*>(bytes.data()) + at, packet_log_record::kSize));
            ++seen[record->src_addr];
        }
        return seen.size() == kEvents;
    };
    ASSERT_TRUE(waitFor(readLog, 20s)) << seen.size() << " of " << kEvents << " events logged";
    for (const auto& [addr, count] : seen) {
        EXPECT_GE(addr, kFirst);
        EXPECT_LT(addr, kFirst + kEvents);
        EXPECT_EQ(count, 1) << "event " << addr - kFirst << " (" << beforeKill << " logged before the kill)";
    }
}

}  // namespace
}  // namespace brs::test
