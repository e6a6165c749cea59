/*
 * Paints the logo in three layers, tile, chip and tick, each over the one before. Shapes are
 * measured as fractions of the square's width, so the picture scales as a whole, while the thin
 * outlines stay 1 pixel wide.
 */
#include "app/logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace sw {

namespace {

void DrawTile(QPainter& p, const QRectF& r) {
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, QColor(0x3a, 0x6e, 0xc8));
    fill.setColorAt(1, QColor(0x14, 0x2f, 0x6b));
    p.setPen(QPen(QColor(0x0d, 0x1f, 0x47), 1));
    p.setBrush(fill);
    // A pen is centred on its path, so the half-pixel inset keeps the whole outline inside the
    // pixmap.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.width() * 0.18, r.width() * 0.18);
}

void DrawChip(QPainter& p, const QRectF& r) {
    const qreal s = r.width();
    const QRectF body(r.left() + s * 0.27, r.top() + s * 0.2, s * 0.46, s * 0.6);
    // Pins on both long sides.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd8, 0xdc, 0xe4));
    const int pins = 4;
    // Each side has eight slots, pin and gap in turn. At size 100 the body is 60 high and a slot
    // 7.5, so pins start 3.75, 18.75, 33.75 and 48.75 below its top.
    const qreal pinH = body.height() / (pins * 2.0);
    for (int i = 0; i < pins; ++i) {
        const qreal y = body.top() + pinH * (0.5 + 2 * i);
        p.drawRect(QRectF(body.left() - s * 0.1, y, s * 0.1, pinH));
        p.drawRect(QRectF(body.right(), y, s * 0.1, pinH));
    }
    p.setBrush(QColor(0x22, 0x22, 0x28));
    p.setPen(QPen(QColor(0x0a, 0x0a, 0x0c), 1));
    p.drawRect(body);
    // The notch that marks pin 1.
    p.setBrush(QColor(0x44, 0x44, 0x4c));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(body.center().x(), body.top()), s * 0.06, s * 0.06);
}

void DrawCheck(QPainter& p, const QRectF& r) {
    const qreal s = r.width();
    QPainterPath tick;
    tick.moveTo(r.left() + s * 0.36, r.top() + s * 0.52);
    tick.lineTo(r.left() + s * 0.47, r.top() + s * 0.64);
    tick.lineTo(r.left() + s * 0.66, r.top() + s * 0.38);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x6d, 0xe0, 0x5a), s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
}

}  // namespace

QPixmap DrawLogo(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, size, size);
    DrawTile(p, r);
    DrawChip(p, r);
    DrawCheck(p, r);
    return pixmap;
}

}  // namespace sw
