// SPDX-License-Identifier: GPL-3.0-or-later
// The input drives a run of line-list commands on MemoryLineList and on the plain model side by
// side; after every command the whole text, the count and every line must agree.
//
// Layout, through FuzzedDataProvider: a starting file (any bytes, CR, LF and NUL included), then
// commands. Each command picks an operation, then its position and line as it needs them.
#include "fuzz_check.h"
#include "lines/memorylinelist.h"
#include "reference_text.h"
#include "support/panetext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// kMaxValue: FuzzedDataProvider's name for the last one.
enum class Command { Count, Read, Replace, Append, Remove, Load, kMaxValue = Load };

struct Step
{
    Command command;
    int position = 0;
    std::string text; // the line written, or the file loaded
};

// Written out only when a check fails, so the commands that led there can be replayed by hand.
std::string describe(const std::vector<Step> &steps)
{
    std::string out;
    for (const Step &step : steps) {
        const std::string at = std::to_string(step.position);
        switch (step.command) {
        case Command::Count: out += "count"; break;
        case Command::Read: out += "line(" + at + ")"; break;
        case Command::Replace: out += "replace(" + at + ", " + fuzzcheck::shown(step.text) + ")"; break;
        case Command::Append: out += "append(" + fuzzcheck::shown(step.text) + ")"; break;
        case Command::Remove: out += "remove(" + at + ")"; break;
        case Command::Load: out += "load(" + fuzzcheck::shown(step.text) + ")"; break;
        }
        out += "; ";
    }
    return out;
}

class Run
{
public:
    void same(std::string_view what, std::optional<long long> index, std::string_view expected, std::string_view got) const
    {
        if (expected != got)
            fuzzcheck::fail({what, index, describe(m_steps)}, fuzzcheck::shown(expected), fuzzcheck::shown(got));
    }

    void same(std::string_view what, long long expected, long long got) const
    {
        if (expected != got)
            fuzzcheck::fail({what, {}, describe(m_steps)}, std::to_string(expected), std::to_string(got));
    }

    void step(Step step)
    {
        switch (step.command) {
        case Command::Count:
            same("count()", m_model.count(), m_list.count());
            break;
        case Command::Read:
            same("line()", step.position, m_model.line(step.position), m_list.line(step.position));
            break;
        case Command::Replace:
            m_model.replace(step.position, step.text);
            m_list.replace(step.position, step.text);
            break;
        case Command::Append:
            m_model.append(step.text);
            m_list.append(step.text);
            break;
        case Command::Remove:
            m_model.remove(step.position);
            m_list.remove(step.position);
            break;
        case Command::Load:
            // Loading over a list that has been edited must leave nothing of the old text behind.
            m_model.load(step.text);
            m_list.load(step.text);
            break;
        }
        m_steps.push_back(std::move(step));
        sameWhole();
    }

    int count() const { return m_model.count(); }

private:
    void sameWhole() const
    {
        same("paneBytes", {}, m_model.bytes(), paneBytes(m_list));
        const std::vector<std::string> lines = m_model.lines();
        const int count = int(lines.size());
        same("count()", count, m_list.count());
        same("hasFinalBreak()", m_model.hasFinalBreak(), m_list.hasFinalBreak());
        for (int i = 0; i < count; ++i)
            same("line()", i, lines[std::size_t(i)], m_list.line(i));
        // Reads just outside either end give empty lines.
        for (const int i : {-1, count, count + 1})
            same("line()", i, "", m_list.line(i));
    }

    reference::Pane m_model;
    MemoryLineList m_list;
    std::vector<Step> m_steps;
};

// Mostly near the lines that exist, ends and just past them included; now and then any int at
// all, so far-off and negative positions are tried too.
int position(FuzzedDataProvider &input, int count)
{
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0)
        return input.ConsumeIntegral<int>();
    return input.ConsumeIntegralInRange<int>(-2, count + 2);
}

// A line as the panes hold them: any bytes but CR, LF and NUL.
std::string lineText(FuzzedDataProvider &input)
{
    std::string text = input.ConsumeRandomLengthString(80);
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Run run;
    run.step({Command::Load, 0, input.ConsumeRandomLengthString(512)});
    while (input.remaining_bytes() > 0) {
        Step step{input.ConsumeEnum<Command>(), 0, {}};
        switch (step.command) {
        case Command::Count:
            break;
        case Command::Read:
        case Command::Remove:
            step.position = position(input, run.count());
            break;
        case Command::Replace:
            step.position = position(input, run.count());
            step.text = lineText(input);
            break;
        case Command::Append:
            step.text = lineText(input);
            break;
        case Command::Load:
            step.text = input.ConsumeRandomLengthString(128);
            break;
        }
        run.step(std::move(step));
    }
    return 0;
}
