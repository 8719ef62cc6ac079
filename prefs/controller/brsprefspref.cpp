#include "brsprefspref.h"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "brsprefsviews.h"
#include "ui_brsprefspref.h"

BRSPrefsPref::BRSPrefsPref(QWidget* parent) : QWidget(parent), ui_(new Ui::BRSPrefsPref) {
    ui_->setupUi(this);
    mainView_ = new BRSMainView(this);
    ui_->paneLayout->addWidget(mainView_);
    // The views the lock switches into the main view wait here, hidden,
    // until the controller shows one of them.
    authWarnView_ = new BRSAuthWarnView(this);
    advancedView_ = new BRSAdvancedView(this);
    lockButtonView_ = new BRSLockButtonView(this);
    for (QWidget* view :
         {static_cast<QWidget*>(authWarnView_), static_cast<QWidget*>(advancedView_),
          static_cast<QWidget*>(lockButtonView_)}) {
        view->hide();
    }
}

BRSPrefsPref::~BRSPrefsPref() = default;

void BRSPrefsPref::mainViewDidLoad(int screenWidth) {
    if (screenWidth >= kSmallScreenWidth || scrollView_ != nullptr) return;
    scrollView_ = new QScrollArea(this);
    scrollView_->setObjectName(QStringLiteral("mainScrollView"));
    scrollView_->setAccessibleName(tr("Brisel X 2 settings"));
    scrollView_->setFixedSize(kScrollWidth, kScrollHeight);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The clip view paints the window's background behind the document.
    scrollView_->viewport()->setBackgroundRole(QPalette::Window);
    scrollView_->viewport()->setAutoFillBackground(true);
    ui_->paneLayout->removeWidget(mainView_);
    scrollView_->setWidget(mainView_);
    ui_->paneLayout->addWidget(scrollView_);
    // The document's origin is (-8, 0), shown from its top.
    scrollView_->horizontalScrollBar()->setValue(8);
    scrollView_->verticalScrollBar()->setValue(0);
}
