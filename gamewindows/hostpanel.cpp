// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamewindows/hostpanel.h"

#include "gamewindows/gamesession.h"
#include "gamewindows/teamsdialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds every read-only label of the panel. Plain text keeps a question's characters from being
// read as markup, and word wrap handles long questions. No text interaction means a label never
// takes the keys from the game. pointScale multiplies the default point size: 1.4 on a 10-point
// font gives 14 points.
QLabel *textLabel(qreal pointScale = 1, bool bold = false)
{
    auto *label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * pointScale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// The off-question case is checked first, then pause, which wins over any phase, so a paused timer
// in Thinking reads as a pause. Over leaves the switch and reaches the final return, as does any
// value the switch does not name.
QString phaseText(const GameTimer &timer, bool onQuestion)
{
    if (!onQuestion)
        return QStringLiteral("Таймер идёт только на вопросе");
    if (timer.paused())
        return QStringLiteral("Пауза");
    switch (timer.phase()) {
    case TimerPhase::Idle:
        return QStringLiteral("Не запущен");
    case TimerPhase::Thinking:
        return QStringLiteral("Обсуждение");
    case TimerPhase::LastSeconds:
        return QStringLiteral("10 секунд");
    case TimerPhase::HandIn:
        return QStringLiteral("Сдаём ответы");
    case TimerPhase::Over:
        break;
    }
    return QStringLiteral("Время вышло");
}

} // namespace

// The labels are made in the initialiser list before any layout holds them; each is added to a
// layout below, which puts it under this widget. Each save dialog gets this panel as parent, plus
// the filter and suffix for its kind of file.
HostPanel::HostPanel(GameSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_heading(textLabel(1.2, true)),
      m_question(textLabel(1.4)), m_answer(textLabel(1.4, true)), m_accepted(textLabel(1.1)),
      m_onScreen(textLabel()), m_next(textLabel()), m_timerDigits(textLabel(3.5, true)),
      m_timerPhase(textLabel(1.2)), m_presets(new QComboBox), m_teams(new QTableWidget),
      m_saveProblem(textLabel()),
      m_csvDialog(this, QStringLiteral("CSV (*.csv)"), QStringLiteral("csv")),
      m_pdfDialog(this, QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"))
{
    setWindowTitle(QStringLiteral("Ведение игры"));
    // StrongFocus lets the panel itself hold the keyboard, since every button and control below
    // refuses focus.
    setFocusPolicy(Qt::StrongFocus);
    m_answer->setStyleSheet(QStringLiteral("color: #005a28"));
    m_next->setStyleSheet(QStringLiteral("color: #555555"));
    m_saveProblem->setStyleSheet(QStringLiteral("color: #be0000; font-weight: bold"));
    m_timerDigits->setAlignment(Qt::AlignCenter);
    m_timerPhase->setAlignment(Qt::AlignCenter);
    // Without auto-fill, the Window colour that refreshTimer sets during a flash would not show
    // behind the digits.
    m_timerDigits->setAutoFillBackground(true);

    // The question.
    auto *questionBox = new QGroupBox(QStringLiteral("Вопрос"));
    auto *questionLayout = new QVBoxLayout(questionBox);
    for (QLabel *label : {m_heading, m_question, m_answer, m_accepted})
        questionLayout->addWidget(label);
    // The stretch pushes the screen-state and next-question lines to the foot of the box, whatever
    // the question's length.
    questionLayout->addStretch(1);
    questionLayout->addWidget(m_onScreen);
    questionLayout->addWidget(m_next);
    auto *moves = new QHBoxLayout;
    // Each button only calls the session; the labels change when refresh is next called, not here.
    moves->addWidget(addButton(QStringLiteral("← Назад"), [this] { m_session.previous(); }));
    moves->addWidget(addButton(QStringLiteral("Вперёд →"), [this] { m_session.next(); }));
    moves->addWidget(
        addButton(QStringLiteral("Ответ (Enter)"), [this] { m_session.toggleAnswer(); }));
    moves->addWidget(
        addButton(QStringLiteral("Положение (T)"), [this] { m_session.toggleStandings(); }));
    questionLayout->addLayout(moves);

    // The timer.
    auto *timerBox = new QGroupBox(QStringLiteral("Таймер"));
    auto *timerLayout = new QGridLayout(timerBox);
    timerLayout->addWidget(m_timerDigits, 0, 0, 1, 2);
    timerLayout->addWidget(m_timerPhase, 1, 0, 1, 2);
    // Each preset's seconds go into the item's data, and refreshTimer and choosePreset read them
    // back from there. An item whose data is 0 makes choosePreset ask for a time of the host's
    // own.
    for (const TimerPreset &preset : ::timerPresets())
        m_presets->addItem(preset.caption, preset.seconds);
    m_presets->setFocusPolicy(Qt::NoFocus);
    // activated is emitted only on the host's own choice, so the setCurrentIndex call in
    // refreshTimer never sets the thinking time again.
    connect(m_presets, &QComboBox::activated, this, &HostPanel::choosePreset);
    timerLayout->addWidget(m_presets, 2, 0, 1, 2);
    timerLayout->addWidget(addButton(QStringLiteral("Пуск / пауза (Пробел)"),
                                     [this] { m_session.startOrPauseTimer(); }),
                           3, 0);
    timerLayout->addWidget(addButton(QStringLiteral("С&брос"), [this] { m_session.resetTimer(); }),
                           3, 1);

    // The teams.
    auto *teamsBox = new QGroupBox(QStringLiteral("Команды (1–9: взят вопрос)"));
    auto *teamsLayout = new QVBoxLayout(teamsBox);
    // Four columns: name, mark on the current question, total and place. refreshTeams fills them
    // in this order.
    m_teams->setColumnCount(4);
    m_teams->setHorizontalHeaderLabels({QStringLiteral("Команда"), QStringLiteral("Этот вопрос"),
                                        QStringLiteral("Очки"), QStringLiteral("Место")});
    m_teams->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_teams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_teams->setSelectionMode(QAbstractItemView::NoSelection);
    m_teams->setFocusPolicy(Qt::NoFocus);
    // A click on the mark does what the team's key does.
    connect(m_teams, &QTableWidget::cellClicked, this, [this](int row, int column) {
        // The row is the team's index, since refreshTeams puts team i in row i.
        if (column == 1)
            m_session.toggleMark(row);
    });
    teamsLayout->addWidget(m_teams);
    auto *teamButtons = new QHBoxLayout;
    teamButtons->addWidget(addButton(QStringLiteral("&Команды…"), [this] { openTeams(); }));
    teamButtons->addWidget(addButton(QStringLiteral("&Настройки…"), [this] { openSettings(); }));
    teamsLayout->addLayout(teamButtons);

    auto *results = new QHBoxLayout;
    results->addWidget(
        addButton(QStringLiteral("Итоги в &CSV…"), [this] { m_session.saveResultsCsv(); }));
    results->addWidget(
        addButton(QStringLiteral("Итоги в &PDF…"), [this] { m_session.saveResultsPdf(); }));
    results->addWidget(
        addButton(QStringLiteral("П&ечать итогов…"), [this] { m_session.printResults(); }));
    results->addStretch(1);
    results->addWidget(
        addButton(QStringLiteral("Завершить игру (Esc)"), [this] { m_session.askToEnd(); }));

    auto *right = new QVBoxLayout;
    right->addWidget(timerBox);
    right->addWidget(teamsBox, 1);
    auto *columns = new QHBoxLayout;
    // Stretch factors 3 and 2 give the question box three fifths of the width and the timer and
    // teams two fifths.
    columns->addWidget(questionBox, 3);
    columns->addLayout(right, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    // The save problem line and the result buttons run under both columns.
    layout->addWidget(m_saveProblem);
    layout->addLayout(results);
}

// Every button made here is kept in m_buttons, so that button() can find it by its caption.
QPushButton *HostPanel::addButton(const QString &caption, const std::function<void()> &action)
{
    auto *button = new QPushButton(caption);
    // Space and Enter are the game's keys, never a button's: a button is reached with the mouse,
    // or with Alt and its underlined letter.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    // The connection has this panel as its context, so it ends with the panel.
    connect(button, &QPushButton::clicked, this, action);
    m_buttons.append(button);
    return button;
}

// Captions are compared with every '&' removed, so "С&брос" is found as "Сброс". The first match
// wins, and nullptr means no button has that caption.
QPushButton *HostPanel::button(const QString &caption) const
{
    for (QPushButton *button : m_buttons)
        if (QString(button->text()).remove(u'&') == caption)
            return button;
    return nullptr;
}

void HostPanel::closeEvent(QCloseEvent *event)
{
    // With no close question set, the window always closes. With one set, a false answer keeps the
    // window open.
    if (m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Everything is read from the session afresh on each call, so it may be called after any change.
// It ends by refreshing the timer and then the team table.
void HostPanel::refresh()
{
    const Game &game = m_session.game();
    const GameQuestion *question = game.currentQuestion();
    // No current question means the title card, and the game's title takes the question label's
    // place.
    if (question) {
        // %1 is the question's number as its own text holds it, and %2 is the count of questions.
        m_heading->setText(QStringLiteral("Вопрос %1 из %2")
                               .arg(QString::fromStdString(question->number))
                               .arg(game.questionCount()));
        m_question->setText(QString::fromStdString(question->question));
        m_answer->setText(question->hasAnswer
                              ? QStringLiteral("Ответ: ") + QString::fromStdString(question->answer)
                              : QStringLiteral("Ответа в строке нет"));
        m_accepted->setText(QString::fromStdString(question->accepted));
    } else {
        m_heading->setText(QStringLiteral("Заставка"));
        m_question->setText(QString::fromStdString(game.record().title));
        m_answer->clear();
        m_accepted->clear();
    }
    QString shown;
    // Shown standings win over everything, so the line names the standings even while a question
    // is current.
    if (game.standingsShown())
        shown = QStringLiteral("положение команд");
    else if (!question)
        shown = QStringLiteral("заставка");
    else
        shown = game.answerShown() ? QStringLiteral("вопрос и ответ")
                                   : QStringLiteral("вопрос, ответ скрыт");
    m_onScreen->setText(QStringLiteral("На экране команд: ") + shown);
    const GameQuestion *next = game.nextQuestion();
    // nextQuestion returning null gives the end line instead of a number and text.
    m_next->setText(next ? QStringLiteral("Дальше: %1. %2")
                               .arg(QString::fromStdString(next->number),
                                    QString::fromStdString(next->question))
                         : QStringLiteral("Дальше: конец вопросов"));
    m_saveProblem->setText(m_session.saveProblem());
    // The line is hidden when the session reports no problem, so it takes no room in the layout.
    m_saveProblem->setVisible(!m_session.saveProblem().isEmpty());
    refreshTimer();
    refreshTeams();
}

void HostPanel::refreshTimer()
{
    const GameTimer &timer = m_session.timer();
    const bool onQuestion = m_session.game().currentQuestion() != nullptr;
    const int thinking = m_session.game().record().thinkingSeconds;
    // While the timer is Idle, the digits are given the full thinking time instead of secondsLeft,
    // so a question not yet started shows the whole time set.
    m_timerDigits->setText(::timerDigits(
        timer.phase() == TimerPhase::Idle ? thinking : timer.secondsLeft(), thinking));
    m_timerPhase->setText(phaseText(timer, onQuestion));
    QPalette palette = m_timerDigits->palette();
    // During a flash, the digits' background takes the same value as the teams' screen flash
    // background. Otherwise it matches this panel's window colour.
    palette.setColor(QPalette::Window,
                     m_flashing ? QColor(255, 193, 7) : this->palette().window().color());
    // Last seconds and hand-in use the same value as the teams' screen's light-theme urgent
    // colour. Other phases use the panel's usual text colour.
    palette.setColor(QPalette::WindowText,
                     timer.phase() == TimerPhase::LastSeconds || timer.phase() == TimerPhase::HandIn
                         ? QColor(190, 0, 0)
                         : this->palette().windowText().color());
    m_timerDigits->setPalette(palette);
    // The combo follows the game's thinking time. The last item is the fallback, and any item
    // whose data matches replaces it, so a time no preset holds, e.g. 75 seconds, selects the last
    // item.
    int preset = m_presets->count() - 1;
    for (int i = 0; i < m_presets->count(); ++i)
        if (m_presets->itemData(i).toInt() == thinking)
            preset = i;
    m_presets->setCurrentIndex(preset);
}

void HostPanel::refreshTeams()
{
    const Game &game = m_session.game();
    const int current = game.current();
    // The mark column's header names the current question by its number. A current index of 0 or
    // below gets the general caption instead.
    m_teams->horizontalHeaderItem(1)->setText(
        current > 0
            ? QStringLiteral("Вопрос %1").arg(QString::fromStdString(game.questionNumber(current)))
            : QStringLiteral("Этот вопрос"));
    // Places are gathered by team index first, because standings come in their own order. A team
    // that the standings do not name keeps an empty place.
    std::vector<QString> places(std::size_t(game.teamCount()));
    for (const Standing &standing : game.standings())
        places[std::size_t(standing.team)] = QString::fromStdString(standing.place);
    // setRowCount drops the rows of removed teams and adds empty rows for new ones. New rows have
    // no items yet, hence the creation below.
    m_teams->setRowCount(game.teamCount());
    for (int team = 0; team < game.teamCount(); ++team) {
        const QStringList cells = {QString::fromStdString(game.team(team).name),
                                   game.isRight(team, current) ? QStringLiteral("✔") : QString(),
                                   QString::number(game.total(team)), places[std::size_t(team)]};
        for (int column = 0; column < int(cells.size()); ++column) {
            QTableWidgetItem *item = m_teams->item(team, column);
            // An item is made once per cell and after that only has its text changed. Every column
            // but the name is centred.
            if (!item) {
                item = new QTableWidgetItem;
                if (column > 0)
                    item->setTextAlignment(Qt::AlignCenter);
                m_teams->setItem(team, column, item);
            }
            item->setText(cells[column]);
        }
    }
}

void HostPanel::flash()
{
    // The flag colours the digits now, and the single shot clears it and repaints 600 ms later.
    m_flashing = true;
    refreshTimer();
    QTimer::singleShot(600, this, [this] {
        m_flashing = false;
        refreshTimer();
    });
}

void HostPanel::choosePreset(int index)
{
    // Item data of 0 stands for a time of the host's own. The host is asked for 1 to 3600 seconds
    // in steps of 5, starting from the current thinking time.
    int seconds = m_presets->itemData(index).toInt();
    if (seconds == 0) {
        bool given = false;
        seconds = QInputDialog::getInt(
            this, QStringLiteral("Своё время"), QStringLiteral("Секунд на обсуждение:"),
            m_session.game().record().thinkingSeconds, 1, 3600, 5, &given);
        // On cancel, refreshTimer puts the combo back on the item for the unchanged time.
        if (!given) {
            refreshTimer();
            return;
        }
    }
    m_session.setThinkingSeconds(seconds);
    // refreshTimer selects the item whose data matches the new time, or the last item when none
    // does.
    refreshTimer();
}

void HostPanel::openSettings()
{
    // The modal dialog lives on the stack, and its widgets belong to its layout and go with it.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Настройки игры"));
    auto *title = new QLineEdit(QString::fromStdString(m_session.game().record().title));
    // The field is wide enough for about 40 'x' characters in its own font.
    title->setMinimumWidth(title->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    auto *dark = new QCheckBox(QStringLiteral("Тёмная контрастная тема экрана для команд"));
    dark->setChecked(m_session.teamsScreen()->theme() == ScreenTheme::Dark);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Заголовок:"), title);
    form->addRow(dark);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Cancel or closing the dialog leaves title and theme as they were. Only OK passes both to the
    // session.
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_session.setTitle(title->text());
    m_session.setTheme(dark->isChecked() ? ScreenTheme::Dark : ScreenTheme::Light);
}

void HostPanel::openTeams()
{
    // The dialog is modal and changes the teams through the session itself.
    TeamsDialog dialog(m_session, this);
    dialog.exec();
}
