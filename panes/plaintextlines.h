// SPDX-License-Identifier: GPL-3.0-or-later
// The line list of the quiz pane, over its QPlainTextEdit. The widget shows Unicode; lines are
// Windows-1251 bytes, converted here and nowhere else.
#pragma once

#include "lines/linelist.h"

class QPlainTextEdit;
class QTextDocument;

class PlainTextLines final : public LineList
{
public:
    explicit PlainTextLines(QPlainTextEdit *edit) : m_edit(edit) {}

    int count() const override;
    Line line(int i) const override;
    void replace(int i, const Line &text) override;
    void append(const Line &text) override;
    void remove(int i) override;
    bool hasFinalBreak() const override;
    void load(std::string bytes) override;

private:
    QTextDocument *document() const;

    QPlainTextEdit *m_edit;
};
