// Tab 2 of the pane: the application rules. An outline of the applications
// and their rules as the daemon lists them, a sheet to add and edit rules,
// drops of applications, removal, validation of the applications' programs,
// undo on the main tab's stack, and the application cache that spares the
// icon look-ups while the daemon's application table is unchanged.
#pragma once

#include <QtCore/QTimer>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "brsprefspanel.h"
#include "hvappcache.h"
#include "records/records.h"
#include "users/user_utils.h"

namespace Ui {
class BRSApplicationsPanel;
}
class QAction;
class QMenu;
class QModelIndex;
class BRSAppSheet;
class HVOutlineSource;
struct HVOutlineServices;

// The outline's look-ups of applications on disk: icons (each look-up
// counted in iconLookups when given), shown names and the broken image.
// The user and address texts are the panel's.
HVOutlineServices makeAppOutlineServices(int* iconLookups = nullptr);
// The name the outline shows for a rule's application path.
QString appOutlineName(const std::string& appPath);

class BRSApplicationsPanel : public BRSPrefsPanel {
    Q_OBJECT
public:
    enum Operation { kAdd = 0, kRemove = 1, kReplace = 2 };

    BRSApplicationsPanel(BRSPrefsController& controller, QWidget* tab);
    ~BRSApplicationsPanel() override;

    const Ui::BRSApplicationsPanel& ui() const { return *ui_; }
    HVOutlineSource& outlineSource() const { return *appOutlineDataSource_; }
    BRSAppSheet& sheet() const { return *sheet_; }
    QMenu& contextMenu() const { return *menu_; }
    // The cache file and the checksum the outline was built for.
    const std::string& appCachePath() const { return appCachePath_; }
    const QByteArray& appCacheChecksum() const { return appCacheChecksum_; }
    // How the pending cache write waits (5 seconds; tests shorten it).
    void setCacheDelay(std::chrono::milliseconds delay) { saveTimer_.setInterval(delay); }
    // How many application icons were looked up since the panel was made
    // (a restored cache spares them).
    int iconLookups() const { return iconLookups_; }

    // One change sent to the daemon; true when the daemon took it. With
    // undoable, a successful change is put on the main tab's undo stack.
    bool sendAppRuleToDaemon(const brs::app_rule_entry& rule, Operation operation,
                             const brs::app_rule_entry& newRule = {}, bool undoable = true);

public slots:
    void advancedApplicationsAddRuleAction();
    void advancedApplicationsAddRuleOtherAction(const QModelIndex& index);
    void advancedApplicationsEditRuleAction();
    void advancedApplicationsRemoveRuleAction();
    void advancedApplicationsVaidateAction();
    void advancedAppSheetAddButtonAction();
    void advancedAppSheetCloseSheetAction();
    void processAppFromTableViewWithPath(const QString& path, bool alert, bool log, bool allow);
    void refreshAppTable();
    void outlineViewSelectionIsChanging();
    // The log's details ask for a rule like the record they show.
    void openPrefilledSheet(const brs::app_rule_entry& prefill);
    // Starts writing the pending cache on its own thread.
    void saveCache();
    // The host is quitting: the pending cache is written now.
    void applicationWillTerminate();

private:
    void loadCache();
    void updateButtons();
    void showMainTab();
    void validateMenu(QMenu* menu);
    brs::app_rule_entry withFileId(brs::app_rule_entry rule) const;
    QString addressText(const brs::app_rule_entry& rule) const;
    QString userText(const brs::app_rule_entry& rule) const;
    void joinSaveThread();

    std::unique_ptr<Ui::BRSApplicationsPanel> ui_;
    HVOutlineSource* appOutlineDataSource_ = nullptr;
    BRSAppSheet* sheet_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* editMenuItem_ = nullptr;
    QAction* removeMenuItem_ = nullptr;
    std::optional<brs::app_rule_entry> globalEditData_;
    std::string appCachePath_;
    QByteArray appCacheChecksum_;
    bool cachedOrderUnchecked_ = false;
    std::optional<HVAppCache> appCacheArray_;
    QTimer saveTimer_;
    std::thread saveThread_;
    brs::users::AccountNameList users_;
    brs::users::AccountTable userNamesAndIDs_;
    int iconLookups_ = 0;
};
