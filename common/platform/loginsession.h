// The login session of this process as logind tells it, on the system bus
// the daemon uses (the daemon's registry). A program drops its call-back
// services while its session is switched away and registers them again when
// it comes back. Without logind on the bus the session counts as always
// active.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <optional>

class HVLoginSession : public QObject {
    Q_OBJECT
public:
    // Finds the session named by XDG_SESSION_ID, else the session of this
    // process's pid, and follows its Active property.
    explicit HVLoginSession(QObject* parent = nullptr);
    ~HVLoginSession() override;

    bool isActive() const { return active_; }
    // The session's object path; empty when logind does not answer.
    const QString& sessionPath() const { return sessionPath_; }

signals:
    // Emitted on this object's thread when the session's Active changes.
    void activeChanged(bool active);

private slots:
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    void findSession();
    void setActive(bool active);

    QString connectionName_;
    QString sessionPath_;
    bool active_ = true;
};

// Whether the account uid has an active session; nullopt when no logind
// answers (callers then do not restrict by session).
std::optional<bool> hvUserHasActiveSession(uint32_t uid);

// Asks logind to restart the machine; false, with a log line, when logind is
// missing or refuses.
bool hvRebootMachine();
