// SPDX-License-Identifier: GPL-3.0-or-later
// The game file: everything a game has to keep (its title, the current question, the timer's
// setting, the teams and their marks), saved after every change so that a crash, a kill or a
// closed window loses nothing, in the user's state folder under the quiz's key, where a game
// started again on the same quiz finds it. A file that is not whole, or not a game of this quiz,
// is never used and never deleted: it is kept aside under a name of its own.
// The file's format, where it lives and what a kill leaves: game/PROTOCOL.md.
#pragma once

#include "game/gamestate.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The record as the file holds it.
std::string gameFileBytes(const GameRecord &record);

// Why bytes are no game file of ours, in the user's words.
struct GameFileRefusal
{
    std::string reason;
};

// The record the bytes hold, or why they hold none: a file cut short or changed, or none of
// ours.
std::variant<GameRecord, GameFileRefusal> readGameFile(std::string_view bytes);

// $XDG_STATE_HOME/quizgen/games where that names a folder by its full path, else
// ~/.local/state/quizgen/games; empty where neither can be found.
std::string gamesFolder();

class GameStore
{
public:
    explicit GameStore(std::string folder);

    std::string pathFor(const std::string &quizKey) const;

    // What a look for a quiz's game found: a game to go on with, or a file that could not be
    // used, kept aside, with the message the host is shown; or neither, where there is no file.
    struct Found
    {
        std::optional<GameRecord> record;
        std::string refusal;
        std::string keptAside; // where the refused file went
    };
    // Throws Exception where a refused file cannot be kept aside: a new game would then replace
    // it at its first save, which is never done.
    Found find(const std::string &quizKey, int questionCount) const;

    // Puts a quiz's game file aside, under a name of its own, so that a new game on the quiz
    // starts without it and nothing of it is lost. Returns where it went; throws Exception where
    // it cannot be renamed.
    std::string keepAside(const std::string &quizKey) const;

    // Whole or not at all, the folders made as needed; throws Exception with the system's
    // reason. Temporary files of writers killed mid-save are removed first.
    void save(const GameRecord &record) const;

private:
    std::string keepAsidePath(const std::string &path) const;

    std::string m_folder;
};
