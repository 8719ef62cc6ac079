/*
 * Builds the lock control: a tool button showing an open or closed padlock, and a wrapping label,
 * both redrawn from authorized_ and asking_ by updateStatus. A click on an open lock closes it at
 * once. A click on a closed lock asks the delegate for the right and disables the button until the
 * answer comes back through answered, which authorizes or deauthorizes and tells the delegate
 * either way. The answer callback holds a QPointer, so an answer that arrives after the view is
 * destroyed is ignored.
 */
#include "brsauthorizationview.h"

#include <dlfcn.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace {

// Looks the English text up in the "Localizable" translation context; a text with no translation
// comes back unchanged.
QString localized(const char* english) {
    return QCoreApplication::translate("Localizable", english);
}

// The pane's lock images lie next to the add-on in the bundle's resources.
QPixmap padlock(bool open) {
    // Worked out once: dladdr on a function of this library gives the path of the loaded binary,
    // and the images sit in that binary's folder. If dladdr fails, the folder stays empty.
    static const QString folder = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&localized), &info) == 0 || !info.dli_fname)
            return QString();
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    }();
    return QPixmap(folder + (open ? QStringLiteral("/unlock.png") : QStringLiteral("/lock.png")));
}

}  // namespace

BRSAuthorizationView::BRSAuthorizationView(const QString& right,
                                           HVAuthorizationViewDelegate* delegate, QWidget* parent)
    : QWidget(parent), right_(right), delegate_(delegate) {
    setObjectName(QStringLiteral("pantherAuthView"));
    setAccessibleName(localized("Lock"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("pantherAuthViewButton"));
    button_->setIconSize(QSize(24, 24));
    button_->setAutoRaise(true);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("pantherAuthViewText"));
    text_->setTextFormat(Qt::PlainText);
    // Longer texts (German) take a second line beside the lock.
    text_->setWordWrap(true);
    // The label's shortcut, if it has one, moves focus to the button.
    text_->setBuddy(button_);
    layout->addWidget(button_);
    layout->addWidget(text_, 1);
    connect(button_, &QToolButton::clicked, this, &BRSAuthorizationView::lockClicked);
    // authorized_ starts false, so the control first shows the closed lock and the "make changes"
    // text.
    updateStatus();
}

void BRSAuthorizationView::updateStatus() {
    button_->setIcon(QIcon(padlock(authorized_)));
    text_->setText(authorized_ ? localized("Click the lock to prevent further changes.")
                               : localized("Click the lock to make changes."));
    // The button's accessible name tells what a click will do, which is the opposite of the
    // current state.
    button_->setAccessibleName(authorized_ ? localized("Lock") : localized("Unlock"));
    button_->setAccessibleDescription(text_->text());
    // While a request is out the button is disabled, so a second click cannot start another
    // request.
    button_->setEnabled(!asking_);
}

void BRSAuthorizationView::authorize() {
    authorized_ = true;
    updateStatus();
    // The view shows its new state before the delegate hears of it.
    if (delegate_) delegate_->authorizationViewDidAuthorize(this);
}

void BRSAuthorizationView::deauthorize() {
    authorized_ = false;
    updateStatus();
    if (delegate_) delegate_->authorizationViewDidDeauthorize(this);
}

void BRSAuthorizationView::lockClicked() {
    // Closing the lock needs no permission, so it takes effect at once.
    if (authorized_) {
        deauthorize();
        return;
    }
    // Without a delegate nobody can grant the right, so the click does nothing.
    if (asking_ || !delegate_) return;
    asking_ = true;
    updateStatus();
    // The delegate may answer after the view is gone; the QPointer is then null and the answer is
    // dropped.
    QPointer<BRSAuthorizationView> self(this);
    delegate_->authorizationViewRequestsAuthorization(this, right_, [self](bool granted) {
        if (self) self->answered(granted);
    });
}

// asking_ is cleared first so that the updateStatus call inside authorize or deauthorize enables
// the button again.
void BRSAuthorizationView::answered(bool granted) {
    asking_ = false;
    // A refusal or a cancelled prompt leaves the lock closed, and the
    // delegate hears of it as a deauthorization.
    if (granted) {
        authorize();
    } else {
        deauthorize();
    }
}
