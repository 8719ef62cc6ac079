// Network locations from NetworkManager over the system bus: each connection
// profile is a location named by its id, and the profile of the primary
// active connection is the current one. With no primary connection there is
// no current location.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <functional>
#include <memory>

#include "locations.h"

class QDBusServiceWatcher;

namespace brs::platform {

// The names NetworkManager serves on the system bus.
namespace nm {
inline constexpr const char* kService = "org.freedesktop.NetworkManager";
inline constexpr const char* kPath = "/org/freedesktop/NetworkManager";
inline constexpr const char* kInterface = "org.freedesktop.NetworkManager";
inline constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
inline constexpr const char* kSettingsInterface = "org.freedesktop.NetworkManager.Settings";
inline constexpr const char* kConnectionInterface =
    "org.freedesktop.NetworkManager.Settings.Connection";
inline constexpr const char* kActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
inline constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// The error a settings call gives a caller who may not read that profile.
inline constexpr const char* kPermissionDenied =
    "org.freedesktop.NetworkManager.Settings.PermissionDenied";
}  // namespace nm

// Receives NetworkManager's signals on the thread that set up the watch.
class NetworkManagerSignals : public QObject {
    Q_OBJECT
public:
    explicit NetworkManagerSignals(std::function<void()> onChange)
        : onChange_(std::move(onChange)) {}

public slots:
    // The manager's properties: only a new primary connection and the end
    // of its start-up matter.
    void propertiesChanged(const QDBusMessage& message);
    // A profile added, removed or changed (possibly renamed).
    void profilesChanged(const QDBusMessage& message);

private:
    std::function<void()> onChange_;
};

class NetworkManagerLocationProvider : public LocationProvider {
public:
    // Connects to the bus at busAddress (the daemon's registry).
    explicit NetworkManagerLocationProvider(const QString& busAddress);
    ~NetworkManagerLocationProvider() override;
    NetworkManagerLocationProvider(const NetworkManagerLocationProvider&) = delete;
    NetworkManagerLocationProvider& operator=(const NetworkManagerLocationProvider&) = delete;

    // True while NetworkManager owns its name on the bus.
    bool present() const;

    // The ids of all profiles, in NetworkManager's order. A profile that
    // vanished while the list was read, or that the caller may not read, is
    // left out; any other failure makes the whole list unreadable, and so
    // does NetworkManager still starting up, so that no location is taken
    // for deleted because its name could not be read yet.
    std::optional<std::vector<std::string>> setNames() override;
    // The id of the primary connection's profile; nullopt when there is no
    // primary connection or NetworkManager cannot be asked.
    std::optional<std::string> currentName() override;
    // Calls onChange when the primary connection changes, a profile is
    // added, removed or changed, NetworkManager finishes starting up, and
    // when it appears or leaves.
    bool watch(std::function<void()> onChange, std::string& error) override;

private:
    QDBusMessage call(const QString& path, const char* interface, const char* member,
                      const QVariantList& arguments = {}) const;
    QVariant property(const QString& path, const char* interface, const char* name) const;

    struct ProfileId;
    ProfileId profileId(const QString& path) const;

    QString connectionName_;
    QDBusConnection bus_;
    std::unique_ptr<NetworkManagerSignals> signals_;
    std::unique_ptr<QDBusServiceWatcher> serviceWatcher_;
};

}  // namespace brs::platform
