// SPDX-License-Identifier: GPL-3.0-or-later
// Text set as large as it fits in a box and never cut: the teams read it from the back of a
// room, so a short question fills the screen and a long one gets smaller type, lines broken
// between words, or inside a word longer than a line.

#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

struct FittedParagraph
{
    QString text;
    qreal scale = 1; // its type against the others'
    bool bold = false;
    QColor colour;
};

class FittedText
{
public:
    // The paragraphs one under the other, centred, in the largest type up to `largestPixels`
    // in which all of them fit in `box`.
    FittedText(QList<FittedParagraph> paragraphs, const QFont &face, QSizeF box,
               qreal largestPixels);
    ~FittedText();
    FittedText(FittedText &&) noexcept;
    FittedText &operator=(FittedText &&) noexcept;

    // The type of a paragraph of scale 1, in pixels.
    int pixelSize() const { return m_pixelSize; }
    // Whether the paragraphs fit the box in that type.
    bool fitsAt(int pixelSize) const;
    // What the paragraphs take, laid out.
    QSizeF size() const { return m_size; }
    // The laid-out lines' text, paragraph by paragraph, for a look at where lines were broken.
    QStringList lines() const;

    // Draws them centred in the box.
    void draw(QPainter &painter, const QRectF &box) const;

private:
    struct Laid;
    std::vector<Laid> layOut(int pixelSize, QSizeF *size) const;

    QList<FittedParagraph> m_paragraphs;
    QFont m_face;
    QSizeF m_box;
    int m_pixelSize = 1;
    QSizeF m_size;
    std::vector<Laid> m_laid;
};
