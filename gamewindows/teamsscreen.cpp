// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamewindows/teamsscreen.h"

#include "gamewindows/fittedtext.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace {

QFont screenFace()
{
    // The face the package depends on: Cyrillic in clear, even strokes.
    QFont face(QStringLiteral("Liberation Sans"));
    // The style hint lets Qt pick some sans-serif face where the named one is missing.
    face.setStyleHint(QFont::SansSerif);
    return face;
}

QFont sized(qreal pixels, bool bold = false)
{
    QFont font = screenFace();
    // Sizes below 1 pixel become 1 and fractions are dropped, e.g. 37.9 becomes 37.
    font.setPixelSize(std::max(1, int(pixels)));
    font.setBold(bold);
    return font;
}

} // namespace

ScreenColours coloursOf(ScreenTheme theme)
{
    // Any theme other than Dark gets the second set.
    if (theme == ScreenTheme::Dark)
        return {QColor(0, 0, 0), QColor(255, 255, 255), QColor(200, 200, 200), QColor(255, 230, 0),
                QColor(255, 90, 90)};
    return {QColor(255, 255, 255), QColor(0, 0, 0), QColor(70, 70, 70), QColor(0, 90, 40),
            QColor(190, 0, 0)};
}

ScreenColours flashColours()
{
    // Replaces the theme's colours across the whole screen while the flash runs. Its background
    // value is the one the host panel's digits flash with.
    return {QColor(255, 193, 7), QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0),
            QColor(0, 0, 0)};
}

TeamsScreen::TeamsScreen(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Викторина — экран для команд"));
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted here: nothing to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The timer fires once, flashMilliseconds after its start, and only asks for a repaint, which
    // draws the theme's colours again.
    m_flash.setSingleShot(true);
    m_flash.setInterval(flashMilliseconds);
    connect(&m_flash, &QTimer::timeout, this, [this] { update(); });
}

bool TeamsScreen::setView(const TeamsView &view)
{
    // An unchanged view returns false and paints nothing, so a caller may set the view on every
    // tick.
    if (view == m_view)
        return false;
    m_view = view;
    update();
    return true;
}

void TeamsScreen::setTheme(ScreenTheme theme)
{
    m_theme = theme;
    update();
}

void TeamsScreen::flash()
{
    // A flash started while one runs restarts the timer, giving a full flashMilliseconds from now.
    m_flash.start();
    update();
}

void TeamsScreen::closeEvent(QCloseEvent *event)
{
    if (m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

TeamsScreen::Areas TeamsScreen::areas() const
{
    Areas areas;
    // Margin is 4% of the shorter side, e.g. 43.2 px on 1920×1080. The body is then 993.6 high,
    // and a timer band takes 24% of that, 238.5 px. Half a margin separates the band from the
    // body.
    areas.margin = std::min(width(), height()) * 0.04;
    areas.body = QRectF(rect()).adjusted(areas.margin, areas.margin, -areas.margin, -areas.margin);
    // The timer takes a band at the foot of the screen while it is shown.
    if (!m_view.timer.isEmpty()) {
        const qreal band = areas.body.height() * 0.24;
        areas.timer =
            QRectF(areas.body.left(), areas.body.bottom() - band, areas.body.width(), band);
        areas.body.setBottom(areas.timer.top() - areas.margin / 2);
    }
    return areas;
}

// The text of a question in type this large is filled as paths, not drawn from kept glyphs, and
// that takes a good part of a frame: it is painted once into a picture, and the timer's ticks
// and the flashes paint over a copy of it.
void TeamsScreen::paintEvent(QPaintEvent *)
{
    const ScreenColours colours = flashing() ? flashColours() : coloursOf(m_theme);
    const Areas where = areas();
    // The picture's key is the view with the timer reduced to shown or not, and its note and
    // urgency cleared. A tick therefore leaves the key alone, and only the band is drawn again.
    // Whether the timer shows still counts, since it changes the body's area.
    TeamsView shown = m_view;
    shown.timer = shown.timer.isEmpty() ? QString() : QStringLiteral("shown");
    shown.timerNote.clear();
    shown.timerUrgent = false;
    const qreal pixelRatio = devicePixelRatioF();
    // The picture is made again when it is missing, when the content, size or pixel ratio changed,
    // or when the background changed, as it does on entering and leaving a flash.
    if (m_picture.isNull() || shown != m_pictureView || m_picture.size() != size() * pixelRatio ||
        m_picture.devicePixelRatio() != pixelRatio || colours.background != m_pictureBackground) {
        // The picture is in device pixels, e.g. 3840×2160 for 1920×1080 at ratio 2. Its background
        // fills it whole, which is why WA_OpaquePaintEvent holds.
        m_picture = QImage(size() * pixelRatio, QImage::Format_RGB32);
        m_picture.setDevicePixelRatio(pixelRatio);
        m_pictureView = shown;
        m_pictureBackground = colours.background;
        QPainter content(&m_picture);
        content.setRenderHint(QPainter::TextAntialiasing);
        content.fillRect(rect(), colours.background);
        switch (m_view.shows) {
        case TeamsView::Shows::TitleCard: {
            const FittedText title({{m_view.title, 1, true, colours.text}}, screenFace(),
                                   where.body.size(), where.body.height() * 0.18);
            title.draw(content, where.body);
            break;
        }
        case TeamsView::Shows::Question:
            paintQuestion(content, where.body, colours);
            break;
        case TeamsView::Shows::Standings:
            paintStandings(content, where.body, colours);
            break;
        }
    }

    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_picture);
    if (where.timer.isNull())
        return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal band = where.timer.height();
    painter.setPen(m_view.timerUrgent ? colours.urgent : colours.text);
    QRectF digitsBox = where.timer;
    // With a note, the note takes the band's left half and the digits are centred in the right
    // half.
    if (!m_view.timerNote.isEmpty()) {
        // The note beside the digits, in type that fits the half of the band it gets.
        const QRectF noteBox(where.timer.left(), where.timer.top(), where.timer.width() / 2, band);
        digitsBox.setLeft(noteBox.right());
        const FittedText note({{m_view.timerNote, 1, true, painter.pen().color()}}, screenFace(),
                              noteBox.size(), band * 0.45);
        note.draw(painter, noteBox);
    }
    // Digits are bold at 80% of the band's height.
    painter.setFont(sized(band * 0.8, true));
    painter.drawText(digitsBox, Qt::AlignCenter, m_view.timer);
}

void TeamsScreen::paintQuestion(QPainter &painter, const QRectF &body, const ScreenColours &colours)
{
    // The heading line takes 9% of the body. The text starts 1.3 heading heights down, leaving a
    // gap under the heading.
    const qreal headingHeight = body.height() * 0.09;
    painter.setFont(sized(headingHeight * 0.8));
    painter.setPen(colours.heading);
    painter.drawText(QRectF(body.left(), body.top(), body.width(), headingHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, m_view.heading);

    const QRectF textBox = body.adjusted(0, headingHeight * 1.3, 0, 0);
    QList<FittedParagraph> paragraphs{{m_view.question, 1, false, colours.text}};
    // Nothing of the answer is laid out until it is shown, not even as room kept for it.
    if (!m_view.answer.isEmpty())
        paragraphs.append({m_view.answer, 1, true, colours.answer});
    if (!m_view.accepted.isEmpty())
        paragraphs.append({m_view.accepted, 0.7, false, colours.answer});
    const FittedText text(paragraphs, screenFace(), textBox.size(), body.height() * 0.16);
    text.draw(painter, textBox);
}

void TeamsScreen::paintStandings(QPainter &painter, const QRectF &body,
                                 const ScreenColours &colours)
{
    const QString heading = QStringLiteral("Положение команд");
    const int rows = int(m_view.standings.size()) + 1;
    // The largest type in which every row fits whole, none cut: many teams get smaller type.
    qreal pixels = std::min(body.height() / (rows * 1.3), body.height() * 0.1);
    qreal placeWidth = 0, teamWidth = 0, totalWidth = 0, gap = 0;
    for (; pixels > 1; pixels *= 0.95) {
        const QFontMetricsF metrics(sized(pixels));
        gap = metrics.horizontalAdvance(QStringLiteral("MM"));
        placeWidth = teamWidth = totalWidth = 0;
        for (const TeamsView::Row &row : m_view.standings) {
            placeWidth = std::max(placeWidth, metrics.horizontalAdvance(row.place));
            teamWidth = std::max(teamWidth, metrics.horizontalAdvance(row.team));
            totalWidth = std::max(totalWidth, metrics.horizontalAdvance(row.total));
        }
        const qreal headingWidth = QFontMetricsF(sized(pixels, true)).horizontalAdvance(heading);
        if (placeWidth + teamWidth + totalWidth + 2 * gap <= body.width() &&
            headingWidth <= body.width())
            break;
    }
    const qreal rowHeight = pixels * 1.3;
    const qreal tableWidth = placeWidth + teamWidth + totalWidth + 2 * gap;
    // The table is centred across the body. Its top is centred down the body, but never placed
    // above the body's top.
    const qreal left = body.left() + (body.width() - tableWidth) / 2;
    qreal top = body.top() + std::max<qreal>(0, (body.height() - rows * rowHeight) / 2);

    painter.setPen(colours.heading);
    painter.setFont(sized(pixels, true));
    painter.drawText(QRectF(body.left(), top, body.width(), rowHeight), Qt::AlignCenter, heading);
    painter.setFont(sized(pixels));
    painter.setPen(colours.text);
    for (const TeamsView::Row &row : m_view.standings) {
        // The first step moves past the heading row. Place and total are right-aligned and the
        // team is left-aligned, with a gap of two "M" widths between columns.
        top += rowHeight;
        painter.drawText(QRectF(left, top, placeWidth, rowHeight),
                         Qt::AlignRight | Qt::AlignVCenter, row.place);
        painter.drawText(QRectF(left + placeWidth + gap, top, teamWidth, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, row.team);
        painter.drawText(
            QRectF(left + placeWidth + teamWidth + 2 * gap, top, totalWidth, rowHeight),
            Qt::AlignRight | Qt::AlignVCenter, row.total);
    }
}
