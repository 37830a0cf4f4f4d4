// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/results.h"

namespace {

// Quoted where the field holds the separator, a quote or a line break, its quotes doubled.
std::string csvField(const std::string &text)
{
    if (text.find_first_of(";\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

std::string resultsCsv(const Game &game)
{
    std::string csv = "\xEF\xBB\xBF";
    csv += "Место;Команда;Итого";
    for (int question = 1; question <= game.questionCount(); ++question) {
        // The numbers as the quiz and its printed sheets have them.
        csv += ';';
        csv += csvField(game.questionNumber(question));
    }
    csv += "\r\n";
    for (const Standing &standing : game.standings()) {
        csv += csvField(standing.place) + ';' + csvField(game.team(standing.team).name) + ';' +
               std::to_string(standing.total);
        for (int question = 1; question <= game.questionCount(); ++question)
            csv += game.isRight(standing.team, question) ? ";1" : ";0";
        csv += "\r\n";
    }
    return csv;
}
