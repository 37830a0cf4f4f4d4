// SPDX-License-Identifier: GPL-3.0-or-later
// "Викторина — экран для команд": what the room sees, from the back of it. The title card, then
// "Вопрос N из M" and the question in type as large as fits, the answer under it only once the
// host shows it, the timer in large digits while it runs, the standings when the host shows
// them. Dark text on light, or a high-contrast dark theme; a flash at each of the timer's
// signals. It shows what it is given: the session decides what that is.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

struct TeamsView
{
    enum class Shows { TitleCard, Question, Standings };
    Shows shows = Shows::TitleCard;
    QString title;   // the title card's
    QString heading; // "Вопрос 3 из 40"
    QString question;
    QString answer;   // empty until the host shows it
    QString accepted; // likewise
    QString timer;    // the digits; empty when the timer is not shown
    QString timerNote;
    bool timerUrgent = false; // the last ten seconds, and the time to hand in
    struct Row
    {
        QString place;
        QString team;
        QString total;
        friend bool operator==(const Row &, const Row &) = default;
    };
    QList<Row> standings;

    friend bool operator==(const TeamsView &, const TeamsView &) = default;
};

enum class ScreenTheme { Light, Dark };

struct ScreenColours
{
    QColor background;
    QColor text;
    QColor heading;
    QColor answer;
    QColor urgent;
};
ScreenColours coloursOf(ScreenTheme theme);
// What every theme turns into for the moment of a flash.
ScreenColours flashColours();

class TeamsScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int flashMilliseconds = 600;

    explicit TeamsScreen(QWidget *parent = nullptr);

    // Whether what it shows changed; painted at the next chance.
    bool setView(const TeamsView &view);
    const TeamsView &view() const { return m_view; }
    void setTheme(ScreenTheme theme);
    ScreenTheme theme() const { return m_theme; }
    void flash();
    bool flashing() const { return m_flash.isActive(); }

    // Asked when the window is to close, by its close box or the window manager: false keeps
    // it open.
    void setCloseQuestion(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Where the question and the timer go.
    struct Areas
    {
        qreal margin = 0;
        QRectF body;
        QRectF timer; // null while the timer is not shown
    };
    Areas areas() const;
    void paintQuestion(class QPainter &painter, const QRectF &body, const ScreenColours &colours);
    void paintStandings(class QPainter &painter, const QRectF &body, const ScreenColours &colours);

    TeamsView m_view;
    // What was painted last but the timer, and for what.
    QImage m_picture;
    TeamsView m_pictureView;
    QColor m_pictureBackground;
    ScreenTheme m_theme = ScreenTheme::Light;
    QTimer m_flash;
    std::function<bool()> m_mayClose;
};
