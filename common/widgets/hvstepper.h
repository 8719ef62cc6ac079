// A stepper: two small arrow buttons that step an integer value within a
// range, wrapping around at either end. It shows no value of its own; the
// field next to it does.
#pragma once

#include <QWidget>

class QToolButton;

namespace brs {

class HVStepper : public QWidget {
    Q_OBJECT
public:
    explicit HVStepper(QWidget* parent = nullptr);

    int value() const { return value_; }
    // Sets the value (clamped to the range) without emitting stepped.
    void setValue(int value);
    void setRange(int minimum, int maximum);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

public slots:
    void stepUp();
    void stepDown();

signals:
    // The user stepped the value.
    void stepped(int value);

private:
    void step(int delta);
    int minimum_ = 0;
    int maximum_ = 59;
    int value_ = 0;
};

}  // namespace brs
