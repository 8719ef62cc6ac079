/*
 * Builds each of the pane's four views by having its generated Ui class create and lay out the
 * child widgets on the view; each view holds its Ui object for its lifetime.
 */
#include "brsprefsviews.h"

#include "ui_brsadvancedview.h"
#include "ui_brsauthwarnview.h"
#include "ui_brslockbuttonview.h"
#include "ui_brsmainview.h"

BRSMainView::BRSMainView(QWidget* parent) : QWidget(parent), ui_(new Ui::BRSMainView) {
    ui_->setupUi(this);
}
// The destructors are defined here, where each Ui class is complete, because destroying a
// std::unique_ptr needs the full type.
BRSMainView::~BRSMainView() = default;

BRSAuthWarnView::BRSAuthWarnView(QWidget* parent) : QWidget(parent), ui_(new Ui::BRSAuthWarnView) {
    ui_->setupUi(this);
}
BRSAuthWarnView::~BRSAuthWarnView() = default;

BRSAdvancedView::BRSAdvancedView(QWidget* parent) : QWidget(parent), ui_(new Ui::BRSAdvancedView) {
    ui_->setupUi(this);
}
BRSAdvancedView::~BRSAdvancedView() = default;

BRSLockButtonView::BRSLockButtonView(QWidget* parent)
    : QWidget(parent), ui_(new Ui::BRSLockButtonView) {
    ui_->setupUi(this);
}
BRSLockButtonView::~BRSLockButtonView() = default;
