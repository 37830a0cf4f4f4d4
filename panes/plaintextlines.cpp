#include "panes/plaintextlines.h"

#include "files/textformat.h"
#include "panes/cp1251.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QString toQString(const Line &line)
{
    const std::u16string text = Cp1251::decode(line);
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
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
    QTextCursor cursor(document()->findBlockByNumber(i));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    if (text.empty())
        cursor.removeSelectedText();
    else
        cursor.insertText(toQString(text));
}

void PlainTextLines::append(const Line &text)
{
    // Not appendPlainText: it always starts a new block, so it would not keep a text that ends
    // without a line break ending without one.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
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
    QTextCursor cursor(block);
    const QTextBlock next = block.next();
    if (next.isValid())
        cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
    else
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

std::string PlainTextLines::bytes() const
{
    return formatText(text());
}

void PlainTextLines::load(std::string bytes)
{
    const PaneText text = parseText(bytes);
    QString plain;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        if (i > 0)
            plain += u'\n';
        plain += toQString(text.lines[i]);
    }
    if (text.finalBreak)
        plain += u'\n';
    m_edit->setPlainText(plain);
}
