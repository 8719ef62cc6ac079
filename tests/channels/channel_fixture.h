// Two real processes on private buses: the test and channel_peer, which
// registers services or uses the test's. Everything started is ended by pid.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "brsdaemonpnsprotocol_adaptor.h"
#include "child_process.h"
#include "hvdaemonauthorizer.h"
#include "hvservice.h"
#include "hvservicelink.h"
#include "log_listener.h"
#include "private_buses.h"
#include "temp_root.h"

// One application object for the test program; never destroyed, as Qt's
// globals may be gone at exit.
inline QCoreApplication& coreApp() {
    static int argc = 1;
    static char name[] = "channel_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

class ChannelTest : public ::testing::Test {
protected:
    static constexpr quint32 kKey = 0x5A17C0DE;
    static constexpr uid_t kNobody = 65534;

    // systemConfig writes the system bus's configuration into the root and
    // returns its path; without it the bus is the permissive private one.
    using ConfigWriter = std::string (*)(const brs::test::TempRoot&);
    explicit ChannelTest(ConfigWriter systemConfig = nullptr)
        : buses(root, systemConfig ? systemConfig(root) : std::string()) {}

    void SetUp() override { coreApp(); }

    // Starts channel_peer with args (as the user nobody when asked) and waits
    // for its "ready" line; nullptr (after a test failure naming its
    // output) when it never gets there.
    std::unique_ptr<brs::test::ChildProcess> startPeer(const std::vector<std::string>& args,
                                                       bool asNobody = false) {
        const std::string program = brs::test::buildDir() + "/tests/channels/channel_peer";
        std::unique_ptr<brs::test::ChildProcess> peer;
        if (asNobody) {
            chmod(root.path().c_str(), 0755);  // the bus socket lies under it
            std::vector<std::string> wrapped = {"--reuid=" + std::to_string(kNobody),
                                                "--regid=" + std::to_string(kNobody),
                                                "--clear-groups", program};
            wrapped.insert(wrapped.end(), args.begin(), args.end());
            peer = std::make_unique<brs::test::ChildProcess>("/usr/bin/setpriv", wrapped,
                                                             buses.environment());
        } else {
            peer = std::make_unique<brs::test::ChildProcess>(program, args, buses.environment());
        }
        const bool ready = brs::test::waitFor(
            [&] { return peer->output().find("ready\n") != std::string::npos || !peer->running(); });
        if (!ready || peer->output().find("ready\n") == std::string::npos) {
            const auto status = peer->wait(std::chrono::milliseconds(0));
            ADD_FAILURE() << "channel_peer did not get ready (wait status "
                          << (status ? std::to_string(*status) : "none") << "): " << peer->output();
            return nullptr;
        }
        return peer;
    }

    // An alert application: channel_peer registers its call-back service
    // "BRSAlerterServerForDaemon" through the daemon's name-server service.
    std::unique_ptr<brs::test::ChildProcess> startAlerterClient(bool asNobody = false) {
        return startPeer({"client", std::to_string(kKey), "BRSDaemonPNSServerForAlerter",
                          "BRSAlerterServerForDaemon"},
                         asNobody);
    }

    // Serves the daemon's name-server service for the alert application.
    std::unique_ptr<HVService> serveAlerterNameServer(QObject& target) {
        return HVService::registerService(
            HVRegistry::daemonRegistry(), QStringLiteral("BRSDaemonPNSServerForAlerter"),
            BRSDaemonPNSProtocolAdaptor::staticMetaObject, &target, authorizer,
            HVRetryPolicy::single());
    }

    std::unique_ptr<brs::test::ChildProcess> startDaemonPeer(int delayMs = 0) {
        return startPeer({"serve-daemon", std::to_string(kKey), std::to_string(delayMs)});
    }

    // channel_peer calls member of service once as the user nobody; its
    // answer line ("result …", "sent" or "error <name>").
    std::string callAsNobody(const std::string& service, const std::string& member,
                             std::vector<std::string> arguments = {}, pid_t* pid = nullptr) {
        std::vector<std::string> args = {"call", std::to_string(kKey), service, member};
        args.insert(args.end(), arguments.begin(), arguments.end());
        chmod(root.path().c_str(), 0755);  // the bus socket lies under it
        std::vector<std::string> wrapped = {"--reuid=" + std::to_string(kNobody),
                                            "--regid=" + std::to_string(kNobody), "--clear-groups",
                                            brs::test::buildDir() + "/tests/channels/channel_peer"};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        brs::test::ChildProcess peer("/usr/bin/setpriv", wrapped, buses.environment());
        if (pid) *pid = peer.pid();
        if (!peer.wait(std::chrono::seconds(20))) return "no answer";
        const std::string output = peer.output();
        for (const char* answer : {"result ", "sent", "error "}) {
            const auto at = output.rfind(answer);
            if (at != std::string::npos) return output.substr(at, output.find('\n', at) - at);
        }
        return "nothing printed: " + output;
    }

    // Whether the peer printed this line.
    static bool peerPrinted(brs::test::ChildProcess& peer, const std::string& line,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return brs::test::waitFor(
            [&] { return peer.output().find(line + "\n") != std::string::npos; }, timeout);
    }

    template <typename Adaptor>
    std::shared_ptr<HVServiceLink> link(const char* serviceName, quint32 key = kKey,
                                        const HVRegistry& registry = HVRegistry::daemonRegistry()) {
        return HVServiceLink::lookup(registry, QString::fromLatin1(serviceName),
                                     Adaptor::staticMetaObject, HVDaemonAuthorizer(key));
    }

    // The exception a guarded call raised; empty name when none was raised.
    static HVChannelException guardedFailure(const std::function<void()>& body) {
        HVChannelException caught({}, {});
        const bool completed =
            hvGuardedCall(body, [&](const HVChannelException& e) { caught = e; });
        EXPECT_EQ(completed, caught.name().isEmpty());
        return caught;
    }

    brs::test::TempRoot root;
    brs::test::PrivateBuses buses{root};
    brs::test::LogListener log{root.real("/dev/log")};
    HVDaemonAuthorizer authorizer{kKey};
};
