// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder for one test, removed afterwards; optionally the current directory meanwhile.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string &name = "quizgen test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + " XXXXXX")).string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder()
    {
        if (!m_previous.empty())
            std::filesystem::current_path(m_previous);
        std::error_code ignored;
        // Files a test made read-only must not keep the folder from going.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    void enter()
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }

    std::filesystem::path path() const { return m_path; }
    std::string file(const std::string &name) const { return (m_path / name).string(); }

    void write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out << bytes;
    }

    // The names in the folder, sorted, so a test sees any temporary file left behind.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto &entry : std::filesystem::directory_iterator(m_path))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

// The file's bytes, read in large chunks: tests read bases of tens of megabytes.
inline std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.append(chunk, std::size_t(in.gcount()));
    return bytes;
}

inline bool fileExists(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}
