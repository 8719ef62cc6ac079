/*
 * Builds an up and a down arrow that step value_ by one, wrapping at the range ends, and emit
 * stepped. setValue and setRange change the value without any signal.
 */
#include "hvstepper.h"

#include <QCoreApplication>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace brs {

HVStepper::HVStepper(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (bool up : {true, false}) {
        auto* button = new QToolButton(this);
        button->setObjectName(up ? QStringLiteral("up") : QStringLiteral("down"));
        button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        button->setAccessibleName(QCoreApplication::translate("Localizable",
                                                              up ? "Increase" : "Decrease"));
        // Auto-repeat keeps stepping while an arrow is held. NoFocus leaves keyboard focus in the
        // paired field.
        button->setAutoRepeat(true);
        button->setFixedSize(18, 12);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this,
                up ? &HVStepper::stepUp : &HVStepper::stepDown);
        layout->addWidget(button);
    }
}

void HVStepper::setValue(int value) { value_ = std::clamp(value, minimum_, maximum_); }

void HVStepper::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    // Raising maximum to minimum gives std::clamp in setValue a valid range. The current value is
    // then clamped to the new range.
    maximum_ = std::max(minimum, maximum);
    setValue(value_);
}

void HVStepper::stepUp() { step(1); }
void HVStepper::stepDown() { step(-1); }

void HVStepper::step(int delta) {
    int next = value_ + delta;
    // With a range of 1 to 12, stepping up from 12 gives 1 and stepping down from 1 gives 12.
    if (next > maximum_) next = minimum_;
    if (next < minimum_) next = maximum_;
    value_ = next;
    emit stepped(value_);
}

}  // namespace brs
