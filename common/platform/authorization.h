// Administrator authorization through polkit's authority on the system bus.
// It fails closed: without an authority on the bus every answer is Denied.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

#include <chrono>

enum class HVAuthorizationResult { Authorized, Denied, Cancelled };

// The one action that guards every change of the firewall's configuration.
inline constexpr const char* kBriselAdminAction = "com.halvorn.briselx.admin";

// Asks whether this process (pid, start time and uid) may do an action, with
// user interaction allowed. The question is asynchronous and has no bus
// time-out, since a person may take their time to type a password; the
// answer arrives as finished() on the object's thread. One question at a
// time: a second one while the first is open is refused at once.
class HVAuthorization : public QObject {
    Q_OBJECT
public:
    explicit HVAuthorization(QObject* parent = nullptr);
    ~HVAuthorization() override;

    void checkThisProcess(const QString& actionId = QString::fromLatin1(kBriselAdminAction));
    bool isAsking() const { return asking_; }

signals:
    void finished(HVAuthorizationResult result);

private:
    void answer(HVAuthorizationResult result);

    QString connectionName_;
    bool asking_ = false;
};

// Blocking question for a service thread: may the sender busName on bus do
// actionId? No user interaction; Denied on any error and after the timeout.
HVAuthorizationResult hvCheckBusNameAuthorization(
    const QDBusConnection& bus, const QString& busName, const QString& actionId,
    std::chrono::milliseconds timeout = std::chrono::seconds(25));
