// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/quizpages.h"

#include "print/sheetlooks.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <memory>
#include <string>

namespace {

// The gap is counted in lines of text, so it grows with the text's size.
struct LayoutLooks
{
    qreal textPoints;
    int columns;
    qreal gapAfterLines; // between two questions, in lines of text
};

// Answers, and any value past the listed cases, get the small look: 10 points, two columns, a
// quarter line between answers.
LayoutLooks looksOf(PrintLayout layout)
{
    switch (layout) {
    case PrintLayout::Host:
        return {12, 1, 0.7};
    case PrintLayout::Teams:
        // The teams read their sheet from a distance, or off a screen.
        return {14, 1, 1.0};
    case PrintLayout::Answers:
        break;
    }
    return {10, 2, 0.25};
}

// One line of laid-out text within a question's block.
struct Piece
{
    // Owned by SheetLayout::m_layouts, which holds every layout for as long as the pieces are
    // used.
    const QTextLayout *layout;
    int line;
    QPointF at; // the line's top left corner within the block
    qreal height;
};

// Height is the bottom of the block's lowest line, so a layout placed at block.height starts below
// everything laid out before it.
struct Block
{
    std::vector<Piece> pieces;
    qreal height = 0;
};

// A line fixed on a page in page coordinates; place appends them with a page number that never
// goes down, and paint relies on that order.
struct PlacedPiece
{
    int page;
    QPointF at;
    const QTextLayout *layout;
    int line;
};

// Lays the whole sheet out when constructed, filling columns top to bottom and then the next page;
// paint only draws what was placed. It keeps a reference to the sheet, which must outlive it.
class SheetLayout
{
public:
    SheetLayout(QPagedPaintDevice &device, const QuizSheet &sheet);

    int pageCount() const { return m_pageCount; }
    void paint(QPagedPaintDevice &device) const;

private:
    // Lays the text out in lines of the width, with the given spans in bold, its lines from y.
    const QTextLayout *laidOut(const QString &text, const QFont &font, qreal width,
                               const QList<QTextLayout::FormatRange> &formats,
                               Qt::Alignment alignment, Block &block, qreal x, qreal y);
    Block questionBlock(const PrintedQuestion &question, qreal width);
    void place(const Block &block);
    void nextColumn();
    // Only the first page leaves room for the title.
    qreal columnTop() const { return m_page == 0 ? m_titleHeight : 0; }

    const QuizSheet &m_sheet;
    const QPaintDevice &m_device;
    LayoutLooks m_looks;
    qreal m_width;
    qreal m_bodyBottom;
    qreal m_columnWidth;
    qreal m_columnGap;
    qreal m_lineHeight;
    qreal m_numberWidth = 0;
    qreal m_titleHeight = 0;
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    Block m_title;

    // Where the next question goes: page, column and top within the column. m_pageCount is always
    // m_page + 1.
    int m_page = 0;
    int m_column = 0;
    qreal m_y = 0;
    int m_pageCount = 1;
    std::vector<PlacedPiece> m_placed;
};

SheetLayout::SheetLayout(QPagedPaintDevice &device, const QuizSheet &sheet)
    : m_sheet(sheet), m_device(device), m_looks(looksOf(sheet.layout)), m_width(device.width())
{
    m_bodyBottom = device.height() - pageFootHeight(device);
    m_columnGap = millimetres(device, 8);
    // The gaps come off the width first: two columns on a width W each get (W - gap) / 2.
    m_columnWidth = (m_width - (m_looks.columns - 1) * m_columnGap) / m_looks.columns;
    const QFontMetricsF text(sheetFace(m_looks.textPoints), &device);
    m_lineHeight = text.height();
    // Room for the widest number, so that the questions' text starts at one edge in a column.
    qreal widest = text.horizontalAdvance(QStringLiteral("99."));
    for (const PrintedQuestion &question : sheet.questions)
        widest = std::max(widest,
                          text.horizontalAdvance(QString::fromStdString(question.number) + u'.'));
    // Capped at a quarter of the column so a long number cannot crowd out the text; the 2 mm are
    // the space between number and text, taken off again as the number's own width in
    // questionBlock.
    m_numberWidth = std::min(widest, m_columnWidth / 4) + millimetres(device, 2);

    if (!sheet.title.trimmed().isEmpty()) {
        laidOut(sheet.title.trimmed(), sheetFace(18, true), m_width, {}, Qt::AlignHCenter, m_title,
                0, 0);
        // The title's lines plus 1.2 lines of space; columnTop starts page 0's columns here.
        m_titleHeight = m_title.height + 1.2 * m_lineHeight;
    }
    m_y = columnTop();
    for (const PrintedQuestion &question : sheet.questions)
        place(questionBlock(question, m_columnWidth));
}

const QTextLayout *SheetLayout::laidOut(const QString &text, const QFont &font, qreal width,
                                        const QList<QTextLayout::FormatRange> &formats,
                                        Qt::Alignment alignment, Block &block, qreal x, qreal y)
{
    // Measured on the device, so lines break as they will be painted at its resolution.
    auto layout = std::make_unique<QTextLayout>(text, font, &m_device);
    QTextOption option(alignment);
    // A word longer than the width is broken inside itself rather than running past the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->beginLayout();
    qreal top = 0;
    // Each line gets the full width and sits under the one before; its piece is offset by (x, y)
    // within the block.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, top));
        block.pieces.push_back(
            {layout.get(), line.lineNumber(), QPointF(x, y + top), line.height()});
        top += line.height();
    }
    layout->endLayout();
    // The larger bottom wins, so a layout beside an earlier one, as the text beside its number,
    // never shortens the block.
    block.height = std::max(block.height, y + top);
    m_layouts.push_back(std::move(layout));
    return m_layouts.back().get();
}

Block SheetLayout::questionBlock(const PrintedQuestion &question, qreal width)
{
    Block block;
    const QFont text = sheetFace(m_looks.textPoints);
    const qreal numberWidth = m_numberWidth;
    // Right-aligned in its width less the 2 mm, so the dots of "9." and "10." meet at one edge.
    laidOut(QString::fromStdString(question.number) + u'.', text,
            numberWidth - millimetres(m_device, 2), {}, Qt::AlignRight, block, 0, 0);
    const qreal textWidth = width - numberWidth;

    // The answer in bold, the rest ("Зачёт: …") after it in plain text.
    QString answer;
    QList<QTextLayout::FormatRange> answerFormats;
    if (question.hasAnswer) {
        answer = QString::fromStdString(question.answer);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        // Bold spans only the answer's own characters, set before the rest is joined on.
        answerFormats.append({0, int(answer.size()), bold});
        if (!question.rest.empty())
            answer += (answer.isEmpty() ? QString() : QStringLiteral("  ")) +
                      QString::fromStdString(question.rest);
    }

    switch (m_sheet.layout) {
    case PrintLayout::Host:
        laidOut(QString::fromStdString(question.question), text, textWidth, {}, Qt::AlignLeft,
                block, numberWidth, 0);
        if (!answer.isEmpty())
            laidOut(answer, text, textWidth, answerFormats, Qt::AlignLeft, block, numberWidth,
                    block.height + 0.15 * m_lineHeight);
        break;
    case PrintLayout::Teams:
        laidOut(QString::fromStdString(question.question), text, textWidth, {}, Qt::AlignLeft,
                block, numberWidth, 0);
        break;
    case PrintLayout::Answers:
        // A question without an answer still gets a dash beside its number.
        laidOut(question.hasAnswer ? answer : QStringLiteral("—"), text, textWidth, answerFormats,
                Qt::AlignLeft, block, numberWidth, 0);
        break;
    }
    return block;
}

void SheetLayout::nextColumn()
{
    // Past the last column the next page begins at column 0, and the page count grows with it.
    if (++m_column == m_looks.columns) {
        m_column = 0;
        ++m_page;
        m_pageCount = m_page + 1;
    }
    m_y = columnTop();
}

// A question goes whole into the column where it fits; only one taller than a whole column is
// broken, between its lines.
void SheetLayout::place(const Block &block)
{
    // A block moves on only when it overflows here, the column already holds something, and it
    // fits within the body's height; a taller block starts where it is and is broken between
    // lines.
    const bool fitsInAColumn = block.height <= m_bodyBottom;
    if (m_y + block.height > m_bodyBottom && m_y > columnTop() && fitsInAColumn)
        nextColumn();
    qreal blockTop = m_y;
    for (const Piece &piece : block.pieces) {
        qreal top = blockTop + piece.at.y();
        // A line that already starts at the column's top stays there even if it overflows, so it
        // is never pushed on again from an empty column.
        if (top + piece.height > m_bodyBottom && top > columnTop()) {
            nextColumn();
            // blockTop follows the moved line, so the block's later lines keep their spacing from
            // it in the new column.
            blockTop = m_y - piece.at.y();
            top = m_y;
        }
        const qreal x = m_column * (m_columnWidth + m_columnGap);
        m_placed.push_back({m_page, QPointF(x + piece.at.x(), top), piece.layout, piece.line});
    }
    // The next question starts under this block's bottom plus the gap: 0.7 lines on the host's
    // sheet.
    m_y = blockTop + block.height + m_looks.gapAfterLines * m_lineHeight;
}

void SheetLayout::paint(QPagedPaintDevice &device) const
{
    QPainter painter(&device);
    auto drawPiece = [&](const QTextLayout *layout, int line, const QPointF &at) {
        const QTextLine text = layout->lineAt(line);
        // QTextLine::draw adds the line's own position; taking it off puts the line's top left at
        // `at`.
        text.draw(&painter, at - text.position());
    };
    std::size_t next = 0;
    for (int page = 0; page < m_pageCount; ++page) {
        if (page > 0)
            device.newPage();
        if (page == 0)
            for (const Piece &piece : m_title.pieces)
                drawPiece(piece.layout, piece.line, piece.at);
        // Placed lines are in page order, so one index walks them across all pages.
        for (; next < m_placed.size() && m_placed[next].page == page; ++next)
            drawPiece(m_placed[next].layout, m_placed[next].line, m_placed[next].at);
        paintPageFoot(painter, device, page, m_pageCount);
    }
}

} // namespace

QuizSheet quizSheet(PrintLayout layout, const QString &title, const QStringList &lines)
{
    // toStdString gives UTF-8, which printedQuestions reads and fromStdString decodes again when
    // the sheet is laid out.
    std::vector<std::string> text;
    text.reserve(std::size_t(lines.size()));
    for (const QString &line : lines)
        text.push_back(line.toStdString());
    return {layout, title, printedQuestions(text)};
}

QString defaultQuizTitle(const QDate &day)
{
    return QStringLiteral("Викторина ") + day.toString(QStringLiteral("dd.MM.yyyy"));
}

QPageLayout pageLayoutFor(const QLocale &locale)
{
    // Letter only where the locale measures in US units, A4 everywhere else, each with 20 mm
    // margins.
    const QPageSize::PageSizeId paper =
        locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4;
    return QPageLayout(QPageSize(paper), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                       QPageLayout::Millimeter);
}

int paintQuizSheet(QPagedPaintDevice &device, const QuizSheet &sheet)
{
    // Laid out and painted on the same device, so the lines measured are the lines drawn.
    const SheetLayout layout(device, sheet);
    layout.paint(device);
    return layout.pageCount();
}

QByteArray quizSheetPdf(const QuizSheet &sheet, const QLocale &locale)
{
    return sheetPdf(sheet.title, locale,
                    [&](QPagedPaintDevice &device) { paintQuizSheet(device, sheet); });
}
