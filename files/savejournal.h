// A file rewritten in place keeps a complete copy of its old content in the user's own state
// folder until the rewrite is complete. That is how a file is rewritten whose folder lets no
// file be made beside it (shared folders often let the user write the file only) without ever
// being left cut short: a rewrite that a killed process or a power cut interrupts is undone from
// the copy by the next start, or before the next transaction or save on the same file.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include <string>
#include <sys/stat.h>

class OldContentCopy
{
public:
    // Copies the whole content of the open file `fd`, the file at `target` (its real path), and
    // flushes the copy to disk. Throws EFCreateError with `path`, the name the user knows the
    // file by, when no copy can be kept, and EWriteError when writing it fails.
    OldContentCopy(const std::string &target, int fd, const struct stat &info,
                   const std::string &path);
    OldContentCopy(const OldContentCopy &) = delete;
    OldContentCopy &operator=(const OldContentCopy &) = delete;

    // Writes the old content back over the file; once it is back whole, the copy goes.
    bool restore(int fd);
    // The rewrite is complete and on disk: the copy is no longer needed.
    void drop();

private:
    std::string m_path;
};

// Puts back the old content of an interrupted rewrite of the open file `fd`, the file at
// `target`, if a copy of it is kept; the file must be open for writing and locked. Returns
// whether it put anything back. Locking a file (files/filelock.h) does this.
bool restoreInterruptedRewrite(const std::string &target, int fd, const struct stat &info);

// Puts back every interrupted rewrite whose file is still there; for the start of the program.
void restoreInterruptedRewrites();
