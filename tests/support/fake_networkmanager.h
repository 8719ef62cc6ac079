// A stand-in for NetworkManager on a test's private system bus: connection
// profiles, one of them the primary connection, served under NetworkManager's
// name, paths and interfaces. It serves from a thread of its own on a
// connection of its own, so the test may block while another process talks
// to it. The test changes the profiles and the primary connection, and may
// start and stop the service at any time; the profiles survive a stop, as
// NetworkManager's stored profiles do.
#pragma once

#include <QtCore/QList>
#include <QtCore/QVariant>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class QThread;

namespace brs::test {

class FakeNetworkManager {
public:
    explicit FakeNetworkManager(std::string busAddress);
    ~FakeNetworkManager();  // stops
    FakeNetworkManager(const FakeNetworkManager&) = delete;
    FakeNetworkManager& operator=(const FakeNetworkManager&) = delete;

    // Owns NetworkManager's name and serves; returns once the name is owned.
    // Throws std::runtime_error when it cannot be.
    void start();
    // Releases the name and leaves the bus.
    void stop();
    bool running() const;

    // A new profile with this id; its number for the calls below.
    int addProfile(const std::string& id);
    void renameProfile(int profile, const std::string& id);
    void removeProfile(int profile);
    // Makes the profile's new active connection the primary one; -1: no
    // primary connection.
    void setPrimary(int profile);
    // NetworkManager's "Startup" property: true while it is starting.
    void setStartingUp(bool startingUp);
    // The profile's settings are refused with this D-Bus error name from
    // now on (an empty name answers again).
    void failSettings(int profile, const std::string& errorName);

private:
    class Server;
    struct Profile {
        std::string id;
        std::string settingsError;
    };
    void emitSignal(const std::string& path, const char* interface, const char* member,
                    const QList<QVariant>& arguments);
    std::string primaryPath() const;  // under mutex_

    std::string busAddress_;
    std::string connectionName_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<Server> server_;

    mutable std::mutex mutex_;
    std::map<int, Profile> profiles_;
    int nextProfile_ = 1;
    int primary_ = -1;
    int activeConnection_ = 0;  // the number of the primary's active connection
    bool startingUp_ = false;
};

}  // namespace brs::test
