/*
 * Draws a pulsing icon from precomputed frames that blend one image into another. setStartImage
 * must run first to build the frames. animateWithInterval then steps currentFrame_ on each timer
 * tick, and paintEvent draws that frame.
 */
#include "hvpulseview.h"

#include <QPainter>

namespace brs {

HVPulseView::HVPulseView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&timer_, &QTimer::timeout, this, &HVPulseView::animate);
}

void HVPulseView::setStartImage(const QImage& start, const QImage& end) {
    // A view not yet laid out gets 48 by 48 pixel frames.
    const QSize size = this->size().isEmpty() ? QSize(48, 48) : this->size();
    const QColor background = palette().color(QPalette::Window);
    for (int i = 0; i < kFrames; ++i) {
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(background);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect bounds(QPoint(0, 0), size);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(bounds, start);
        // Opacity grows by 0.1 per frame. Frame 0 shows only the start image, frame 5 lays the end
        // image over it at half opacity, and frame 10 and any later frame show the end image in
        // full.
        painter.setOpacity(std::min(1.0, 0.1 * i));
        painter.drawImage(bounds, end);
        frames_[static_cast<std::size_t>(i)] = frame;
    }
}

void HVPulseView::animateWithInterval(int intervalMs, bool repeats) {
    timer_.start(intervalMs);
    doesRepeats_ = repeats;
    needsHalt_ = false;
    needsStop_ = false;
    isAnimating_ = true;
    currentFrame_ = 0;
    goingForward_ = true;
}

void HVPulseView::animate() {
    bool halted = false;
    // Repeating runs bounce: up to the last frame, back down to frame 0, then up again.
    if (currentFrame_ > kFrames - 2) {
        currentFrame_ = kFrames - 1;
        if (doesRepeats_) {
            goingForward_ = false;
        } else {
            needsHalt_ = true;  // a single run ends on its last frame
            halted = true;
        }
    } else if (currentFrame_ <= 0) {
        currentFrame_ = 0;
        if (needsStop_) {
            needsHalt_ = true;
            halted = true;
        } else {
            goingForward_ = true;
        }
    }
    if (!halted) currentFrame_ += goingForward_ ? 1 : -1;
    repaint();
}

void HVPulseView::stopAnimation() {
    needsStop_ = true;
    timer_.stop();
    repaint();
}

void HVPulseView::haltAnimation() {
    needsHalt_ = true;
    timer_.stop();
    repaint();
}

void HVPulseView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!isAnimating_) return;
    // A stop followed by a halt shows frame 0. After the halted paint, later paints show only the
    // background.
    if (needsHalt_ && needsStop_) currentFrame_ = 0;
    painter.drawImage(rect(), frames_[static_cast<std::size_t>(currentFrame_)]);
    if (needsHalt_) isAnimating_ = false;
}

}  // namespace brs
