// The host-name look-up of the alert and detail windows: each look-up has a
// number; the name is resolved on a thread of its own and handed to the
// main thread, which writes it into the field only when the look-up is
// still the latest and its window still shows (a late answer for a closed
// or an older window is dropped). Names are shown as plain text.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QLabel;

namespace brs {

// The system resolver's reverse look-up; nullopt when there is no name.
std::optional<std::string> reverseLookup(uint32_t address);

class HostNameLookup : public QObject {
    Q_OBJECT
public:
    using Resolver = std::function<std::optional<std::string>(uint32_t)>;

    explicit HostNameLookup(QObject* parent = nullptr);
    ~HostNameLookup() override;

    void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }
    // Shows lookingText in the field and starts the look-up; noName is
    // shown when the address has no name.
    void findHostname(QLabel* field, uint32_t address, const QString& lookingText,
                      const QString& noName);
    // The same for any text made from look-ups: compose runs on the
    // look-up's thread with the resolver and returns the field's text.
    void findText(QLabel* field, const QString& lookingText,
                  std::function<QString(const Resolver&)> compose);
    // The alert closed: no answer reaches its field any more.
    void forgetField();
    uint64_t session() const { return session_; }

signals:
    void answered(uint64_t session, const QString& name);

private:
    void deliver(uint64_t session, const QString& name);

    struct Shared {
        std::mutex mutex;
        HostNameLookup* owner = nullptr;
    };
    std::shared_ptr<Shared> shared_;
    Resolver resolver_ = reverseLookup;
    QPointer<QLabel> field_;
    uint64_t session_ = 0;
};

}  // namespace brs
