// The about box: the product, version and build on one line, and credits
// that scroll slowly upwards while the box is open.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <memory>

class QDialog;
class QWidget;
namespace Ui {
class HVAboutWindow;
}

class HVAboutController : public QObject {
    Q_OBJECT
public:
    HVAboutController(QString version, QString buildID, QWidget* parent);
    ~HVAboutController() override;

    // Runs the box modally from the start of the credits.
    void runAbout();
    QDialog* aboutWindow() const { return window_.get(); }
    int point() const { return point_; }
    int end() const { return end_; }

private:
    void scrollOnePoint();
    void closeAbout();

    std::unique_ptr<QDialog> window_;
    std::unique_ptr<Ui::HVAboutWindow> ui_;
    QTimer timer_;
    QString version_;
    QString buildID_;
    int point_ = 0;
    int end_ = 0;
};
