// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/sheetlooks.h"

#include "print/quizpages.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace {

const QString faceFamily = QStringLiteral("Liberation Sans");

QFont footFace()
{
    return sheetFace(9);
}

} // namespace

QFont sheetFace(qreal points, bool bold)
{
    QFont font(faceFamily);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

qreal millimetres(const QPaintDevice &device, qreal mm)
{
    // Converts through the device's logical dots per inch: at 600 dpi, 4 mm is 4 / 25.4 × 600 ≈
    // 94.5 units.
    return mm / 25.4 * device.logicalDpiX();
}

qreal pageFootHeight(const QPaintDevice &device)
{
    // Two lines of the foot face: one for the text and one as room above it.
    return 2 * QFontMetricsF(footFace(), &device).height();
}

void paintPageFoot(QPainter &painter, const QPaintDevice &device, int page, int pageCount)
{
    const QFont font = footFace();
    // The page number takes the last line's height at the very bottom of the device's area.
    const qreal top = device.height() - QFontMetricsF(font, &device).height();
    painter.setFont(font);
    painter.drawText(QRectF(0, top, device.width(), device.height() - top),
                     Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("стр. %1 из %2").arg(page + 1).arg(pageCount));
}

QByteArray sheetPdf(const QString &title, const QLocale &locale,
                    const std::function<void(QPagedPaintDevice &)> &paint)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(pageLayoutFor(locale));
        // Lengths on the page, such as those from millimetres, are measured in this resolution.
        writer.setResolution(600);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("quizgen"));
        paint(writer);
    }
    return bytes;
}
