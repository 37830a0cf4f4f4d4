// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a file: what the format makes of them must be what the plain model makes of them,
// and a saved text must load back to itself.
#include "files/textformat.h"
#include "fuzz_check.h"
#include "lines/memorylinelist.h"
#include "reference_text.h"
#include "support/formattext.h"
#include "support/panetext.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using fuzzcheck::same;

namespace {

void sameText(std::string_view what, const std::vector<std::string> &lines, bool finalBreak, const PaneText &text)
{
    same({"number of lines", {}, what}, (long long)lines.size(), (long long)text.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        same({"line", (long long)i, what}, lines[i], text.lines[i]);
    same({"final break", {}, what}, finalBreak, text.finalBreak);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char *>(data), size);
    const reference::Pane model(file);
    const std::vector<std::string> lines = model.lines();
    const bool finalBreak = model.hasFinalBreak();

    const PaneText parsed = parseText(file);
    sameText("parseText(file)", lines, finalBreak, parsed);
    const std::string saved = formatText(parsed);
    same({"formatText(parseText(file))"}, model.bytes(), saved);

    // A saved text is already in the form a save writes: loading and saving it again changes
    // nothing.
    const PaneText reparsed = parseText(saved);
    sameText("parseText of the saved text", lines, finalBreak, reparsed);
    same({"formatText of the reloaded saved text"}, saved, formatText(reparsed));

    MemoryLineList list;
    list.load(std::string(file));
    same({"paneBytes(MemoryLineList::load(file))"}, model.bytes(), paneBytes(list));
    same({"MemoryLineList::load(file).count()"}, (long long)lines.size(), list.count());
    sameText("paneText(MemoryLineList::load(file))", lines, finalBreak, paneText(list));

    MemoryLineList reloaded;
    reloaded.load(paneBytes(list));
    same({"MemoryLineList load, save, load: paneBytes"}, paneBytes(list), paneBytes(reloaded));
    same({"MemoryLineList load, save, load: count()"}, list.count(), reloaded.count());

    const MemoryLineList built(parsed);
    same({"paneBytes(MemoryLineList(parseText(file)))"}, model.bytes(), paneBytes(built));
    return 0;
}
