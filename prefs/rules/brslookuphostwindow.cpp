/*
 * Dialog that resolves a typed host name into an IPv4 address for a caller's address field.
 * lookupFor records the target field and opens the window. The Look up button calls resolver_,
 * which is resolveHost unless setResolver replaced it. On success it writes the address into the
 * field and accepts; otherwise it shows "Host not found" and stays open.
 */
#include "brslookuphostwindow.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "brsprefsalerts.h"
#include "ui_brslookuphostwindow.h"

BRSLookupHostWindow::BRSLookupHostWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::BRSLookupHostWindow>()) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    connect(ui_->lookupHostLookupButton, &QPushButton::clicked, this,
            &BRSLookupHostWindow::lookupAction);
    connect(ui_->lookupHostCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

BRSLookupHostWindow::~BRSLookupHostWindow() = default;

std::optional<QString> BRSLookupHostWindow::resolveHost(const QString& name) {
    addrinfo hints{};
    // Only IPv4 is asked for, so a name with only IPv6 addresses counts as not found. SOCK_STREAM
    // keeps one entry per address.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (name.trimmed().isEmpty() ||
        getaddrinfo(name.trimmed().toUtf8().constData(), nullptr, &hints, &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // Only the first address returned is used; the list is freed before returning.
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return QString::fromLatin1(text);
}

void BRSLookupHostWindow::lookupFor(QLineEdit* addressField) {
    target_ = addressField;
    ui_->lookupHostNameField->clear();
    ui_->lookupHostStatusField->clear();
    ui_->lookupHostNameField->setFocus();
    open();
}

void BRSLookupHostWindow::lookupAction() {
    std::optional<QString> address = resolver_(ui_->lookupHostNameField->text());
    if (!address) {
        ui_->lookupHostStatusField->setText(BRSLocalized("Host not found"));
        return;
    }
    // target_ is a QPointer, so a field destroyed while the window was open is skipped instead of
    // written.
    if (!target_.isNull()) target_->setText(*address);
    accept();
}
