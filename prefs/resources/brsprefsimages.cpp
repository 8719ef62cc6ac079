// Draws the pane's images into PNG files at build time: brsprefsimages DIR.
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

// Drawing code works in a 32-unit square scaled to the pixel size, so a 16-pixel image draws at
// scale 0.5 and a 64-pixel image at scale 2. Returns false when QImage::save fails.
bool save(const QString& dir, const char* name, int size, const Draw& draw) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A newly made QImage holds uninitialised pixels, so it is cleared to transparent before
    // painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    // Painting ends before the image is saved.
    p.end();
    return image.save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// A filled circle of diameter 24 centred on (16, 16), outlined in a darker shade of the same
// colour.
Draw disc(QColor color) {
    return [color](QPainter& p) {
        p.setPen(QPen(color.darker(140), 1.5));
        p.setBrush(color);
        p.drawEllipse(QRectF(4, 4, 24, 24));
    };
}

// The shaft runs from x 6 to 26 at y 16. Inward arrows put the tip at x 6, pointing left; outward
// arrows put it at x 26. The two barbs reach 7 units back and 7 up or down.
Draw arrow(bool inward) {
    return [inward](QPainter& p) {
        p.setPen(QPen(QColor(50, 90, 160), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(6, 16), QPointF(26, 16));
        const qreal tip = inward ? 6 : 26;
        const qreal back = inward ? 13 : 19;
        p.drawLine(QPointF(tip, 16), QPointF(back, 9));
        p.drawLine(QPointF(tip, 16), QPointF(back, 23));
    };
}

// A warning triangle with an exclamation mark: a bar from y 11 to 20 and a dot at y 24.5.
Draw triangle(QColor color) {
    return [color](QPainter& p) {
        QPainterPath path;
        path.moveTo(16, 3);
        path.lineTo(30, 28);
        path.lineTo(2, 28);
        path.closeSubpath();
        p.setPen(QPen(color.darker(150), 1.5));
        p.setBrush(color);
        p.drawPath(path);
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 11), QPointF(16, 20));
        p.drawPoint(QPointF(16, 24.5));
    };
}

// Closed, the arch spans x 10 to 22 with both legs reaching y 15, inside the body, whose top is at
// 14. Open, the arch moves right to 16 to 28, and only its right leg stays, ending at y 12 above
// the body.
Draw padlock(bool open) {
    return [open](QPainter& p) {
        p.setPen(QPen(QColor(90, 90, 90), 3, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        if (open) {
            // The shackle lifted out of the body on its right.
            p.drawArc(QRectF(16, 2, 12, 12), 0, 180 * 16);
            p.drawLine(QPointF(28, 8), QPointF(28, 12));
        } else {
            p.drawArc(QRectF(10, 4, 12, 12), 0, 180 * 16);
            p.drawLine(QPointF(10, 10), QPointF(10, 15));
            p.drawLine(QPointF(22, 10), QPointF(22, 15));
        }
        // The body is drawn last without a pen, so it covers the ends of the shackle legs.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 160, 40));
        p.drawRoundedRect(QRectF(6, 14, 20, 15), 3, 3);
    };
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 on wrong usage, 1 when an image cannot be written, and 0 otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "usage: brsprefsimages DIR\n");
        return 2;
    }
    // The directory argument is decoded in the local 8-bit encoding.
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The info image is a white bar and dot over a blue disc; the critical image is a white cross
    // over a red disc.
    const Draw info = [](QPainter& p) {
        disc(QColor(70, 130, 210))(p);
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 14), QPointF(16, 23));
        p.drawPoint(QPointF(16, 9.5));
    };
    const Draw critical = [](QPainter& p) {
        disc(QColor(200, 50, 40))(p);
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
    };
    const Draw log = [](QPainter& p) {
        p.setPen(QPen(QColor(90, 90, 90), 1.5));
        p.setBrush(QColor(245, 245, 235));
        p.drawRect(QRectF(7, 4, 18, 24));
        // Draws four text lines, at y 10, 14, 18 and 22.
        for (qreal y = 10; y < 26; y += 4) p.drawLine(QPointF(10, y), QPointF(22, y));
    };
    const Draw close = [](QPainter& p) {
        p.setPen(QPen(QColor(90, 90, 90), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 9), QPointF(23, 23));
        p.drawLine(QPointF(23, 9), QPointF(9, 23));
    };
    // "allow" and "allowstate" share one drawing. "cautionalert" is the "alert" triangle at 64
    // pixels.
    struct Image {
        const char* name;
        int size;
        Draw draw;
    } images[] = {
        {"allow", 16, disc(QColor(60, 170, 70))},
        {"allowstate", 16, disc(QColor(60, 170, 70))},
        {"deny", 16, disc(QColor(200, 50, 40))},
        {"ask", 16, disc(QColor(230, 180, 40))},
        {"in", 16, arrow(true)},
        {"out", 16, arrow(false)},
        {"alert", 16, triangle(QColor(240, 200, 40))},
        {"log", 16, log},
        {"cautionalert", 64, triangle(QColor(240, 200, 40))},
        {"infoalert", 64, info},
        {"criticalalert", 64, critical},
        {"Close", 16, close},
        {"lock", 32, padlock(false)},
        {"unlock", 32, padlock(true)},
    };
    for (const Image& image : images) {
        // Stops at the first failure; images later in the table are not written.
        if (!save(dir, image.name, image.size, image.draw)) {
            std::fprintf(stderr, "brsprefsimages: could not write %s\n", image.name);
            return 1;
        }
    }
    return 0;
}
