// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the base's promise share: a base of distinct questions, windows of the
// program in processes of their own, and the base file read back as its lines.
#pragma once

#include "files/textformat.h"
#include "support/formattext.h"
#include "lines/cp1251.h"
#include "quiz/foldtext.h"
#include "support/childprocess.h"
#include "support/hexlines.h"
#include "support/scratchfolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace promise {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// `count` distinct questions in their stored form, told apart by `tag` (Windows-1251 bytes).
inline Lines questions(int count, const std::string &tag = "")
{
    Lines lines;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        lines.push_back(storedForm(Cp1251::encode(u"Вопрос ") + tag + number + "? [" +
                                   Cp1251::encode(u"ответ ") + number + "]"));
    }
    return lines;
}

inline std::string baseText(const Lines &lines)
{
    return formatText(PaneText{lines, !lines.empty()});
}

inline Lines linesOf(const std::string &path)
{
    return parseText(readBytes(path)).lines;
}

// `lines` without one copy of each of `gone`, in their order.
inline Lines without(Lines lines, const Lines &gone)
{
    for (const std::string &line : gone) {
        const auto found = std::find(lines.begin(), lines.end(), line);
        if (found != lines.end())
            lines.erase(found);
        else
            ADD_FAILURE() << "a line left out that was not there: " << line.size() << " bytes";
    }
    return lines;
}

inline Lines sorted(Lines lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline Lines joined(Lines first, const Lines &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The program's main window in a process of its own (tests/drivers/windowdriver.cpp).
class Window
{
public:
    // `program`: the driver, or a copy of it that the given user may run.
    Window(const fs::path &folder, const fs::path &home, std::optional<uid_t> user = std::nullopt,
           const std::string &program = QUIZGEN_WINDOW_DRIVER, int lockWaitMs = 5000)
        : m_process({program, std::to_string(lockWaitMs)},
                    {folder.string(),
                     {"HOME=" + home.string(), "XDG_STATE_HOME=" + (home / "state").string(),
                      "XDG_CONFIG_HOME=" + (home / "config").string()},
                     user})
    {
        while (const auto line = m_process.readLine()) {
            if (*line == "ready" || *line == "ended") {
                m_ready = *line == "ready";
                return;
            }
            m_asked.push_back(*line);
        }
        m_asked.push_back("(the window never came up)");
    }

    bool ready() const { return m_ready; }
    // Why a window that never came up ended: the exit status of its process.
    int endedWith() { return m_process.wait(); }
    pid_t pid() const { return m_process.pid(); }
    // What start-up asked, as "asked KIND: TEXT".
    const Lines &startupAsked() const { return m_asked; }

    // The stored forms of the lines the draw added to the quiz; what it asked goes to `asked`.
    Lines draw(int count, Lines *asked = nullptr)
    {
        m_process.send("draw " + std::to_string(count));
        Lines drawn;
        for (const std::string &line : m_process.readUntil("done")) {
            if (line.starts_with("drew")) {
                std::size_t at = 4;
                while (at < line.size()) {
                    const std::size_t end = std::min(line.find(' ', at + 1), line.size());
                    drawn.push_back(storedForm(lineFromHex(line.substr(at + 1, end - at - 1))));
                    at = end;
                }
            } else if (asked != nullptr) {
                asked->push_back(line);
            } else {
                ADD_FAILURE() << "the draw said: " << line;
            }
        }
        return drawn;
    }

    // Gives a command without waiting for its answer.
    void send(const std::string &text) { m_process.send(text); }

    Lines command(const std::string &text)
    {
        m_process.send(text);
        return m_process.readUntil("done");
    }

    // Whether the window closed, answering the closing question "Нет"; what it asked goes to
    // `asked`.
    bool close(Lines *asked = nullptr)
    {
        Lines said = command("close Нет");
        const bool closed = !said.empty() && said.back() == "closed";
        if (!said.empty())
            said.pop_back();
        if (asked != nullptr)
            *asked = said;
        if (closed)
            m_process.wait();
        return closed;
    }

    void kill() { m_process.kill(); }

private:
    ChildProcess m_process;
    Lines m_asked;
    bool m_ready = false;
};

} // namespace promise
