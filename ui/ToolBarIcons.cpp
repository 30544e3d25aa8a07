#include "ui/ToolBarIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace q4::ui {

namespace {

constexpr int kIconSize = 16;

const QColor kOutline(40, 40, 40);
const QColor kFolder(232, 190, 80);
const QColor kFolderDark(176, 132, 40);
const QColor kDisk(52, 92, 168);
const QColor kLabel(238, 238, 238);
const QColor kRed(200, 40, 40);
const QColor kSkin(240, 200, 160);
const QColor kTunic(60, 130, 60);

void Folder(QPainter& p) {
    p.setPen(kFolderDark);
    p.setBrush(kFolderDark);
    p.drawRect(1, 3, 5, 2);
    p.setBrush(kFolder);
    p.drawRect(1, 4, 13, 9);
}

void Disk(QPainter& p) {
    p.setPen(kOutline);
    p.setBrush(kDisk);
    p.drawRect(1, 1, 13, 13);
    p.setBrush(kLabel);
    p.drawRect(4, 1, 7, 5);
    p.fillRect(8, 2, 2, 3, kDisk);
    p.drawRect(3, 9, 9, 5);
}

void Cross(QPainter& p, int x, int y, int size) {
    p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(x, y, x + size, y + size);
    p.drawLine(x + size, y, x, y + size);
}

void Hero(QPainter& p, int dx) {
    p.setPen(kOutline);
    p.setBrush(kSkin);
    p.drawEllipse(QRectF(dx + 3.5, 1.5, 5, 5));
    p.setBrush(kTunic);
    QPainterPath body;
    body.moveTo(dx + 1.5, 14.5);
    body.lineTo(dx + 2.5, 8.5);
    body.lineTo(dx + 9.5, 8.5);
    body.lineTo(dx + 10.5, 14.5);
    body.closeSubpath();
    p.drawPath(body);
}

void Magnifier(QPainter& p) {
    p.setBrush(QColor(210, 235, 255));
    p.setPen(QPen(kOutline, 1.5));
    p.drawEllipse(QRectF(7.5, 6.5, 6, 6));
    p.setPen(QPen(kOutline, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.5, 11.5), QPointF(14.5, 14.0));
}

void Pen(QPainter& p) {
    p.setPen(QPen(QColor(120, 80, 20), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.5, 14.0), QPointF(14.5, 8.0));
    p.setPen(QPen(kOutline, 1));
    p.drawPoint(8, 14);
}

// The icon drawn on a 16 x 16 grid, painted at size pixels so that it stays
// sharp at every scaling of the screen.
QPixmap Paint(int index, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.scale(size / double(kIconSize), size / double(kIconSize));
    switch (index) {
        case 0:  // open: a folder with a green arrow out of it
            Folder(p);
            p.setPen(QPen(kTunic, 2));
            p.drawLine(9, 9, 9, 1);
            p.drawLine(6, 4, 9, 1);
            p.drawLine(12, 4, 9, 1);
            break;
        case 1:  // save: a floppy disk
            Disk(p);
            break;
        case 2:  // save as: a floppy disk and a pen
            Disk(p);
            Pen(p);
            break;
        case 3:  // close: a folder with a red cross
            Folder(p);
            Cross(p, 8, 8, 6);
            break;
        case 4:  // find hero: a hero and a magnifying glass
            p.setRenderHint(QPainter::Antialiasing);
            Hero(p, 0);
            Magnifier(p);
            break;
        default:  // close hero: a hero with a red cross
            p.setRenderHint(QPainter::Antialiasing);
            Hero(p, 0);
            Cross(p, 9, 8, 5);
            break;
    }
    return pixmap;
}

// A light rim around the drawing's edge, so that its dark outline stays
// visible on a dark toolbar; on a light one the rim does not show.
QPixmap WithRim(const QPixmap& drawing) {
    const QImage image = drawing.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage rim(image.size(), QImage::Format_ARGB32);
    rim.fill(Qt::transparent);
    constexpr int kOpaque = 128;
    const QColor light(235, 235, 235, 200);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) >= kOpaque) continue;
            bool besideDrawing = false;
            for (int dy = -1; dy <= 1 && !besideDrawing; ++dy)
                for (int dx = -1; dx <= 1 && !besideDrawing; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    besideDrawing = image.valid(nx, ny) && qAlpha(image.pixel(nx, ny)) >= kOpaque;
                }
            if (besideDrawing) rim.setPixelColor(x, y, light);
        }
    QPainter p(&rim);
    p.drawImage(0, 0, image);
    p.end();
    return QPixmap::fromImage(rim);
}

}  // namespace

QIcon ToolBarIcon(int index) {
    // 16 pixels first, then 1.25, 1.5, 2, 2.5 and 3 times as many.
    QIcon icon;
    for (const int size : {16, 20, 24, 32, 40, 48}) icon.addPixmap(WithRim(Paint(index, size)));
    return icon;
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 48.0, size / 48.0);
        QPainterPath shield;
        shield.moveTo(24, 3);
        shield.lineTo(42, 9);
        shield.lineTo(42, 23);
        shield.cubicTo(42, 34, 34, 41, 24, 45);
        shield.cubicTo(14, 41, 6, 34, 6, 23);
        shield.lineTo(6, 9);
        shield.closeSubpath();
        p.setPen(QPen(QColor(0x14, 0x32, 0x5e), 2));
        p.setBrush(QColor(0x2a, 0x5c, 0xa8));
        p.drawPath(shield);
        p.setPen(QPen(QColor(0x8a, 0x6d, 0x2f), 1.5));
        p.setBrush(QColor(0xf4, 0xe7, 0xc3));
        p.drawRoundedRect(QRectF(14, 14, 20, 22), 2, 2);
        p.drawLine(17, 20, 31, 20);
        p.drawLine(17, 25, 31, 25);
        p.drawLine(17, 30, 26, 30);
        QPainterPath quill;
        quill.moveTo(36, 8);
        quill.cubicTo(30, 14, 27, 22, 26, 32);
        quill.lineTo(28, 32);
        quill.cubicTo(30, 23, 33, 15, 36, 8);
        p.setPen(QPen(QColor(0x7a, 0x5a, 0x0c), 1));
        p.setBrush(QColor(0xe8, 0xb9, 0x23));
        p.drawPath(quill);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace q4::ui
