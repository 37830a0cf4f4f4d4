#include "files/quizfile.h"

#include "files/savefile.h"
#include "panes/linelist.h"

std::string quizTargetName(const std::string &chosenName)
{
    return chosenName + ".txt";
}

void saveQuiz(const LineList &quiz, const std::string &target)
{
    saveFile(target, quiz);
}
