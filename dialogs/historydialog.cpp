// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/historydialog.h"

#include "lines/cp1251.h"
#include "lines/failures.h"
#include "panes/forms.h"
#include "quiz/foldtext.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Stored questions are CP1251 bytes; they are decoded to UTF-16 first and only then wrapped in a
// QString.
QString fromCp1251(std::string_view bytes)
{
    const std::u16string text = Cp1251::decode(bytes);
    return QString::fromStdU16String(text);
}

// The time, the user's and the host's names come from the system, in its own encoding.
QString fromSystem(std::string_view bytes)
{
    // The size is passed explicitly because a string_view is not null-terminated and may point
    // into the middle of the history's buffer.
    return QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

QString shownEventTime(std::string_view recorded)
{
    // The wall clock as recorded; the offset after it only says where that clock was.
    const QString text = fromSystem(recorded);
    // Only the first 19 characters, date and time to the second, are parsed, so any offset after
    // them is dropped and the time is shown on the recording host's clock, not converted to this
    // one's.
    const QDateTime time =
        QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Text that is shorter or has another shape fails to parse and is shown unchanged rather than
    // lost.
    if (!time.isValid())
        return text;
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// For a Draw with count 40, this gives "Взято 40"; the count is always the event's own, never
// recomputed.
QString shownEventKind(HistoryKind kind, std::size_t count)
{
    const QString number = QString::number(count);
    switch (kind) {
    case HistoryKind::Draw:
        return QStringLiteral("Взято ") + number;
    case HistoryKind::Return:
        return QStringLiteral("Возвращено ") + number;
    case HistoryKind::Import:
        return QStringLiteral("Добавлено ") + number;
    }
    // Reached only for a value outside the three kinds; the bare count is shown rather than
    // nothing.
    return number;
}

// Only whether each count is nonzero matters; the counts themselves are not shown.
QString whyNotReturned(std::size_t returnedAlready, std::size_t drawnAgain,
                       std::string_view drawnAgainAt)
{
    QStringList reasons;
    if (returnedAlready > 0)
        reasons << QStringLiteral("уже возвращено");
    if (drawnAgain > 0)
        reasons << QStringLiteral("взято снова ") + shownEventTime(drawnAgainAt);
    // With both counts zero the list is empty and the join gives an empty string, which the dialog
    // shows as no reason.
    return reasons.join(QStringLiteral(", "));
}

QString readableQuestion(std::string_view stored)
{
    // The stored form is first turned into its readable form, and those bytes are then decoded
    // like any other CP1251 text.
    return fromCp1251(readableForm(stored));
}

void HistoryEventsModel::setIndex(HistoryIndex index)
{
    // The reset makes attached views drop their rows and their current index; reload() relies on
    // this and selects again afterwards.
    beginResetModel();
    m_index = std::move(index);
    endResetModel();
}

int HistoryEventsModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children, and every event is one top-level row.
    return parent.isValid() ? 0 : int(m_index.size());
}

int HistoryEventsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant HistoryEventsModel::data(const QModelIndex &index, int role) const
{
    // The row check keeps eventAt() from wrapping below zero for a stale index.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Rows run newest first: with 5 events, row 0 is event 4 and row 4 is event 0.
    const std::size_t event = eventAt(index.row());
    // The tooltip on the time shows the recorded text whole, with the seconds and offset the cell
    // leaves out.
    if (role == Qt::ToolTipRole && index.column() == When)
        return fromSystem(m_index.time(event));
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case When:
        return shownEventTime(m_index.time(event));
    case Who:
        return fromSystem(m_index.user(event)) + QLatin1Char('@') + fromSystem(m_index.host(event));
    case What:
        return shownEventKind(m_index.kind(event), m_index.count(event));
    case FirstQuestion:
        // Converted only when a row becomes visible, so a long history costs nothing for rows
        // never shown.
        return readableQuestion(m_index.firstQuestion(event));
    }
    return {};
}

QVariant HistoryEventsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header is hidden by the dialog, so only column titles are given.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case When:
        return QStringLiteral("Когда");
    case Who:
        return QStringLiteral("Кто");
    case What:
        return QStringLiteral("Что");
    case FirstQuestion:
        return QStringLiteral("Первый вопрос");
    }
    return {};
}

// The views point into the HistoryEventsModel's index, so the caller must clear them before that
// index is replaced.
void EventQuestionsModel::setQuestions(std::vector<std::string_view> questions)
{
    beginResetModel();
    m_questions = std::move(questions);
    endResetModel();
}

int EventQuestionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_questions.size());
}

QVariant EventQuestionsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    return readableQuestion(m_questions[std::size_t(index.row())]);
}

HistoryDialog::HistoryDialog(std::string historyPath, HistoryActions actions, QWidget *parent)
    : QDialog(parent), m_historyPath(std::move(historyPath)), m_actions(std::move(actions)),
      m_eventsView(new QTableView), m_questionsView(new QListView), m_questionsLabel(new QLabel),
      m_returnReason(new QLabel)
{
    setWindowTitle(QStringLiteral("История вопросов"));
    m_returnReason->setObjectName(QStringLiteral("returnReason"));

    m_eventsView->setModel(&m_events);
    m_eventsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_eventsView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_eventsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_eventsView->setWordWrap(false);
    m_eventsView->verticalHeader()->hide();
    // Rows of one height: the view then never measures a million rows.
    m_eventsView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed height of the font's line plus 6 pixels, the same for every row.
    m_eventsView->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView *columns = m_eventsView->horizontalHeader();
    columns->setHighlightSections(false);
    columns->setStretchLastSection(true);
    // Column widths are measured in the dialog's font so the longest expected text fits: a time
    // pattern or "Возвращено 0000", plus two digits of margin.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    columns->resizeSection(HistoryEventsModel::When,
                           fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00")) +
                               2 * digit);
    // The first-question column gets no width of its own: as the last section it stretches over
    // what is left.
    columns->resizeSection(HistoryEventsModel::Who, 14 * digit);
    columns->resizeSection(HistoryEventsModel::What,
                           fontMetrics().horizontalAdvance(QStringLiteral("Возвращено 0000")) +
                               2 * digit);

    m_questionsView->setModel(&m_questions);
    // Uniform sizes let the list lay out an event with many questions without measuring each one.
    m_questionsView->setUniformItemSizes(true);
    m_questionsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_questionsView->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto *questionsPane = new QWidget;
    auto *questionsLayout = new QVBoxLayout(questionsPane);
    questionsLayout->setContentsMargins(0, 0, 0, 0);
    questionsLayout->addWidget(m_questionsLabel);
    questionsLayout->addWidget(m_questionsView);

    auto *split = new QSplitter(Qt::Vertical);
    split->setChildrenCollapsible(false);
    split->addWidget(m_eventsView);
    split->addWidget(questionsPane);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto *buttons = new QDialogButtonBox;
    m_returnButton =
        buttons->addButton(QStringLiteral("Вернуть в базу"), QDialogButtonBox::ActionRole);
    m_saveButton = buttons->addButton(QStringLiteral("Сохранить…"), QDialogButtonBox::ActionRole);
    auto *closeButton = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    // With no auto-default button, Enter in the events list presses none of them, in particular
    // not "Вернуть в базу".
    for (QPushButton *button : {m_returnButton, m_saveButton, closeButton})
        button->setAutoDefault(false);
    connect(m_returnButton, &QPushButton::clicked, this, &HistoryDialog::returnSelected);
    connect(m_saveButton, &QPushButton::clicked, this, &HistoryDialog::saveSelected);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_returnReason, 1);
    bottom->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split);
    layout->addLayout(bottom);

    // setModel() above created this selection model, so the connection must come after it;
    // keyboard and mouse moves alike refresh the questions pane.
    connect(m_eventsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &HistoryDialog::showSelected);
    resize(760, 540);
    // Nothing is selected yet, so the first reload selects the newest event.
    reload();
    // Arrows, Page Down and End move through the events at once.
    m_eventsView->setFocus();
}

HistoryDialog::~HistoryDialog() = default;

std::optional<std::size_t> HistoryDialog::selectedEvent() const
{
    // The current index, not the selection, decides the event; its row is mapped back to the
    // file's order.
    const QModelIndex current = m_eventsView->selectionModel()->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    return m_events.eventAt(current.row());
}

void HistoryDialog::selectEvent(std::size_t event)
{
    m_eventsView->selectRow(m_events.rowOf(event));
}

void HistoryDialog::reload()
{
    // Taken before the model reset, which clears the current index.
    const std::optional<std::size_t> selected = selectedEvent();
    // The questions shown are views into the index about to go.
    m_questions.setQuestions({});
    HistoryIndex index;
    try {
        // A readHistory action tells the user itself of a failure and gives nothing; the index
        // then stays empty, as it does after a caught EFOpenError on the file.
        if (m_actions.readHistory) {
            if (std::optional<HistoryIndex> read = m_actions.readHistory())
                index = std::move(*read);
        } else {
            index = HistoryIndex::read(m_historyPath);
        }
    } catch (const EFOpenError &failure) {
        ShowMessage(withFailureReason(QStringLiteral("Не удаётся прочитать историю базы ") +
                                          fromPath(m_historyPath),
                                      failure));
    }
    m_events.setIndex(std::move(index));
    // The same event stays selected while it is still in range; otherwise the newest, which is row
    // 0. For example, event 7 selected and 5 events read gives event 4.
    if (m_events.history().size() > 0)
        selectEvent(selected && *selected < m_events.history().size()
                        ? *selected
                        : m_events.history().size() - 1);
    // Called directly as well, because an empty history selects no row and so sends no
    // currentRowChanged signal.
    showSelected();
}

void HistoryDialog::showSelected()
{
    const std::optional<std::size_t> event = selectedEvent();
    const HistoryIndex &index = m_events.history();
    m_questions.setQuestions(event ? index.questions(*event) : std::vector<std::string_view>());
    // With no selection the label explains an empty history, or stays blank when rows exist but
    // none is current.
    m_questionsLabel->setText(
        event ? QStringLiteral("Вопросы: ") + QString::number(index.count(*event))
              : (index.size() == 0 ? QStringLiteral("В истории пока ничего нет.") : QString()));
    // A draw gives back only what it still holds asked: one returned already, or whose
    // questions a later draw took again, is not returned twice.
    bool returnable = false;
    QString reason;
    // Only draws can go back; for any other event the button stays off and no reason is shown.
    if (event && index.kind(*event) == HistoryKind::Draw) {
        const HistoryIndex::DrawFate fate = index.fateOf(*event);
        returnable = fate.returnable > 0;
        reason =
            whyNotReturned(fate.returned, fate.drawnAgain,
                           fate.latestDraw ? index.time(*fate.latestDraw) : std::string_view());
        // Any damage in the history overrides the draw's fate: nothing is offered back, whatever
        // the counts say.
        if (!index.damage().empty()) {
            returnable = false;
            reason = QStringLiteral("история повреждена");
        }
    }
    m_returnButton->setEnabled(returnable);
    m_returnReason->setText(reason);
    m_saveButton->setEnabled(event.has_value());
}

void HistoryDialog::returnSelected()
{
    const std::optional<std::size_t> event = selectedEvent();
    // Checked again here because the history may have changed since the button was enabled.
    if (!event || m_events.history().kind(*event) != HistoryKind::Draw)
        return;
    const std::vector<std::string_view> stored = m_events.history().questions(*event);
    std::vector<Line> questions;
    // Empty stored questions are not sent to the base.
    for (const std::string_view question : stored)
        if (!question.empty())
            questions.emplace_back(question);
    // No result means the owner made no change and has already told the user, so the dialog stays
    // as it is.
    const std::optional<BaseFile::DrawReturn> back =
        m_actions.returnToBase(m_events.history().id(*event), questions);
    if (!back)
        return;
    // The return event is in the history now, and others may have written meanwhile.
    reload();
    // The draw's id was not in the history when the transaction ran, so nothing went back.
    if (!back->found) {
        ShowMessage(QStringLiteral("Этого взятия больше нет в истории: её заменили, пока окно "
                                   "было открыто. Ничего не возвращено."));
        return;
    }
    // The result flags each question sent; the true ones are those that reached the base.
    const auto returned = std::count(back->returned.begin(), back->returned.end(), true);
    QString text = QStringLiteral("Возвращено в базу вопросов: ") + QString::number(returned) +
                   QLatin1Char('.');
    // Questions held back for either reason are reported together, with their reasons listed after
    // the dash.
    const int notReturned = back->returnedAlready + back->drawnAgain;
    if (notReturned > 0)
        text += QStringLiteral(" Не возвращено: ") + QString::number(notReturned) +
                QStringLiteral(" — ") +
                whyNotReturned(std::size_t(back->returnedAlready), std::size_t(back->drawnAgain),
                               back->drawnAgainAt) +
                QLatin1Char('.');
    ShowMessage(text);
}

void HistoryDialog::saveSelected()
{
    const std::optional<std::size_t> event = selectedEvent();
    if (!event)
        return;
    std::vector<Line> readable;
    readable.reserve(m_events.history().count(*event));
    for (const std::string_view stored : m_events.history().questions(*event))
        readable.push_back(readableForm(stored));
    m_actions.saveAsQuiz(readable);
}
