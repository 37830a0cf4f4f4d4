// The failures that the panes and files raise. Each carries the message the user is shown;
// the program catches some by class and turns them into messages of its own, and the
// default failure handler shows the rest.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string &message) : std::runtime_error(message) {}
};

// A file cannot be opened for reading.
class EFOpenError : public Exception
{
public:
    explicit EFOpenError(const std::string &path) : Exception("Cannot open file " + path) {}
};

// A file cannot be created, or an existing one cannot be replaced.
class EFCreateError : public Exception
{
public:
    explicit EFCreateError(const std::string &path) : Exception("Cannot create file " + path) {}
};

// A write ended short.
class EWriteError : public Exception
{
public:
    EWriteError() : Exception("Stream write error") {}
};

// A read ended short after the file was opened.
class EReadError : public Exception
{
public:
    EReadError() : Exception("Stream read error") {}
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
