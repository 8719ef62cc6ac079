// The applications panel in the pane against the whole daemon side: the
// pane opened and unlocked, tab 2 shown, programs made on disk in the test
// root, and the driver's application table read through the daemon.
#pragma once

#include <sys/stat.h>

#include <QtTest/QTest>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <filesystem>
#include <fstream>

#include "brsapplicationspanel.h"
#include "brsappsheet.h"
#include "brsdbustypes.h"
#include "hvcontextoutline.h"
#include "hvoutlinesource.h"
#include "pane_fixture.h"
#include "records/codes.h"
#include "ui_brsapplicationspanel.h"
#include "ui_brsappsheet.h"

namespace brs::test {

class AppsPane {
public:
    AppsPane() {
        // Desktop entries are looked for only inside the test root.
        qputenv("XDG_DATA_HOME",
                QByteArray::fromStdString(root().real("/Users/tester/.local/share")));
        qunsetenv("XDG_DATA_DIRS");
        pane_.startDaemon();
        pane_.services().setPolkitAnswer(getuid(), PolkitAnswer::Yes);
    }
    ~AppsPane() { qunsetenv("XDG_DATA_HOME"); }

    PaneSystem& pane() { return pane_; }
    const TempRoot& root() { return pane_.system().root(); }

    // Opens and unlocks the pane, with the cache written soon after changes.
    void open() {
        pane_.openPane();
        panel().setCacheDelay(std::chrono::milliseconds(50));
        // The daemon remembers a user who opened the lock before.
        if (!pane_.pane().isAuthorized()) {
            QTest::mouseClick(pane_.window().findChild<QToolButton*>("pantherAuthViewButton"),
                              Qt::LeftButton);
        }
        if (!serveUntil([&] { return pane_.pane().isAuthorized(); }))
            throw std::runtime_error("no lock");
        tabs()->setCurrentIndex(2);
    }
    void close() { pane_.closePane(); }

    QTabWidget* tabs() { return pane_.window().findChild<QTabWidget*>("advancedViewMainTabView"); }
    BRSApplicationsPanel& panel() { return *pane_.window().findChild<BRSApplicationsPanel*>(); }
    const Ui::BRSApplicationsPanel& ui() { return panel().ui(); }
    HVOutlineSource& outline() { return panel().outlineSource(); }
    BRSAppSheet& sheet() { return panel().sheet(); }
    const Ui::BRSAppSheet& sheetUi() { return sheet().ui(); }

    // An executable file at a system path in the root; its real path.
    std::string makeProgram(const std::string& systemPath, const std::string& bytes =
                                                               "\x7F"
                                                               "ELF") {
        const std::string real = root().real(systemPath);
        std::filesystem::create_directories(std::filesystem::path(real).parent_path());
        std::filesystem::remove(real);
        std::ofstream(real, std::ios::binary) << bytes;
        ::chmod(real.c_str(), 0755);
        return real;
    }

    // The driver's application table, as the daemon lists it.
    std::vector<app_rule_entry> driverRules() {
        auto link = pane_.daemonLink();
        std::vector<app_rule_entry> rules;
        if (!link) return rules;
        const BRSAppListing listing = link->call<BRSAppListing>(QStringLiteral("getAppListing"));
        for (const QByteArray& data : listing.rules) {
            auto rule =
                decodeRecord<app_rule_entry>({reinterpret_cast<const uint8_t*>(data.constData()),
                                              static_cast<std::size_t>(data.size())});
            if (rule) rules.push_back(*rule);
        }
        return rules;
    }
    std::optional<app_rule_entry> driverRule(const std::string& path, int32_t flags) {
        for (const auto& rule : driverRules()) {
            if (rule.app_path.str() == path && rule.flags == flags) return rule;
        }
        return std::nullopt;
    }
    // Adds a rule as another client (the alert application) does.
    void addFromElsewhere(const app_rule_entry& rule, bool refreshPane) {
        const auto bytes = encodeRecord(rule);
        pane_.daemonLink()->call<uchar>(
            QStringLiteral("processAppRule_add_refreshPrefs"),
            QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()), uchar(1),
            uchar(refreshPane ? 1 : 0));
    }

    // The index of the application row named name (invalid when absent).
    QModelIndex applicationRow(const QString& name) {
        for (int row = 0; row < outline().rowCount(); ++row) {
            const QModelIndex index = outline().index(row, 0);
            if (index.data().toString() == name) return index;
        }
        return {};
    }
    void select(const QModelIndex& index) {
        ui().advancedApplicationsOutlineView->setCurrentIndex(index);
        QCoreApplication::processEvents();
    }

    // Drops files on the outline with the modifier keys held.
    void drop(const QStringList& files, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QWidget* target = ui().advancedApplicationsOutlineView->viewport();
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString& file : files) urls << QUrl::fromLocalFile(file);
        mime->setUrls(urls);
        const QPointF at(10, 10);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at.toPoint(), offered, mime, Qt::NoButton, keys);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(at, offered, mime, Qt::NoButton, keys);
        QCoreApplication::sendEvent(target, &drop);
        delete mime;
    }

private:
    PaneSystem pane_;
};

inline app_rule_entry makeAppRule(const std::string& path, int32_t flags, int32_t uid = -1,
                                  uint32_t addr = 0xFFFFFFFF, uint16_t mask = 0) {
    app_rule_entry rule{};
    rule.app_path.set(path);
    rule.flags = flags | (uid == -1 ? APP_ALL_USERS : 0);
    rule.uid = uid;
    rule.addr = addr;
    rule.mask = mask;
    return rule;
}

}  // namespace brs::test
