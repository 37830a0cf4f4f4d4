// SPDX-License-Identifier: GPL-3.0-or-later
// The order of a save's steps on disk, which no fault table can see: new content is flushed to
// disk before it is put in the target's place, and the folder is flushed after a rename, so that
// a power cut leaves the old file or the new one whole. Watched through the files' I/O seam.

#include "files/basefile.h"
#include "files/iosteps.h"
#include "files/savefile.h"
#include "lines/memorylinelist.h"
#include "support/scratchfolder.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A step as the test sees it: the file or folder it worked on by name.
struct SeenStep
{
    IoStep step;
    std::string path;  // an open file's path, or the name the step was given
    std::string other; // a rename's target
};

std::string pathOfDescriptor(int fd)
{
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return error ? std::string() : path.string();
}

// Records every step while it lives.
class StepRecorder
{
public:
    StepRecorder()
    {
        setIoObserverForTesting([this](const IoCall &call) {
            const std::string path = call.fd >= 0 ? pathOfDescriptor(call.fd)
                                                  : fs::absolute(fs::path(call.path)).string();
            steps.push_back({call.step, path, std::string(call.other)});
            return true;
        });
    }
    ~StepRecorder() { setIoObserverForTesting({}); }

    // Where the first step of this kind that `matches` stands; -1 when there is none.
    int find(IoStep step, const std::function<bool(const SeenStep &)> &matches, int from = 0) const
    {
        for (int i = from; i < int(steps.size()); ++i)
            if (steps[std::size_t(i)].step == step && matches(steps[std::size_t(i)]))
                return i;
        return -1;
    }

    std::vector<SeenStep> steps;
};

struct ReplaceCase
{
    const char *name;
    bool targetExists;
    // Saves `bytes` at `path` by one of the paths that put a temporary file in place.
    std::function<void(const std::string &path, const std::string &bytes)> save;
};

const ReplaceCase replaceCases[] = {
    {"a_new_file_saved", false,
     [](const std::string &path, const std::string &bytes) { saveFile(path, bytes); }},
    {"an_existing_file_saved", true,
     [](const std::string &path, const std::string &bytes) { saveFile(path, bytes); }},
    {"a_file_made_only_where_none_is", false,
     [](const std::string &path, const std::string &bytes) {
         ASSERT_TRUE(createFileIfAbsent(path, [&](const TextWriter &write) { write(bytes); }));
     }},
    {"a_base_changed_by_a_transaction", true,
     [](const std::string &path, const std::string &bytes) {
         MemoryLineList lines;
         BaseFile base(lines);
         base.load(path);
         base.change([&](LineList &list) {
             list.remove(0);
             list.append(bytes.substr(0, bytes.find('\r')));
         });
     }},
};

class ReplaceSteps : public testing::TestWithParam<ReplaceCase>
{
};

TEST_P(ReplaceSteps, NewContentIsOnDiskBeforeTheRenameAndTheRenameAfterIt)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    if (GetParam().targetExists)
        folder.write("quorbase.txt", "old [x]\r\n");
    const std::string bytes = "new [y]\r\n";
    std::vector<SeenStep> steps;
    {
        StepRecorder recorder;
        GetParam().save(path, bytes);
        steps = recorder.steps;

        const int rename =
            recorder.find(IoStep::Rename, [&](const SeenStep &step) { return step.other == path; });
        const int link =
            recorder.find(IoStep::Link, [&](const SeenStep &step) { return step.other == path; });
        const int renamed = rename >= 0 ? rename : link;
        ASSERT_GE(renamed, 0) << "nothing was put in the target's place";
        const std::string temporary = recorder.steps[std::size_t(renamed)].path;
        const int synced = recorder.find(
            IoStep::SyncFile, [&](const SeenStep &step) { return step.path == temporary; });
        EXPECT_GE(synced, 0) << "the new content was never flushed to disk";
        EXPECT_LT(synced, renamed) << "the new content was flushed only after the rename";
        const int lastWrite = [&] {
            int last = -1;
            for (int i = 0; i < renamed; ++i)
                if (recorder.steps[std::size_t(i)].step == IoStep::Write &&
                    recorder.steps[std::size_t(i)].path == temporary)
                    last = i;
            return last;
        }();
        EXPECT_LT(lastWrite, synced) << "written after its flush";
        EXPECT_GE(
            recorder.find(
                IoStep::SyncFolder,
                [&](const SeenStep &step) { return fs::equivalent(step.path, folder.path()); },
                renamed),
            0)
            << "the folder was not flushed after the rename";
    }
    EXPECT_EQ(readBytes(path).substr(readBytes(path).size() - bytes.size()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Paths, ReplaceSteps, testing::ValuesIn(replaceCases),
                         [](const testing::TestParamInfo<ReplaceCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
