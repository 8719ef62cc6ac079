// The daemon test fixture: a serving daemon under its supervisor in a
// temporary root, clients that talk to it, and the events and records the
// tests compare.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "brsalerterprotocol_adaptor.h"
#include "brsdaemonpnsprotocol_adaptor.h"
#include "brsdaemonprotocol_adaptor.h"
#include "brsdaemonstatusprotocol_adaptor.h"
#include "brsprefsprotocol_adaptor.h"
#include "daemon_system.h"
#include "fake_alerter.h"
#include "fake_pane.h"
#include "hvservice.h"
#include "hvservicelink.h"
#include "paths.h"
#include "records/codes.h"

namespace brs::test {

namespace fs = std::filesystem;

// Every field is fixed except the source port and a timestamp derived from it, so entries with
// different ports differ, and a higher port has a later time.
inline brisel_message_entry makeEntry(int32_t flags, uint16_t srcPort) {
    brisel_message_entry e;
    e.flags = flags;
    e.uid = 501;
    e.unit = 3;
    e.src_port = {srcPort, 0};
    e.dst_port = {22, 0};
    e.src_addr = 0x0A000005;
    e.dst_addr = 0x0A000001;
    e.interface_name.set("en0");
    e.timestamp.tv_sec = 1700000000 + srcPort;
    e.app_path.set("/Applications/Mail.app/Contents/MacOS/Mail");
    e.next = 77;  // the daemon clears the links before anything else
    e.prev = 88;
    return e;
}

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty string, because the unopened stream yields no characters.
    return {std::istreambuf_iterator<char>(in), {}};
}

template <typename Record>
std::string recordBytes(const Record& record) {
    // The record's encoding as a string, for comparison with fileBytes.
    auto bytes = encodeRecord(record);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline int countOf(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

class DaemonTest : public ::testing::Test {
protected:
    DaemonTest() = default;
    // Lets a derived fixture choose how the driver is launched.
    explicit DaemonTest(DaemonSystem::DriverLaunch launch) : system_(std::move(launch)) {}

    void SetUp() override { ensureQtApplication(); }
    void TearDown() override {
        // Each sanitizer report becomes a failure, even when every check in the test passed.
        for (const std::string& report : system_.sanitizerReports()) ADD_FAILURE() << report;
    }

    // A serving daemon under its supervisor.
    void startDaemon() {
        // ASSERT_GT returns only from startDaemon, so the calling test continues after a failure
        // unless it checks HasFatalFailure.
        supervisor_ = system_.startSupervisor();
        worker_ = system_.waitForServingWorker(supervisor_, std::chrono::seconds(15));
        ASSERT_GT(worker_, 0) << "the worker did not register its services";
    }

    HVRegistry registry() const {
        return HVRegistry::atAddress(QString::fromStdString(system_.busAddress()));
    }

    std::shared_ptr<HVServiceLink> daemonLink(const char* service = "BRSDaemonServerForPrefs",
                                              const QMetaObject& protocol =
                                                  BRSDaemonProtocolAdaptor::staticMetaObject) {
        // The lookup uses the authorizer built from the system's key; callers check the result for
        // null.
        return HVServiceLink::lookup(registry(), QString::fromLatin1(service), protocol, authorizer_);
    }

    // One-way announcements are handled on the service's thread; a waiting
    // call on the same service returns after them.
    static void announce(HVServiceLink& daemon, const char* member) {
        daemon.call(QString::fromLatin1(member));
        // getLogFlushMode serves only as the waiting call; its answer is ignored.
        daemon.call<uchar>(QStringLiteral("getLogFlushMode"));
    }

    // The pane's two kept call-back services.
    std::vector<std::unique_ptr<HVService>> registerPane(FakePane& pane) {
        std::vector<std::unique_ptr<HVService>> services;
        // Both names get the same pane object, so FakePane counts calls from either service
        // together.
        for (auto name : {"BRSPrefsServerForDaemon", "BRSPrefsServerForDaemonAlerter"}) {
            services.push_back(HVService::registerService(
                registry(), QString::fromLatin1(name), BRSPrefsProtocolAdaptor::staticMetaObject,
                &pane, authorizer_, HVRetryPolicy::single()));
        }
        return services;
    }

    std::unique_ptr<HVService> registerAlerter(FakeAlerter& alerter,
                                               const char* service = "BRSAlerterServerForDaemon") {
        return HVService::registerService(
            HVRegistry::atAddress(QString::fromStdString(system_.busAddress())),
            QString::fromLatin1(service), BRSAlerterProtocolAdaptor::staticMetaObject, &alerter,
            authorizer_, HVRetryPolicy::single());
    }

    // A running alert application: its call-back service registered, its
    // link to the daemon and the announcement made. Null members when a
    // step failed (the test's assertion says which).
    struct ConnectedAlerter {
        std::unique_ptr<HVService> service;
        std::shared_ptr<HVServiceLink> daemon;
    };
    ConnectedAlerter connectAlerter(FakeAlerter& alerter) {
        // Braced initialization runs left to right, so the alerter's service exists before the
        // link is made; the announcement is skipped if either is missing.
        ConnectedAlerter connected{registerAlerter(alerter), daemonLink("BRSDaemonServerForAlerter")};
        if (connected.service && connected.daemon) announce(*connected.daemon, "alerterIsRunningNotification");
        return connected;
    }

    bool waitForFileSize(std::string_view systemPath, std::uintmax_t size,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const std::string path = system_.root().real(systemPath);
        return waitFor(
            [&] {
                std::error_code error;
                // The error check keeps the failure value file_size returns for a missing file
                // from ever counting as a match.
                return fs::file_size(path, error) == size && !error;
            },
            timeout);
    }

    // Declared before authorizer_, which reads key(); members are initialized in declaration
    // order.
    DaemonSystem system_;
    HVDaemonAuthorizer authorizer_{system_.key()};
    // Both stay -1 until startDaemon runs.
    pid_t supervisor_ = -1;
    pid_t worker_ = -1;
};

}  // namespace brs::test
