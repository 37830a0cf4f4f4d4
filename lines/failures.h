// SPDX-License-Identifier: GPL-3.0-or-later
// The failures that the panes and files raise. Each carries the message the user is shown;
// the program catches some by class and turns them into messages of its own, and the
// default failure handler shows the rest.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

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
    std::string systemReason() const;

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
// window. `reason` says why, in the system's words where it has them.
class EBaseNotWritten : public Exception
{
public:
    EBaseNotWritten(const std::string &path, const std::string &reason)
        : Exception("Не удалось записать базу " + path + ": " + reason + unchanged)
    {
    }

protected:
    struct Message
    {
        std::string text;
    };
    explicit EBaseNotWritten(Message message) : Exception(message.text) {}
    static constexpr const char *unchanged = ". Ничего не изменилось: ни викторина, ни база.";
};

// The same, where it is the base's history that could not be written.
class EHistoryNotWritten : public EBaseNotWritten
{
public:
    EHistoryNotWritten(const std::string &historyPath, const std::string &reason)
        : EBaseNotWritten(
              Message{"Не удалось записать историю вопросов " + historyPath + ": " + reason + unchanged})
    {
    }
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
