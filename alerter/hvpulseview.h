// A pulsing icon: 12 frames that cross-fade from a start image to an end
// image, stepped by a timer back and forth (0, 1, ..., 11, 10, ..., 0, ...)
// until halted. Used on the main thread only.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>

namespace brs {

class HVPulseView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrames = 12;

    explicit HVPulseView(QWidget* parent = nullptr);

    // Prepares the frames: the background, the start image, and the end
    // image dissolved over it by 0.1 × i (frames 10 and 11 show only it).
    void setStartImage(const QImage& start, const QImage& end);
    void animateWithInterval(int intervalMs, bool repeats);
    void stopAnimation();
    void haltAnimation();

    int currentFrame() const { return currentFrame_; }
    bool isAnimating() const { return isAnimating_; }
    const QImage& frame(int index) const { return frames_[static_cast<std::size_t>(index)]; }

public slots:
    // One timer step.
    void animate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    bool doesRepeats_ = false;
    bool goingForward_ = true;
    bool needsStop_ = false;
    bool needsHalt_ = false;
    bool isAnimating_ = false;
    std::array<QImage, kFrames> frames_;
    int currentFrame_ = 0;
};

}  // namespace brs
