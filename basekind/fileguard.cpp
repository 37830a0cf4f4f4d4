// SPDX-License-Identifier: GPL-3.0-or-later
#include "basekind/fileguard.h"

#include "files/history.h"
#include "files/quizfile.h"

#include <filesystem>

// Missing files, stored bases and unrecognised files are taken, so a new path becomes a base and
// an unreadable one reaches the loader, which reports its own failure. Readable kinds and system
// files are asked about. History and Pdf break out of the switch to the final Refuse, as any kind
// not listed would.
BaseTargetVerdict verdictForBase(const FileLook &look)
{
    switch (look.kind) {
    case FileKind::Nothing:
    case FileKind::StoredBase:
    case FileKind::Unrecognised:
        return BaseTargetVerdict::Take;
    case FileKind::SavedQuiz:
    case FileKind::DatabaseText:
    case FileKind::Csv:
    case FileKind::ReadableText:
    // Never a base either, but asked about as ever: a host may know better.
    case FileKind::SystemFile:
        return BaseTargetVerdict::Ask;
    case FileKind::History:
    case FileKind::Pdf:
        break;
    }
    return BaseTargetVerdict::Refuse;
}

// The kind comes from kindInWords, so a readable text carries its encoding. The path is inserted
// as given, quoted only in English.
std::string notABaseText(const std::string &path, const FileLook &look, Language language)
{
    const std::string kind = kindInWords(look, language);
    if (language == Language::Russian)
        return "Файл " + path + " — это " + kind + ", а не база вопросов.";
    return "\"" + path + "\" is " + kind + ", not a question base";
}

// The order decides which clash is reported: a target that is both the input and the open base
// reports Input. The open base and its history are compared by name before anything is read, so
// they are refused even while missing. Only then is the target itself read: any base's history is
// refused as History, and stored lines, or a history beside the target, as Base.
std::optional<QuizTargetRefusal> refusalOfQuizTarget(const std::string &target,
                                                     const std::string &openBase,
                                                     const std::string &input)
{
    if (!input.empty() && isBaseFile(target, input))
        return QuizTargetRefusal{QuizTargetClash::Input, target};
    if (isBaseFile(target, openBase))
        return QuizTargetRefusal{QuizTargetClash::Base, target};
    if (!openBase.empty() && isBaseFile(target, historyPathFor(openBase)))
        return QuizTargetRefusal{QuizTargetClash::History, target};
    const FileKind kind = lookOfFile(target).kind;
    if (kind == FileKind::History)
        return QuizTargetRefusal{QuizTargetClash::History, target};
    // The non-throwing overload returns false when the check fails, so an unreadable folder counts
    // as having no history beside the target.
    std::error_code ignored;
    if (kind == FileKind::StoredBase || std::filesystem::exists(historyPathFor(target), ignored))
        return QuizTargetRefusal{QuizTargetClash::Base, target};
    return std::nullopt;
}

// Both languages fall through to the input wording for any clash other than Base or History.
std::string quizTargetRefusalText(const QuizTargetRefusal &refusal, Language language)
{
    if (language == Language::Russian) {
        const char *what = refusal.clash == QuizTargetClash::Base ? " — это база вопросов."
                           : refusal.clash == QuizTargetClash::History
                               ? " — это история базы вопросов."
                               : " — это файл самой викторины.";
        return "Файл " + refusal.target + what +
               " Викторина не сохранена в него: выберите другое имя.";
    }
    const char *what = refusal.clash == QuizTargetClash::Base      ? " is a question base"
                       : refusal.clash == QuizTargetClash::History ? " is a base's history"
                                                                   : " is the input";
    return "\"" + refusal.target + "\"" + what + ": nothing written; choose another name";
}
