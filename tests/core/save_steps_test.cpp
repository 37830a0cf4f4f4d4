// The order of a save's steps on disk, which no fault table can see: new content is flushed to
// disk before it is put in the target's place, and the folder is flushed after a rename, so that
// a power cut leaves the old file or the new one whole. Watched through the files' I/O seam.

#include "files/basefile.h"
#include "files/iosteps.h"
#include "files/savefile.h"
#include "panes/memorylinelist.h"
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

// Rewritten in place, the file's old content is kept aside, on disk, before the file is touched,
// and the new content is then flushed to disk.
TEST(InPlaceSteps, TheKeptCopyIsOnDiskBeforeTheFileIsTouchedAndTheNewContentAfter)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", "old [x]\r\nsecond [z]\r\n");
    const char *const previousState = std::getenv("XDG_STATE_HOME");
    const std::string previous = previousState != nullptr ? previousState : "";
    ::setenv("XDG_STATE_HOME", folder.file("state").c_str(), 1);
    SaveFaults inPlace;
    inPlace.folderUnwritable = true;
    setSaveFaultsForTesting(inPlace);
    std::vector<SeenStep> steps;
    {
        StepRecorder recorder;
        saveFile(path, std::string("new [y]\r\n"));
        steps = recorder.steps;
    }
    setSaveFaultsForTesting({});
    if (previousState != nullptr)
        ::setenv("XDG_STATE_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(readBytes(path), "new [y]\r\n");

    const auto firstOf = [&](IoStep step, const std::function<bool(const SeenStep &)> &matches) {
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i].step == step && matches(steps[i]))
                return int(i);
        return -1;
    };
    const int keptRenamed =
        firstOf(IoStep::Rename, [](const SeenStep &step) { return !step.other.empty(); });
    ASSERT_GE(keptRenamed, 0) << "no copy was kept aside";
    const std::string copy = steps[std::size_t(keptRenamed)].path;
    const int copySynced =
        firstOf(IoStep::SyncFile, [&](const SeenStep &step) { return step.path == copy; });
    EXPECT_GE(copySynced, 0);
    EXPECT_LT(copySynced, keptRenamed);
    const int firstTouch = firstOf(IoStep::Write, [&](const SeenStep &step) {
        return step.path == fs::canonical(path).string();
    });
    ASSERT_GE(firstTouch, 0);
    const int copyFolderSynced = firstOf(IoStep::SyncFolder, [&](const SeenStep &step) {
        return fs::path(step.path) == fs::path(steps[std::size_t(keptRenamed)].other).parent_path();
    });
    EXPECT_GE(copyFolderSynced, 0) << "the kept copy's name was not flushed";
    EXPECT_LT(copyFolderSynced, firstTouch) << "the file was touched before its copy was safe";
    const int truncated = firstOf(IoStep::Truncate, [&](const SeenStep &step) {
        return step.path == fs::canonical(path).string();
    });
    const int synced = firstOf(IoStep::SyncFile, [&](const SeenStep &step) {
        return step.path == fs::canonical(path).string();
    });
    EXPECT_GE(truncated, firstTouch);
    EXPECT_GT(synced, truncated) << "the new content was not flushed to disk";
}

} // namespace
