// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamewindows/teamsdialog.h"

#include "dialogs/YesNoDialogUnit.h"
#include "gamewindows/gamesession.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The buttons are kept in m_buttons for button(). Unlike the host panel's buttons, these can take
// focus.
TeamsDialog::TeamsDialog(GameSession &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_list(new QListWidget), m_name(new QLineEdit)
{
    setWindowTitle(QStringLiteral("Команды"));
    m_name->setPlaceholderText(QStringLiteral("Название команды"));
    m_name->setMinimumWidth(m_name->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 32);
    auto *buttons = new QGridLayout;
    const auto addButton = [&](const QString &caption, auto action, int row, int column) {
        auto *button = new QPushButton(caption);
        // With no auto-default button, Enter in the name field does not press a button in place of
        // adding the team.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button, row, column);
        m_buttons.append(button);
        return button;
    };
    addButton(
        QStringLiteral("Добавить"), [this] { add(); }, 0, 0);
    addButton(
        QStringLiteral("Переименовать"), [this] { rename(); }, 0, 1);
    addButton(
        QStringLiteral("Выше"), [this] { move(-1); }, 1, 0);
    addButton(
        QStringLiteral("Ниже"), [this] { move(1); }, 1, 1);
    addButton(
        QStringLiteral("Удалить"), [this] { remove(); }, 2, 0);
    addButton(
        QStringLiteral("Закрыть"), [this] { accept(); }, 2, 1);
    // Enter in the name adds the team: the usual way to type in a room's teams one by one.
    connect(m_name, &QLineEdit::returnPressed, this, &TeamsDialog::add);
    // Picking a row copies its team's name into the field, ready for renaming. A row out of range,
    // such as -1 from a cleared list, is ignored.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < m_session.game().teamCount())
            m_name->setText(QString::fromStdString(m_session.game().team(row).name));
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Клавиши 1–9 отмечают первые девять команд.")));
    layout->addWidget(m_list);
    layout->addWidget(m_name);
    layout->addLayout(buttons);
    // -1 starts the dialog with no row selected.
    refresh(-1);
    m_name->setFocus();
}

QPushButton *TeamsDialog::button(const QString &caption) const
{
    for (QPushButton *button : m_buttons)
        if (button->text() == caption)
            return button;
    return nullptr;
}

int TeamsDialog::selected() const
{
    // Gives -1 when nothing is selected. The session calls below receive that value as it is.
    return m_list->currentRow();
}

void TeamsDialog::refresh(int selected)
{
    // Signals are blocked while the list is rebuilt. Otherwise clearing it and setting the row
    // would copy a name into the field.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    const Game &game = m_session.game();
    for (int team = 0; team < game.teamCount(); ++team)
        m_list->addItem(QStringLiteral("%1. %2").arg(team + 1).arg(
            QString::fromStdString(game.team(team).name)));
    m_list->setCurrentRow(selected);
}

void TeamsDialog::add()
{
    // A name the session refuses stays in the field as typed.
    if (!m_session.addTeam(m_name->text()))
        return;
    m_name->clear();
    refresh(-1);
    m_name->setFocus();
}

void TeamsDialog::rename()
{
    const int team = selected();
    // The renamed team stays selected.
    if (m_session.renameTeam(team, m_name->text()))
        refresh(team);
}

void TeamsDialog::move(int by)
{
    const int team = selected();
    // The selection follows the team to its new place, e.g. the third row moved up becomes the
    // second. The session decides whether a move past either end happens.
    if (m_session.moveTeam(team, team + by))
        refresh(team + by);
}

void TeamsDialog::remove()
{
    const int team = selected();
    // The index is checked before total and team are called with it.
    if (team < 0 || team >= m_session.game().teamCount())
        return;
    const Game &game = m_session.game();
    // A team with points loses them for good: asked first.
    if (game.total(team) > 0 && !YesNoDialog(QStringLiteral("Команды"),
                                             QStringLiteral("Удалить команду «%1» и её очки (%2)?")
                                                 .arg(QString::fromStdString(game.team(team).name))
                                                 .arg(game.total(team))))
        return;
    // After a removal, nothing is selected and the field is empty.
    if (m_session.removeTeam(team)) {
        m_name->clear();
        refresh(-1);
    }
}
