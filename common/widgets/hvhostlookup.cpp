/*
 * Runs each look-up on a detached thread and posts the answer back to the object's thread through
 * a queued call. The thread keeps Shared alive through its shared_ptr and reads owner under the
 * mutex. The destructor clears owner under the same mutex, so no call is posted once destruction
 * has begun.
 */
#include "hvhostlookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <QLabel>
#include <thread>

namespace brs {

std::optional<std::string> reverseLookup(uint32_t address) {
    sockaddr_in socket{};
    socket.sin_family = AF_INET;
    // The address arrives in host byte order, and sockaddr_in needs network order.
    socket.sin_addr.s_addr = htonl(address);
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&socket), sizeof socket, host, sizeof host,
                    nullptr, 0, NI_NAMEREQD) != 0) {
        return std::nullopt;
    }
    return std::string(host);
}

HostNameLookup::HostNameLookup(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
}

HostNameLookup::~HostNameLookup() {
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

void HostNameLookup::findHostname(QLabel* field, uint32_t address, const QString& lookingText,
                                  const QString& noName) {
    findText(field, lookingText, [address, noName](const Resolver& resolve) {
        const std::optional<std::string> name = resolve(address);
        return name ? QString::fromStdString(*name) : noName;
    });
}

void HostNameLookup::findText(QLabel* field, const QString& lookingText,
                              std::function<QString(const Resolver&)> compose) {
    // Each call takes a new number, so deliver drops the answers of every earlier look-up.
    const uint64_t session = ++session_;
    field_ = field;
    field->setTextFormat(Qt::PlainText);
    field->setText(lookingText);
    // The resolver is copied into the thread, so a later setResolver does not affect a running
    // look-up.
    std::thread([shared = shared_, resolver = resolver_, session, compose = std::move(compose)] {
        const QString text = compose(resolver);
        std::lock_guard lock(shared->mutex);
        if (HostNameLookup* owner = shared->owner) {
            QMetaObject::invokeMethod(
                owner, [owner, session, text] { owner->deliver(session, text); },
                Qt::QueuedConnection);
        }
    }).detach();
}

void HostNameLookup::forgetField() { field_ = nullptr; }

void HostNameLookup::deliver(uint64_t session, const QString& name) {
    // field_ is a QPointer, so a label that was deleted reads as null here.
    if (session != session_ || !field_ || !field_->isVisible()) return;
    field_->setText(name);
    emit answered(session, name);
}

}  // namespace brs
