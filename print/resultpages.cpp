// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/resultpages.h"

#include "print/sheetlooks.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <memory>

namespace {

// Text laid out in lines of a width, for one cell of the table or the title.
struct Laid
{
    // The layout is held by pointer so that a Laid, and the rows holding its cells, can be moved
    // into vectors as a whole.
    std::unique_ptr<QTextLayout> layout;
    // The sum of the heights of the laid lines: the y just below the last line, measured from the
    // top of the text.
    qreal height = 0;
};

// Breaks the text into lines of `width`, each placed directly under the one before it and starting
// at x 0, so the text is drawn at the point its top-left corner should have. Words too long for
// the width break anywhere, so a cell never runs into the next column.
Laid laidOut(const QString &text, const QFont &font, qreal width, QPaintDevice &device,
             Qt::Alignment alignment = Qt::AlignLeft)
{
    // The layout is made for the device, so its line heights and widths are in that device's
    // units, the same ones the page is measured in.
    Laid laid{std::make_unique<QTextLayout>(text, font, &device), 0};
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->beginLayout();
    for (QTextLine line = laid.layout->createLine(); line.isValid();
         line = laid.layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, laid.height));
        laid.height += line.height();
    }
    laid.layout->endLayout();
    return laid;
}

// The constructor measures every cell and gives each row its page and its top, so the page count
// is known before anything is painted; paint then only draws at the stored places.
class ResultsLayout
{
public:
    ResultsLayout(QPaintDevice &device, const ResultsSheet &sheet);

    int pageCount() const { return m_pageCount; }
    void paint(QPagedPaintDevice &device) const;

private:
    struct Row
    {
        std::vector<Laid> cells; // place, team, total, questions
        qreal height = 0;
        // The page is 0-based. `top` is the y of the row on that page.
        int page = 0;
        qreal top = 0;
    };
    Row rowOf(const QStringList &texts, const QFont &font, QPaintDevice &device) const;
    void paintRow(QPainter &painter, const Row &row, qreal top) const;

    qreal m_width;
    qreal m_gap;
    std::vector<qreal> m_columnLeft;
    std::vector<qreal> m_columnWidth;
    std::vector<Qt::Alignment> m_columnAlignment;
    Laid m_title;
    Laid m_subtitle;
    qreal m_subtitleTop = 0;
    qreal m_tableTop = 0; // on the first page; later pages start at the top
    Row m_header;
    std::vector<Row> m_rows;
    int m_pageCount = 1;
};

ResultsLayout::ResultsLayout(QPaintDevice &device, const ResultsSheet &sheet)
    : m_width(device.width()), m_gap(millimetres(device, 4))
{
    const QFont text = sheetFace(12);
    const QFont header = sheetFace(11, true);
    const QStringList headings = {QStringLiteral("Место"), QStringLiteral("Команда"),
                                  QStringLiteral("Очки"), QStringLiteral("Взятые вопросы")};
    // The place and the total as wide as their widest entry; the name and the questions share
    // the rest.
    const QFontMetricsF textMetrics(text, &device);
    const QFontMetricsF headerMetrics(header, &device);
    qreal placeWidth = headerMetrics.horizontalAdvance(headings[0]);
    qreal totalWidth = headerMetrics.horizontalAdvance(headings[2]);
    for (const ResultsSheet::Row &row : sheet.rows) {
        placeWidth = std::max(placeWidth, textMetrics.horizontalAdvance(row.place));
        totalWidth =
            std::max(totalWidth, textMetrics.horizontalAdvance(QString::number(row.total)));
    }
    // The name and questions columns get at least a quarter of the width. For example, a width of
    // 1000, a place of 60, a total of 80 and a gap of 20 give a rest of 1000 − 60 − 80 − 60 = 800,
    // so the team column is 320 and the questions column is 480.
    const qreal rest = std::max(m_width - placeWidth - totalWidth - 3 * m_gap, m_width / 4);
    m_columnWidth = {placeWidth, rest * 0.4, totalWidth, rest * 0.6};
    m_columnAlignment = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignLeft};
    // Each column starts one gap after the one before it; with the widths above, the lefts are 0,
    // 80, 420 and 520.
    qreal left = 0;
    for (const qreal width : m_columnWidth) {
        m_columnLeft.push_back(left);
        left += width + m_gap;
    }

    // A blank title leaves m_title with no layout and a height of 0, so the subtitle moves up to
    // the top of the page.
    if (!sheet.title.trimmed().isEmpty())
        m_title =
            laidOut(sheet.title.trimmed(), sheetFace(18, true), m_width, device, Qt::AlignHCenter);
    m_subtitle = laidOut(QStringLiteral("Результаты игры. Вопросов: %1, команд: %2")
                             .arg(sheet.questionCount)
                             .arg(sheet.rows.size()),
                         sheetFace(11), m_width, device, Qt::AlignHCenter);
    const qreal lineHeight = textMetrics.height();
    m_subtitleTop = m_title.height > 0 ? m_title.height + 0.4 * lineHeight : 0;
    m_tableTop = m_subtitleTop + m_subtitle.height + 1.2 * lineHeight;
    m_header = rowOf(headings, header, device);

    // Rows stop above the foot, which keeps its own band at the bottom of each page.
    const qreal bodyBottom = device.height() - pageFootHeight(device);
    qreal y = m_tableTop + m_header.height;
    int page = 0;
    for (const ResultsSheet::Row &entry : sheet.rows) {
        Row row = rowOf(
            {entry.place, entry.team, QString::number(entry.total),
             entry.right.isEmpty() ? QStringLiteral("—") : entry.right.join(QStringLiteral(", "))},
            text, device);
        // The y at which the first row of the current page stands, below the header and, on page
        // 0, below the title block as well.
        const qreal pageTop = (page == 0 ? m_tableTop : 0) + m_header.height;
        // A row goes whole onto the next page, unless it alone is taller than a page.
        if (y + row.height > bodyBottom && y > pageTop) {
            ++page;
            // Later pages repeat the header at the top, so their rows start under it.
            y = m_header.height;
        }
        row.page = page;
        row.top = y;
        y += row.height;
        m_rows.push_back(std::move(row));
    }
    m_pageCount = page + 1;
}

ResultsLayout::Row ResultsLayout::rowOf(const QStringList &texts, const QFont &font,
                                        QPaintDevice &device) const
{
    Row row;
    for (int column = 0; column < int(texts.size()); ++column) {
        row.cells.push_back(laidOut(texts[column], font, m_columnWidth[std::size_t(column)], device,
                                    m_columnAlignment[std::size_t(column)]));
        row.height = std::max(row.height, row.cells.back().height);
    }
    // Each row gets 0.35 of a line of the font as space beneath it; the header's rule lies within
    // that space.
    row.height += QFontMetricsF(font, &device).height() * 0.35;
    return row;
}

void ResultsLayout::paintRow(QPainter &painter, const Row &row, qreal top) const
{
    for (std::size_t column = 0; column < row.cells.size(); ++column)
        row.cells[column].layout->draw(&painter, QPointF(m_columnLeft[column], top));
}

void ResultsLayout::paint(QPagedPaintDevice &device) const
{
    QPainter painter(&device);
    const QPen rule(Qt::gray, millimetres(device, 0.2));
    // Rows were given pages in order, never going back to an earlier page, so one index carried
    // across the pages finds each page's rows in a single pass.
    std::size_t next = 0;
    for (int page = 0; page < m_pageCount; ++page) {
        if (page > 0)
            device.newPage();
        qreal top = 0;
        if (page == 0) {
            if (m_title.layout)
                m_title.layout->draw(&painter, QPointF(0, 0));
            m_subtitle.layout->draw(&painter, QPointF(0, m_subtitleTop));
            top = m_tableTop;
        }
        paintRow(painter, m_header, top);
        painter.setPen(rule);
        // The rule is drawn at nine tenths of the header's height, inside its bottom space, under
        // the headings.
        painter.drawLine(QPointF(0, top + m_header.height * 0.9),
                         QPointF(m_width, top + m_header.height * 0.9));
        // The rule's gray pen is put away before the rows, so their text is not drawn gray.
        painter.setPen(Qt::black);
        for (; next < m_rows.size() && m_rows[next].page == page; ++next)
            paintRow(painter, m_rows[next], m_rows[next].top);
        paintPageFoot(painter, device, page, m_pageCount);
    }
}

} // namespace

ResultsSheet resultsSheet(const Game &game)
{
    ResultsSheet sheet;
    sheet.title = QString::fromStdString(game.record().title);
    sheet.questionCount = game.questionCount();
    for (const Standing &standing : game.standings()) {
        ResultsSheet::Row row{QString::fromStdString(standing.place),
                              QString::fromStdString(game.team(standing.team).name),
                              standing.total,
                              {}};
        // Questions are counted from 1. `right` keeps the game's own number for each question the
        // team answered right, in question order.
        for (int question = 1; question <= game.questionCount(); ++question)
            if (game.isRight(standing.team, question))
                row.right << QString::fromStdString(game.questionNumber(question));
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

int paintResultsSheet(QPagedPaintDevice &device, const ResultsSheet &sheet)
{
    // The layout is measured on the device it paints, so its page breaks fit that device's page
    // and resolution.
    const ResultsLayout layout(device, sheet);
    layout.paint(device);
    return layout.pageCount();
}

QByteArray resultsSheetPdf(const ResultsSheet &sheet, const QLocale &locale)
{
    // The number of pages is not needed for the PDF, so it is dropped.
    return sheetPdf(sheet.title, locale,
                    [&](QPagedPaintDevice &device) { paintResultsSheet(device, sheet); });
}
