// SPDX-License-Identifier: GPL-3.0-or-later
// "История вопросов": the events of a base's history, newest first, with the questions of the
// one selected; a draw's questions can be returned to the base, any event's saved as a quiz.
// The list is a view over an index of the file, so a history of a million lines opens at once,
// and an event's questions are read out only while it is selected.
#pragma once

#include "files/basefile.h"
#include "files/historyindex.h"
#include "lines/linelist.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QTableView;

// An event's time as the list shows it, "12.12.2026 23:14": the clock of the host that
// recorded it, as the file holds it. Text that is no such time is shown as it is.
QString shownEventTime(std::string_view recorded);
// What an event did: "Взято 40", "Возвращено 40", "Добавлено 120".
QString shownEventKind(HistoryKind kind, std::size_t count);
// Why a draw gives nothing back, or less than it took: "уже возвращено", "взято снова 13.12.2026
// 20:05"; empty where it gives all back.
QString whyNotReturned(std::size_t returnedAlready, std::size_t drawnAgain,
                       std::string_view drawnAgainAt);
// A stored question as a user reads it.
QString readableQuestion(std::string_view stored);

// The events, newest first: when, who, what, and the first question.
class HistoryEventsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { When, Who, What, FirstQuestion, Columns };

    using QAbstractTableModel::QAbstractTableModel;

    void setIndex(HistoryIndex index);
    const HistoryIndex &history() const { return m_index; }
    // The event in the file's order that a row shows, and back.
    std::size_t eventAt(int row) const { return m_index.size() - 1 - std::size_t(row); }
    int rowOf(std::size_t event) const { return int(m_index.size() - 1 - event); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    HistoryIndex m_index;
};

// The questions of one event, readable, converted as the view asks for them.
class EventQuestionsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Views into the index they come from, which must outlive them here.
    void setQuestions(std::vector<std::string_view> questions);
    const std::vector<std::string_view> &questions() const { return m_questions; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<std::string_view> m_questions;
};

// What the dialog asks of the window that owns the base: both tell the user themselves of
// anything that went wrong.
struct HistoryActions
{
    // Gives the draw with this id and these stored questions back to the base, in one
    // transaction recorded as its return: only those the draw still holds asked go back. What
    // went back, or nothing where the change was not made.
    std::function<std::optional<BaseFile::DrawReturn>(const std::string &drawId,
                                                      const std::vector<Line> &stored)>
        returnToBase;
    // Saves readable lines as a quiz file, asking for its name as the quiz's own save does.
    std::function<void(const std::vector<Line> &readable)> saveAsQuiz;
    // The history, where it is not the file at the dialog's path (a server's); nothing where it
    // cannot be read (the window has told the user why).
    std::function<std::optional<HistoryIndex>()> readHistory;
};

class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    // `historyPath`: the history file, unless `actions` read the history themselves.
    HistoryDialog(std::string historyPath, HistoryActions actions, QWidget *parent = nullptr);
    ~HistoryDialog() override;

    const HistoryEventsModel &events() const { return m_events; }
    const EventQuestionsModel &questions() const { return m_questions; }
    // The event selected, in the file's order.
    std::optional<std::size_t> selectedEvent() const;
    void selectEvent(std::size_t event);

private:
    // Reads the history again, keeping the selected event selected, or the newest.
    void reload();
    void showSelected();
    void returnSelected();
    void saveSelected();

    std::string m_historyPath;
    HistoryActions m_actions;
    HistoryEventsModel m_events;
    EventQuestionsModel m_questions;
    QTableView *m_eventsView;
    QListView *m_questionsView;
    QLabel *m_questionsLabel;
    // Why the selected draw cannot be given back, beside the button.
    QLabel *m_returnReason;
    QPushButton *m_returnButton;
    QPushButton *m_saveButton;
};
