// SPDX-License-Identifier: GPL-3.0-or-later
#include "panes/plaintextlines.h"

#include "lines/cp1251.h"
#include "lines/textlines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace {

QString toQString(std::string_view line)
{
    QString text(qsizetype(line.size()), Qt::Uninitialized);
    Cp1251::decode(line, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

// The block's own text: the document's plain text would turn no-break spaces into spaces.
Line toLine(const QTextBlock &block)
{
    const QString text = block.text();
    return Cp1251::encode(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                              std::size_t(text.size())));
}

// A document always holds at least one block; an empty last block is the empty piece after a
// final line break, not a line.
bool endsWithEmptyBlock(const QTextDocument *document)
{
    return document->lastBlock().length() == 1;
}

} // namespace

QTextDocument *PlainTextLines::document() const
{
    return m_edit->document();
}

int PlainTextLines::count() const
{
    return document()->blockCount() - (endsWithEmptyBlock(document()) ? 1 : 0);
}

bool PlainTextLines::hasFinalBreak() const
{
    return document()->blockCount() > 1 && endsWithEmptyBlock(document());
}

Line PlainTextLines::line(int i) const
{
    if (i < 0 || i >= count())
        return {};
    return toLine(document()->findBlockByNumber(i));
}

void PlainTextLines::replace(int i, const Line &text)
{
    if (i < 0 || i >= count())
        return;
    const QTextBlock block = document()->findBlockByNumber(i);
    const QString before = block.text();
    const QString after = toQString(text);
    // Only the part that changes is edited: numbering puts a few characters in front of a line
    // and marking one behind it, and the rest of the line is not laid out again for that.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype same = 0;
    while (same < shorter && before[same] == after[same])
        ++same;
    qsizetype sameAtEnd = 0;
    while (sameAtEnd < shorter - same &&
           before[before.size() - 1 - sameAtEnd] == after[after.size() - 1 - sameAtEnd])
        ++sameAtEnd;
    // Positions are set, not moved to: moving by block would lay the line out first.
    QTextCursor cursor(document());
    cursor.setPosition(block.position() + int(same));
    cursor.setPosition(block.position() + int(before.size() - sameAtEnd), QTextCursor::KeepAnchor);
    const QString changed = after.mid(same, after.size() - same - sameAtEnd);
    if (changed.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(changed);
}

void PlainTextLines::append(const Line &text)
{
    // Not appendPlainText: it always starts a new block, so it would not keep a text that ends
    // without a line break ending without one.
    QTextCursor cursor(document());
    cursor.setPosition(document()->characterCount() - 1);
    if (endsWithEmptyBlock(document()))
        cursor.insertText(toQString(text) + u'\n');
    else
        cursor.insertText(u'\n' + toQString(text));
}

void PlainTextLines::remove(int i)
{
    if (i < 0 || i >= count())
        return;
    const QTextBlock block = document()->findBlockByNumber(i);
    QTextCursor cursor(document());
    cursor.setPosition(block.position());
    // With the break after it, if there is one; the last block has none.
    cursor.setPosition(block.position() + block.length() - (block.next().isValid() ? 0 : 1),
                       QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void PlainTextLines::load(std::string bytes)
{
    QString plain;
    bool first = true;
    const bool finalBreak = splitLines(bytes, [&](std::size_t offset, std::size_t length) {
        if (!first)
            plain += u'\n';
        first = false;
        plain += toQString(std::string_view(bytes).substr(offset, length));
    });
    if (finalBreak)
        plain += u'\n';
    m_edit->setPlainText(plain);
}
