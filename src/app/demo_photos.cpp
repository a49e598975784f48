/*
 * Paints sample window photos and a signature in memory and returns them as encoded image bytes.
 * Each scene goes through drawWindow(), which paints from back to front, and is then written as a
 * JPEG. The signature is a PNG instead, because it needs a transparent background. Nothing is
 * random or read from disk, so each run draws the same pictures.
 */
#include "app/demo_photos.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace corvane {

namespace {

// The colours and switches in which one picture differs from the next: sheer makes the cloth
// translucent, box adds a pale band above the glass.
struct Scene {
    QColor wall;
    QColor curtain;
    bool sheer;
    bool box;
};

QImage drawWindow(const Scene &scene, int width, int height)
{
    // A new QImage holds undefined pixels, so the wall fill has to cover the whole picture before
    // anything else is drawn.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), scene.wall);
    // Floor.
    p.fillRect(QRect(0, height * 5 / 6, width, height / 6), scene.wall.darker(140));
    // The window: sky, then its frame and the glazing bars.
    const QRect glass(width / 5, height / 8, width * 3 / 5, height * 3 / 5);
    // At 960 × 720 the glass starts at (192, 90) and measures 576 × 432; its bottom() is 521,
    // since QRect counts the last pixel inside.
    QLinearGradient sky(glass.topLeft(), glass.bottomLeft());
    sky.setColorAt(0, QColor(0x8E, 0xC5, 0xF0));
    sky.setColorAt(1, QColor(0xE4, 0xF1, 0xFB));
    p.fillRect(glass, sky);
    // The green ellipse is centred below the glass, at y = 521 + 108 = 629, and reaches up to 629
    // - 216 = 413. The clip keeps just the part inside the window, as a hill.
    p.setClipRect(glass);
    p.setBrush(QColor(0x9B, 0xB8, 0x8A));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(glass.left() + glass.width() / 3, glass.bottom() + glass.height() / 4), glass.width() / 3,
                  glass.height() / 2);
    p.fillRect(QRect(glass.left(), glass.bottom() - glass.height() / 5, glass.width(), glass.height() / 5 + 1),
               QColor(0xB7, 0xC4, 0xCF));
    // The clip has to go before the frame, whose 16-pixel pen lies half outside the glass, and
    // before the curtains, which overhang it.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xF5, 0xF5, 0xF2), width / 60));
    p.drawRect(glass);
    p.drawLine(glass.center().x(), glass.top(), glass.center().x(), glass.bottom());
    if (scene.box)
        p.fillRect(QRect(glass.left() - width / 12, glass.top() - height / 14, glass.width() + width / 6, height / 22),
                   QColor(0xEC, 0xE6, 0xDA));
    // Curtain panels with their folds.
    const int panel = glass.width() / 4;
    for (int side = 0; side < 2; ++side) {
        // Each panel is a quarter of the glass wide and overhangs it by width / 14. At 960 wide
        // that is 144 and 68 pixels: the left panel starts at 192 - 68 = 124, the right one at 767
        // - 144 + 68 = 691.
        const int left = side == 0 ? glass.left() - width / 14 : glass.right() - panel + width / 14;
        // The height is worked back from the floor line, so the cloth ends there: top 90 - 24 =
        // 66, height 600 - 90 + 24 = 534, together 600.
        const QRect cloth(left, glass.top() - height / 30, panel, height * 5 / 6 - glass.top() + height / 30);
        QColor base = scene.curtain;
        // Set on the base colour because darker() and lighter() keep the alpha, so the whole fold
        // stays translucent.
        if (scene.sheer)
            base.setAlpha(170);
        for (int fold = 0; fold < 6; ++fold) {
            // One pixel wider than a sixth, so that rounding leaves no gap between folds.
            const QRect strip(cloth.left() + fold * cloth.width() / 6, cloth.top(), cloth.width() / 6 + 1, cloth.height());
            QLinearGradient shade(strip.topLeft(), strip.topRight());
            shade.setColorAt(0, base.darker(112));
            shade.setColorAt(0.5, base.lighter(106));
            shade.setColorAt(1, base.darker(118));
            p.fillRect(strip, shade);
        }
    }
    // A tape measure across the bottom of the frame, as on site.
    p.fillRect(QRect(glass.left(), glass.bottom() + height / 40, glass.width(), height / 36), QColor(0xF2, 0xC2, 0x30));
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 2));
    // Twenty-one marks bound twenty divisions. Multiplying before dividing keeps the rounding from
    // adding up: the last mark falls at 192 + 576 = 768, where steps of 576 / 20 = 28 would end at
    // 752.
    for (int mark = 0; mark <= 20; ++mark) {
        const int x = glass.left() + mark * glass.width() / 20;
        p.drawLine(x, glass.bottom() + height / 40, x, glass.bottom() + height / 40 + height / 72);
    }
    return image;
}

} // namespace

std::vector<DemoPhoto> drawDemoPhotos()
{
    const Scene scenes[] = {
        {QColor(0xEF, 0xE9, 0xE0), QColor(0x7A, 0x8B, 0x99), false, true},
        {QColor(0xE8, 0xE4, 0xD8), QColor(0xC9, 0xB8, 0x9A), true, false},
        {QColor(0xF2, 0xEE, 0xE6), QColor(0x5E, 0x6E, 0x5A), false, false},
        {QColor(0xE6, 0xE9, 0xEC), QColor(0xD8, 0xD2, 0xC6), true, true},
        {QColor(0xEE, 0xE4, 0xDC), QColor(0x9A, 0x5B, 0x4E), false, true},
        {QColor(0xEA, 0xE6, 0xE1), QColor(0x4F, 0x5D, 0x75), false, false},
        {QColor(0xF0, 0xEC, 0xE4), QColor(0xB5, 0xA6, 0x8C), true, false},
    };
    std::vector<DemoPhoto> photos;
    for (const Scene &scene : scenes) {
        const QImage image = drawWindow(scene, 960, 720);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(80);
        // A picture that cannot be encoded is left out, so the result may be shorter than the list
        // of scenes; the others keep their order.
        if (writer.write(image))
            photos.push_back({jpeg, image.width(), image.height()});
    }
    return photos;
}

QByteArray drawDemoSignature()
{
    // A hand-written name as the drawing pad records it: dark strokes on transparency.
    QImage image(600, 160, QImage::Format_ARGB32_Premultiplied);
    // Needed because a new image is not cleared; the untouched pixels would otherwise be undefined
    // instead of transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x11, 0x18, 0x27), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath first(QPointF(40, 110));
    // Each curve starts where the last one ended: two control points, then the new end point. The
    // first runs from (40, 110) to (120, 90).
    first.cubicTo(70, 20, 110, 20, 120, 90);
    first.cubicTo(128, 140, 150, 60, 180, 70);
    first.cubicTo(210, 80, 200, 130, 240, 100);
    p.drawPath(first);
    QPainterPath second(QPointF(270, 60));
    second.cubicTo(300, 140, 330, 140, 350, 70);
    second.cubicTo(365, 30, 390, 130, 420, 110);
    second.cubicTo(450, 90, 470, 40, 500, 80);
    second.cubicTo(520, 105, 540, 100, 565, 75);
    p.drawPath(second);
    p.drawLine(QPointF(60, 135), QPointF(540, 128));
    // Ends painting before the image is encoded, so that the strokes are complete in it.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace corvane
