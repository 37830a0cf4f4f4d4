// SPDX-License-Identifier: GPL-3.0-or-later
// Any pane, its lines split from the input as a file's are: the fast sorts must leave exactly
// the text the plain selection sorts leave, having made the very same exchanges on the way.
#include "fuzz_check.h"
#include "lines/memorylinelist.h"
#include "quiz/sorting.h"
#include "support/panetext.h"
#include "support/plainsort.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using fuzzcheck::same;

namespace {

// A MemoryLineList that notes every line written into it, so the two sorts' exchanges can be
// compared one by one and not only by where they end up.
class RecordingList final : public LineList
{
public:
    struct Write
    {
        int position;
        Line text;
    };

    explicit RecordingList(std::string_view file) { m_list.load(std::string(file)); }

    int count() const override { return m_list.count(); }
    Line line(int i) const override { return m_list.line(i); }
    void replace(int i, const Line &text) override
    {
        m_writes.push_back({i, text});
        m_list.replace(i, text);
    }
    void append(const Line &text) override
    {
        m_writes.push_back({-1, text});
        m_list.append(text);
    }
    void remove(int i) override
    {
        m_writes.push_back({i, "(removed)"});
        m_list.remove(i);
    }
    bool hasFinalBreak() const override { return m_list.hasFinalBreak(); }
    void writeText(const TextWriter &write) const override { m_list.writeText(write); }
    void load(std::string bytes) override { m_list.load(std::move(bytes)); }

    const std::vector<Write> &writes() const { return m_writes; }

private:
    MemoryLineList m_list;
    std::vector<Write> m_writes;
};

void sameSorting(std::string_view sort, const RecordingList &plain, const RecordingList &fast)
{
    const std::size_t both = std::min(plain.writes().size(), fast.writes().size());
    for (std::size_t k = 0; k < both; ++k) {
        const auto &p = plain.writes()[k];
        const auto &f = fast.writes()[k];
        same({"position written by write", (long long)k, sort}, p.position, f.position);
        same({"line written by write", (long long)k, sort}, p.text, f.text);
    }
    same({"number of writes", {}, sort}, (long long)plain.writes().size(), (long long)fast.writes().size());
    same({"paneBytes", {}, sort}, paneBytes(plain), paneBytes(fast));
    same({"count()", {}, sort}, plain.count(), fast.count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char *>(data), size);

    RecordingList plainUp(file), fastUp(file);
    plainSortAscending(plainUp);
    sortByAnswerLengthAscending(fastUp);
    sameSorting("sorting ascending", plainUp, fastUp);

    RecordingList plainDown(file), fastDown(file);
    plainSortDescending(plainDown);
    sortByAnswerLengthDescending(fastDown);
    sameSorting("sorting descending", plainDown, fastDown);
    return 0;
}
