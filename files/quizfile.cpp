// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/quizfile.h"

#include "files/savefile.h"
#include "lines/linelist.h"

#include <filesystem>

std::string quizTargetName(const std::string &chosenName)
{
    return chosenName + ".txt";
}

bool isBaseFile(const std::string &target, const std::string &basePath)
{
    namespace fs = std::filesystem;
    // With no base path set, no target counts as the base.
    if (basePath.empty())
        return false;
    std::error_code error;
    // A failure here sets `error` and returns false, as it does when either path is missing, so
    // the canonical paths decide then. A failure to make a path canonical counts as not the base.
    if (fs::equivalent(target, basePath, error))
        return true;
    const fs::path one = fs::weakly_canonical(target, error);
    if (error)
        return false;
    const fs::path other = fs::weakly_canonical(basePath, error);
    return !error && one == other;
}

void saveQuiz(const LineList &quiz, const std::string &target)
{
    saveFile(target, quiz);
}
