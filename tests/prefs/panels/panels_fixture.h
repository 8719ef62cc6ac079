// The pane with the lock open against the whole daemon side, and what the
// panel tests read and do: the driver's policy words, the daemon's answers,
// controls found by their object names and used as a person would.
#pragma once

#include <gtest/gtest.h>

#include <QtGui/QUndoStack>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include "driver/driver_client.h"
#include "driver/driver_protocol.h"
#include "pane_fixture.h"

namespace brs::test {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane_.startDaemon();
        daemon_ = pane_.daemonLink();
        ASSERT_TRUE(daemon_);
    }

    // Opens the pane and its lock.
    void openUnlocked() {
        pane_.openPane();
        ASSERT_TRUE(pane_.unlocks());
    }

    template <typename W = QWidget>
    W* control(const char* name) {
        W* found = pane_.window().findChild<W*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // A person's choice in a pop-up (also of the item it shows already).
    void choose(const char* name, int index) {
        QComboBox* combo = control<QComboBox>(name);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    void click(const char* name) { control<QAbstractButton>(name)->click(); }
    bool checked(const char* name) { return control<QAbstractButton>(name)->isChecked(); }
    bool enabled(const char* name) { return control<QWidget>(name)->isEnabled(); }
    int shownIndex(const char* name) { return control<QComboBox>(name)->currentIndex(); }
    QString currentTab() {
        return control<QTabWidget>("advancedViewMainTabView")->currentWidget()->objectName();
    }
    QUndoStack& mainUndo() { return pane_.pane().mainTabUndoStack(); }
    QUndoStack& usersUndo() { return pane_.pane().alertsUsersUndoStack(); }

    // The word the driver holds for a selector.
    static int32_t driverPolicy(int selector) {
        const int fd = brisel_open_device(paths::kControlDevice);
        int number = 0;
        int32_t value = -1;
        EXPECT_EQ(brisel_get_number(fd, driver::kReqGetPolicyNumber, &number), 0);
        EXPECT_EQ(brisel_get_policy(number, selector, &value), 0) << selector;
        brisel_close_device(fd);
        return value;
    }
    static void setDriverPolicy(int selector, int32_t value) {
        const int fd = brisel_open_device(paths::kControlDevice);
        int number = 0;
        EXPECT_EQ(brisel_get_number(fd, driver::kReqSetPolicyNumber, &number), 0);
        EXPECT_EQ(brisel_set_policy(number, selector, value), 0) << selector;
        brisel_close_device(fd);
    }
    // A daemon getter; one-way calls sent before it on the same service
    // have been handled when it answers.
    template <typename R>
    R ask(const char* member) {
        return daemon_->call<R>(QLatin1String(member));
    }

    PaneSystem pane_;
    std::shared_ptr<HVServiceLink> daemon_;
};

}  // namespace brs::test
