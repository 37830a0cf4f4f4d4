// SPDX-License-Identifier: GPL-3.0-or-later
#include "bases/questionbase.h"

#include "bases/basename.h"
#include "bases/filequestionbase.h"
#include "bases/serverquestionbase.h"

// Chosen by the name alone: one namesServerBase accepts makes a server base, any other a file
// base; neither is opened here.
std::unique_ptr<QuestionBase> questionBaseNamed(const std::string &name)
{
    if (namesServerBase(name))
        return std::make_unique<ServerQuestionBase>(name);
    return std::make_unique<FileQuestionBase>(name);
}
