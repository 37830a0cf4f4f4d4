// SPDX-License-Identifier: GPL-3.0-or-later
// A program started by a test, with its standard input and output on pipes: the test writes
// commands, reads answers line by line, and may kill it at any moment.
#pragma once

#include "support/waitchild.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ChildProcess
{
public:
    struct Options
    {
        std::string folder;                   // the current folder to start in
        std::vector<std::string> environment; // "NAME=value" set on top of the test's own
        std::optional<uid_t> user;            // run as this user (and its group of the same number);
                                              // a child that cannot ends with exit code 125
    };

    ChildProcess(const std::vector<std::string> &arguments, const Options &options)
    {
        // A child that ended makes a write to its input fail, not end the test.
        ::signal(SIGPIPE, SIG_IGN);
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0)
                ::_exit(126);
            for (const std::string &setting : options.environment)
                ::putenv(const_cast<char *>(setting.c_str()));
            if (options.user) {
                const gid_t group = gid_t(*options.user);
                if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 ||
                    ::setuid(*options.user) != 0)
                    ::_exit(125);
            }
            std::vector<char *> argv;
            for (const std::string &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
    }
    ~ChildProcess()
    {
        if (m_input >= 0)
            ::close(m_input);
        kill();
        if (m_output >= 0)
            ::close(m_output);
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }

    void send(const std::string &line)
    {
        const std::string text = line + "\n";
        if (::write(m_input, text.data(), text.size()) != ssize_t(text.size()))
            throw std::runtime_error("the child took no command: " + line);
    }

    // The next line it prints; nothing once it ended, or after a minute without a line.
    std::optional<std::string> readLine()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const auto end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{m_output, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(m_output, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, std::size_t(n));
        }
    }

    // Its lines up to the one equal to `last`, that one left out; the lines so far if it ends
    // first.
    std::vector<std::string> readUntil(const std::string &last)
    {
        std::vector<std::string> lines;
        while (const auto line = readLine()) {
            if (*line == last)
                return lines;
            lines.push_back(*line);
        }
        lines.push_back("(ended without \"" + last + "\")");
        return lines;
    }

    // Its exit status, once it ended; killed at the time limit.
    int wait()
    {
        if (m_pid <= 0)
            return m_status;
        waitForChild(m_pid, m_status);
        m_pid = -1;
        return m_status;
    }

    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_status = 0;
    std::string m_buffer;
};
