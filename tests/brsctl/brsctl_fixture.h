// brsctl against the real daemon and driver: a serving daemon in a
// temporary root whose account database names alice and bob, and brsctl
// run as a program with the root's bus, as an administrator would run it.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <gmock/gmock.h>

#include "child_process.h"
#include "daemon_test_fixture.h"
#include "plistfile.h"
#include "settingskeys.h"

namespace brs::test {

// The first unprivileged accounts of the machine (the bus admits only uids
// the machine knows); the test root calls them alice and bob.
struct MachineAccount {
    uid_t uid;
    gid_t gid;
};

inline std::vector<MachineAccount> machineAccounts(std::size_t wanted) {
    std::vector<MachineAccount> found;
    setpwent();
    while (passwd* pw = getpwent()) {
        const bool known = std::any_of(found.begin(), found.end(), [&](const MachineAccount& a) { return a.uid == pw->pw_uid; });
        if (pw->pw_uid != 0 && !known) found.push_back({pw->pw_uid, pw->pw_gid});
        if (found.size() == wanted) break;
    }
    endpwent();
    return found;
}

// One system: driver, bus and daemon in their own root.
class BrsctlSystem {
public:
    BrsctlSystem() {
        const auto accounts = machineAccounts(2);
        std::string passwd = "root:x:0:0:root:/var/root:/bin/sh\n";
        const char* names[] = {"alice", "bob"};
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            passwd += std::string(names[i]) + ":x:" + std::to_string(accounts[i].uid) + ":" +
                      std::to_string(accounts[i].gid) + "::/Users/" + names[i] + ":/bin/sh\n";
            fs::create_directories(system.root().real(std::string("/Users/") + names[i]));
        }
        accounts_ = accounts;
        system.root().writeFile(paths::kPasswdFile, passwd);
        fs::create_directories(system.root().real(paths::kPrefsDir));
        chmod(system.root().path().c_str(), 0755);  // the bus socket lies under it
    }

    void start() {
        supervisor = system.startSupervisor();
        worker = system.waitForServingWorker(supervisor, std::chrono::seconds(15));
    }

    std::map<std::string, std::string> environment() const {
        return {{"DBUS_SYSTEM_BUS_ADDRESS", system.busAddress()}, {"BRS_ROOT", system.root().path()}};
    }

    // brsctl with these words, as root.
    RunResult brsctl(std::vector<std::string> words, const std::string& input = {}) const {
        return runProgram(BRSCTL_PATH, words, input, environment());
    }

    // brsctl as the unprivileged account alice.
    RunResult brsctlAsAlice(std::vector<std::string> words) const {
        std::vector<std::string> args = {"--reuid=" + std::to_string(accounts_.at(0).uid),
                                         "--regid=" + std::to_string(accounts_.at(0).gid), "--clear-groups",
                                         BRSCTL_PATH};
        args.insert(args.end(), words.begin(), words.end());
        return runProgram("/usr/bin/setpriv", args, {}, environment());
    }

    std::size_t accountCount() const { return accounts_.size(); }

    // Everything the driver holds, read through the daemon: each rule
    // listing's records and each policy, as bytes.
    std::string driverState() {
        // The key is read from the driver of the root in force.
        paths::setRoot(system.root().path());
        HVRegistry registry = HVRegistry::atAddress(QString::fromStdString(system.busAddress()));
        auto link = HVServiceLink::lookup(registry, QStringLiteral("BRSDaemonServerForPrefs"),
                                          BRSDaemonProtocolAdaptor::staticMetaObject, HVDaemonAuthorizer(system.key()));
        if (!link) return "no daemon";
        std::string state;
        for (const char* member : {"getTCPInputRuleListing", "getTCPOutputRuleListing", "getUDPInputRuleListing",
                                   "getUDPOutputRuleListing", "getICMPInputRuleListing", "getICMPOutputRuleListing"}) {
            state += std::string(member) + ":";
            for (const QByteArray& r : link->call<QList<QByteArray>>(QString::fromLatin1(member)))
                state += r.toHex().toStdString() + ",";
            state += "\n";
        }
        for (const QByteArray& r : link->call<BRSAppListing>(QStringLiteral("getAppListing")).rules)
            state += "app:" + r.toHex().toStdString() + "\n";
        for (const char* member : {"getTCPInputPolicy", "getTCPOutputPolicy", "getUDPInputPolicy", "getUDPOutputPolicy",
                                   "getICMPInputPolicy", "getICMPOutputPolicy", "getAppPolicy", "getAppSystemPolicy",
                                   "getIPFWPolicy", "getLoopbackPolicy", "getFirewallActivePolicy"})
            state += std::string(member) + "=" + std::to_string(link->call<int>(QString::fromLatin1(member))) + "\n";
        state += "stealth=" + std::to_string(link->call<uint>(QStringLiteral("getStealthStatus"))) + "\n";
        return state;
    }

    // The settings file's user lists and keep-front settings.
    std::string settingsUsers() const {
        plistfile::NodePtr settings = plistfile::readNode(system.root().real(paths::kDaemonSettings));
        if (!settings) return "no settings";
        std::string text;
        for (const char* key : {settings::kAlertUsers, settings::kAuthUsers, settings::kStatusUsers}) {
            text += std::string(key) + ":";
            for (const std::string& name : plistfile::stringArrayValue(settings.get(), key)) text += name + ",";
            text += "\n";
        }
        if (plist_t front = plist_dict_get_item(settings.get(), settings::kKeepFrontDict)) {
            char* xml = nullptr;
            uint32_t length = 0;
            plist_to_xml(front, &xml, &length);
            text += std::string(xml, length);
            std::free(xml);
        }
        return text;
    }

    DaemonSystem system;
    pid_t supervisor = -1;
    pid_t worker = -1;

private:
    std::vector<MachineAccount> accounts_;
};

class BrsctlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApplication();
        if (getuid() != 0) GTEST_SKIP() << "the test's daemon runs as root";
        a_.start();
        ASSERT_GT(a_.worker, 0) << "the worker did not register its services";
    }
    void TearDown() override {
        for (const std::string& report : a_.system.sanitizerReports()) ADD_FAILURE() << report;
    }

    BrsctlSystem a_;
};

}  // namespace brs::test
