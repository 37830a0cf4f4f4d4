// SPDX-License-Identifier: GPL-3.0-or-later
// A pane's text kept the plainest way there is: one string, the lines joined by CR LF, with one
// more CR LF when the text has a final line break. Every rule of the file format and of the
// line list is written here as a byte loop or a string edit, straight from how the rules read.
//
// It is slow and obvious on purpose. The product splits with memchr, keeps lines as spans of the
// bytes it read and finds them through a Fenwick tree; a model built with any of those ideas
// could share their mistakes. This one has no index, no store and no cleverness, so when the
// two disagree the product is the suspect, and anyone can check the model by reading it.
//
// Header only and free of the product's code, so the fuzzers and ordinary tests can both use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

inline constexpr std::string_view crLf = "\r\n";

// The text a file's bytes give, as a pane holds and saves it: a CR followed by LF is one break,
// every other CR and every other LF a break of its own, each written back as CR LF; the text
// ends at the first NUL.
inline std::string textOfFile(std::string_view bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\0')
            break;
        if (c == '\r') {
            text += crLf;
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            text += crLf;
        } else {
            text += c;
        }
    }
    return text;
}

// A pane's text and the line-list commands on it. Lines handed in must hold no CR, LF or NUL,
// as the product's lines never do; the text then holds CR only as the first byte of a CR LF.
class Pane
{
public:
    Pane() = default;
    explicit Pane(std::string_view fileBytes) { load(fileBytes); }

    void load(std::string_view fileBytes) { m_text = textOfFile(fileBytes); }

    // The whole text, exactly the bytes a save writes.
    const std::string &bytes() const { return m_text; }

    bool hasFinalBreak() const { return endsWithBreak(); }

    // One line per break, and one more for text after the last break; the empty piece after a
    // final break is no line.
    int count() const
    {
        int lines = 0;
        for (std::size_t i = 0; i + 1 < m_text.size(); ++i)
            if (m_text[i] == '\r' && m_text[i + 1] == '\n')
                ++lines;
        if (!m_text.empty() && !endsWithBreak())
            ++lines;
        return lines;
    }

    // Outside 0 .. count() - 1 a line reads as empty.
    std::string line(int i) const
    {
        if (i < 0 || i >= count())
            return {};
        const Span s = span(i);
        return m_text.substr(s.begin, s.end - s.begin);
    }

    // All the lines in one walk along the text: what line(i) gives for each i in turn.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> all;
        std::string current;
        for (std::size_t i = 0; i < m_text.size(); ++i) {
            if (m_text[i] == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n') {
                all.push_back(current);
                current.clear();
                ++i;
            } else {
                current += m_text[i];
            }
        }
        if (!current.empty())
            all.push_back(current);
        return all;
    }

    // The break after the line stays. Emptying an unterminated last line leaves the text ending
    // with the break before it, so the count drops without anything more being done here.
    void replace(int i, std::string_view text)
    {
        if (i < 0 || i >= count())
            return;
        const Span s = span(i);
        m_text.replace(s.begin, s.end - s.begin, text);
    }

    void append(std::string_view text)
    {
        if (m_text.empty() || endsWithBreak()) {
            m_text += text;
            m_text += crLf;
        } else {
            m_text += crLf;
            m_text += text;
        }
    }

    // The line goes with the break after it; a last line with no break after it has only its
    // text to lose.
    void remove(int i)
    {
        if (i < 0 || i >= count())
            return;
        const Span s = span(i);
        const bool breakFollows = s.end < m_text.size();
        m_text.erase(s.begin, s.end - s.begin + (breakFollows ? crLf.size() : 0));
    }

private:
    struct Span
    {
        std::size_t begin;
        std::size_t end; // at the line's break, or at the end of the text
    };

    bool endsWithBreak() const
    {
        return m_text.size() >= crLf.size() && m_text.compare(m_text.size() - crLf.size(), crLf.size(), crLf) == 0;
    }

    // For 0 <= i < count(): walks the breaks from the start.
    Span span(int i) const
    {
        std::size_t begin = 0;
        for (int k = 0; k < i; ++k)
            begin = m_text.find(crLf, begin) + crLf.size();
        const std::size_t breakAt = m_text.find(crLf, begin);
        return {begin, breakAt == std::string::npos ? m_text.size() : breakAt};
    }

    std::string m_text;
};

} // namespace reference
