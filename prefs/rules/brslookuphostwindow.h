// The host look-up window of the rule sheet (lookupHostWindow): the typed
// name is resolved with the system's resolver and its first IPv4 address
// written into the chosen address field; "Host not found" otherwise.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
namespace Ui {
class BRSLookupHostWindow;
}

class BRSLookupHostWindow : public QDialog {
    Q_OBJECT
public:
    using Resolver = std::function<std::optional<QString>(const QString& name)>;
    explicit BRSLookupHostWindow(QWidget* parent);
    ~BRSLookupHostWindow() override;

    // The system's resolver: the first IPv4 address of the name, dotted.
    static std::optional<QString> resolveHost(const QString& name);
    void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }

    // Clears the name and opens the window for the address field.
    void lookupFor(QLineEdit* addressField);

public slots:
    void lookupAction();

private:
    std::unique_ptr<Ui::BRSLookupHostWindow> ui_;
    Resolver resolver_ = resolveHost;
    QPointer<QLineEdit> target_;
};
