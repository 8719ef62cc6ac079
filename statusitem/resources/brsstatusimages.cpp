// Draws the status item's two images at build time: brsstatusimages DIR
// writes brsstatuson.png (filtering) and brsstatusoff.png (not filtering).
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cstdio>

namespace {

// A shield, filled when the firewall filters, hollow and crossed when not.
bool save(const QString& dir, const char* name, bool on) {
    // The image is 44 pixels square; the scale below lets every coordinate be given on a 22-unit
    // grid, each unit two pixels.
    constexpr int kSize = 44;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kSize / 22.0, kSize / 22.0);
    QPainterPath shield;
    // The outline starts at the top (11,2), goes to the right shoulder (19,5), curves down to the
    // tip (11,20) and back up to (3,5), and closeSubpath returns to the top.
    shield.moveTo(11, 2);
    shield.lineTo(19, 5);
    shield.cubicTo(19, 13, 16, 17.5, 11, 20);
    shield.cubicTo(6, 17.5, 3, 13, 3, 5);
    shield.closeSubpath();
    const QColor green(40, 150, 70);
    const QColor grey(120, 120, 120);
    p.setPen(QPen(on ? green.darker(140) : grey, 1.4));
    // Off, the brush is transparent, so the shield stays hollow inside its grey outline.
    p.setBrush(on ? green : QColor(Qt::transparent));
    p.drawPath(shield);
    p.setPen(QPen(on ? QColor(Qt::white) : grey, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // On draws a check mark and off a cross, both with the 1.6-wide round-capped pen.
    if (on) {
        p.drawLine(QPointF(7.5, 11), QPointF(10, 13.5));
        p.drawLine(QPointF(10, 13.5), QPointF(14.5, 8));
    } else {
        p.drawLine(QPointF(8, 8), QPointF(14, 14));
        p.drawLine(QPointF(14, 8), QPointF(8, 14));
    }
    // Painting ends before the save so the image holds the finished drawing.
    p.end();
    return image.save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brsstatusimages DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The off image is tried only when the on image was written; either failure ends with status
    // 1.
    if (!save(dir, "brsstatuson", true) || !save(dir, "brsstatusoff", false)) {
        std::fprintf(stderr, "brsstatusimages: could not write the images\n");
        return 1;
    }
    return 0;
}
