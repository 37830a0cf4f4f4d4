// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/basecopy.h"

#include "files/savefile.h"
#include "lines/memorylinelist.h"
#include "server/serverfailure.h"

#include <filesystem>

// Reads the base through a MemoryLineList with LookOnly, keeping each non-empty line as a
// question, then takes in the history file at historyPathFor(path).
BaseContents readFileBase(const std::string &path)
{
    BaseContents contents;
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path, {}, BaseFile::Use::LookOnly);
    lines.forEachLine([&](std::string_view line) {
        if (!line.empty())
            contents.questions.emplace_back(line);
    });
    HistoryFile history(historyPathFor(path));
    // The first callback empties the events gathered so far; the second appends each event takeIn
    // hands over, in the order given.
    history.takeIn([&] { contents.events.clear(); },
                   [&](const HistoryEvent &event) { contents.events.push_back(event); });
    return contents;
}

// Checks for content and builds both texts in memory before anything is saved, so a refusal writes
// nothing.
void writeFileBase(const std::string &path, const BaseContents &contents)
{
    const std::string historyPath = historyPathFor(path);
    const bool baseExisted = std::filesystem::exists(path);
    const bool historyExisted = std::filesystem::exists(historyPath);
    if (baseExisted) {
        const BaseContents present = readFileBase(path);
        if (!present.questions.empty() || !present.events.empty())
            throw EBaseNotEmpty(path);
    } else if (historyExisted) {
        // A history without its base still records what was asked.
        std::vector<HistoryEvent> events;
        HistoryFile(historyPath)
            .takeIn([&] { events.clear(); },
                    [&](const HistoryEvent &event) { events.push_back(event); });
        if (!events.empty())
            throw EBaseNotEmpty(path);
    }

    std::string history(historyFileHeader());
    for (const HistoryEvent &event : contents.events)
        history += formatHistoryEvent(event);
    std::string base;
    for (const Line &question : contents.questions) {
        base += question;
        // Each question ends with CRLF: questions "a" and "b" give "a\r\nb\r\n".
        base += "\r\n";
    }
    // The history first: a base written without it would forget what was asked.
    saveFile(historyPath, history);
    try {
        saveFile(path, base);
    } catch (...) {
        // The history held no events, or the call would have thrown above. It goes back to a bare
        // header, or is removed where there was none; `ignored` keeps a failed removal from hiding
        // the rethrown error.
        std::error_code ignored;
        if (historyExisted)
            saveFile(historyPath, historyFileHeader());
        else
            std::filesystem::remove(historyPath, ignored);
        throw;
    }
}
