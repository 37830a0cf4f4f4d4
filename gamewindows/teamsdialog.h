// SPDX-License-Identifier: GPL-3.0-or-later
// "Команды": the teams of the game, in the order their keys 1–9 follow. Added, renamed, moved and
// removed here, each change saved with the game at once; a team's marks go wherever it goes.
#pragma once

#include <QDialog>

class GameSession;
class QLineEdit;
class QListWidget;
class QPushButton;

class TeamsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TeamsDialog(GameSession &session, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QLineEdit *name() const { return m_name; }
    QPushButton *button(const QString &caption) const;

private:
    void add();
    void rename();
    void move(int by);
    void remove();
    void refresh(int selected);
    int selected() const;

    GameSession &m_session;
    QListWidget *m_list;
    QLineEdit *m_name;
    QList<QPushButton *> m_buttons;
};
