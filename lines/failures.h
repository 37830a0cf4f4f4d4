// SPDX-License-Identifier: GPL-3.0-or-later
// The failures that the panes and files raise. Each carries the message the user is shown;
// the program catches some by class and turns them into messages of its own, and the
// default failure handler shows the rest. Where the system said why, the failure keeps its
// errno, and every message that reports it words that reason in the reader's language: Russian
// in the window, English in quizbase and the command line.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

enum class Language { English, Russian };

// The system's words for an errno value, in lower case where the language writes them so after a
// colon: "No space left on device", "нет места на диске". Empty for 0.
std::string systemErrorText(int systemError, Language language);

// "TEXT: REASON" where there is a reason, TEXT alone where there is none: the one way a message
// names a failed read, write, lock or print together with the system's words for it.
std::string withReason(std::string_view text, std::string_view reason);

class Exception;

// Why the failure happened, in the language asked: the system's words where it gave a reason;
// else, in Russian, what failed ("запись прервана"), and in English the failure's own message.
std::string failureReason(const Exception &failure, Language language);

class Exception : public std::runtime_error
{
public:
    // `systemError`: the errno of the system call that failed, 0 where there is none.
    explicit Exception(const std::string &message, int systemError = 0)
        : std::runtime_error(message), m_systemError(systemError)
    {
    }
    int systemError() const { return m_systemError; }
    // The system's words for the failure ("No space left on device"); empty where there is none.
    std::string systemReason(Language language = Language::English) const;
    // The message with the system's reason after it, where it has one.
    std::string messageWithReason(Language language) const;

private:
    int m_systemError;
};

// A file cannot be opened for reading.
class EFOpenError : public Exception
{
public:
    explicit EFOpenError(const std::string &path, int systemError = 0)
        : Exception("Cannot open file " + path, systemError)
    {
    }
};

// A file cannot be created, or an existing one cannot be replaced.
class EFCreateError : public Exception
{
public:
    explicit EFCreateError(const std::string &path, int systemError = 0)
        : Exception("Cannot create file " + path, systemError)
    {
    }
};

// A write ended short.
class EWriteError : public Exception
{
public:
    explicit EWriteError(int systemError = 0) : Exception("Stream write error", systemError) {}
};

// A read ended short after the file was opened.
class EReadError : public Exception
{
public:
    explicit EReadError(int systemError = 0) : Exception("Stream read error", systemError) {}
};

// A change to the base could not be written: nothing of it was made, in the file or in the
// window. The message names the file that failed, the base or its history, and says why in the
// window's words; the cause's errno stays for a reader in another language.
class EBaseNotWritten : public Exception
{
public:
    // `reason`: why, in words of its own, where the system gave none.
    EBaseNotWritten(const std::string &path, const std::string &reason)
        : Exception(baseMessage(path, reason)), m_failedFile(path), m_reason(reason)
    {
    }
    // `failedFile`: the base at `basePath`, or its history where that is what failed.
    EBaseNotWritten(const std::string &basePath, const std::string &failedFile,
                    const Exception &cause);

    const std::string &failedFile() const { return m_failedFile; }
    // Why, in the language asked: the system's words where it gave a reason.
    std::string reason(Language language) const;

private:
    static std::string baseMessage(const std::string &path, const std::string &reason);

    std::string m_failedFile;
    std::string m_reason; // the cause's own message, where the system gave no reason
    int m_causeError = 0;
};

// The history is damaged, or another file stands in its place: nothing that it would record is
// done until someone mends it, so that no question is asked twice.
class EHistoryDamaged : public Exception
{
public:
    EHistoryDamaged(const std::string &historyPath, std::size_t line, bool noHistory)
        : Exception(
              (noHistory ? "На месте истории вопросов лежит другой файл: " + historyPath + "."
                         : "История вопросов повреждена: " + historyPath + ", строка " +
                               std::to_string(line) + ".") +
              " Пока она не исправлена, вопросы не берутся, не возвращаются и не добавляются, "
              "чтобы ни один не был задан дважды: восстановите из копии или переименуйте файл." +
              (noHistory ? "" : " Команда «quizbase history --repair БАЗА» откладывает "
                                "повреждённое в отдельный файл, не теряя ни байта.")),
          m_line(line), m_noHistory(noHistory)
    {
    }
    std::size_t line() const { return m_line; }
    bool noHistory() const { return m_noHistory; }

private:
    std::size_t m_line;
    bool m_noHistory;
};

// The user gave up waiting for the base: nothing was done, and nothing more needs saying.
class EBaseWaitGivenUp : public Exception
{
public:
    explicit EBaseWaitGivenUp(const std::string &path)
        : Exception("Ожидание базы " + path + " прервано")
    {
    }
};

// Other windows or programs held the base file longer than a window waits for it.
class EBaseBusy : public Exception
{
public:
    explicit EBaseBusy(const std::string &path)
        : Exception("Файл базы " + path + " занят другим окном или программой. Попробуйте ещё раз.")
    {
    }
};
