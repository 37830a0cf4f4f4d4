// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamewindows/fittedtext.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

// One paragraph laid out: its layout holds the lines' positions within it, top is its offset from
// the block's top, and colour is the pen it is drawn in.
struct FittedText::Laid
{
    std::unique_ptr<QTextLayout> layout;
    qreal top = 0;
    QColor colour;
};

FittedText::FittedText(QList<FittedParagraph> paragraphs, const QFont &face, QSizeF box,
                       qreal largestPixels)
    : m_paragraphs(std::move(paragraphs)), m_face(face), m_box(box)
{
    // The largest type that fits, found by halving: the height a text takes grows with its type.
    int fits = 1;
    // fits is a size taken to fit, 1 even if it does not, and tooLarge a size known not to.
    // largestPixels 48 gives tooLarge 49, so 48 itself can be chosen. Each step costs a full
    // layout of every paragraph.
    int tooLarge = std::max(2, int(largestPixels) + 1);
    while (tooLarge - fits > 1) {
        const int middle = (fits + tooLarge) / 2;
        if (fitsAt(middle))
            fits = middle;
        else
            tooLarge = middle;
    }
    m_pixelSize = fits;
    // The block is laid out once more at the size found and kept, so that size(), lines() and
    // draw() reuse it.
    m_laid = layOut(fits, &m_size);
}

bool FittedText::fitsAt(int pixelSize) const
{
    QSizeF size;
    // The paragraphs are laid out in full only to be measured; the layouts are dropped on return.
    layOut(pixelSize, &size);
    return size.height() <= m_box.height() && size.width() <= m_box.width();
}

// These are defaulted here, where Laid is complete, since destroying a vector of Laid needs its
// full type.
FittedText::~FittedText() = default;
FittedText::FittedText(FittedText &&) noexcept = default;
FittedText &FittedText::operator=(FittedText &&) noexcept = default;

std::vector<FittedText::Laid> FittedText::layOut(int pixelSize, QSizeF *size) const
{
    std::vector<Laid> laid;
    qreal top = 0;
    qreal widest = 0;
    for (const FittedParagraph &paragraph : m_paragraphs) {
        // An empty paragraph takes no space and adds no gap.
        if (paragraph.text.isEmpty())
            continue;
        if (!laid.empty())
            top += 0.35 * pixelSize; // between paragraphs
        QFont font = m_face;
        // scale 0.5 at 3 px gives lround(1.5) = 2. The max keeps a tiny scale from giving a size
        // of 0.
        font.setPixelSize(std::max(1, int(std::lround(pixelSize * paragraph.scale))));
        font.setBold(paragraph.bold);
        auto layout = std::make_unique<QTextLayout>(paragraph.text, font);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        qreal height = 0;
        // Lines are made until the text runs out. Each line is the box's full width, so the
        // centring option centres it within the box, and each is stacked under the one before.
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(m_box.width());
            line.setPosition(QPointF(0, height));
            height += line.height();
            // The width counted is the text's own, not the box's, so fitsAt can compare it with
            // the box.
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout->endLayout();
        laid.push_back({std::move(layout), top, paragraph.colour});
        top += height;
    }
    *size = QSizeF(widest, top);
    return laid;
}

QStringList FittedText::lines() const
{
    QStringList lines;
    for (const Laid &laid : m_laid)
        for (int i = 0; i < laid.layout->lineCount(); ++i) {
            const QTextLine line = laid.layout->lineAt(i);
            lines << laid.layout->text().mid(line.textStart(), line.textLength());
        }
    return lines;
}

void FittedText::draw(QPainter &painter, const QRectF &box) const
{
    // Only the vertical centring is done here; the horizontal comes from each layout's alignment
    // within m_box's width. A block taller than the box starts at its top rather than above it.
    const qreal top = box.top() + std::max<qreal>(0, (box.height() - m_size.height()) / 2);
    for (const Laid &laid : m_laid) {
        painter.setPen(laid.colour);
        laid.layout->draw(&painter, QPointF(box.left(), top + laid.top));
    }
}
