// SPDX-License-Identifier: GPL-3.0-or-later
// The quiz pane as the window has it: a shown QPlainTextEdit (offscreen) and its line list.
#pragma once

#include "panes/plaintextlines.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <string>

namespace bench {

class QuizPane
{
public:
    QuizPane() : m_lines(&m_edit)
    {
        m_edit.resize(800, 600);
        m_edit.show();
        settle();
    }

    LineList &lines() { return m_lines; }

    // Sets the text anew, which also empties the undo history a command would otherwise grow.
    void restore(const std::string &bytes)
    {
        m_lines.load(bytes);
        settle();
    }

    template <typename Command> void inEditBlock(Command command)
    {
        QTextCursor cursor(m_edit.document());
        cursor.beginEditBlock();
        command();
        cursor.endEditBlock();
    }

    // Lets the pane lay out and paint what changed, as it would on returning to the event loop.
    void settle() { QCoreApplication::processEvents(); }

private:
    QPlainTextEdit m_edit;
    PlainTextLines m_lines;
};

} // namespace bench
