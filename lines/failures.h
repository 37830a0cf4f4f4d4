// SPDX-License-Identifier: GPL-3.0-or-later
// The failures that the panes and files raise. Each carries the message the user is shown;
// the program catches some by class and turns them into messages of its own, and the
// default failure handler shows the rest.
#pragma once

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
        : Exception("Не удалось записать базу " + path + ": " + reason +
                    ". Ничего не изменилось: ни викторина, ни база.")
    {
    }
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
