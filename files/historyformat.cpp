// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/historyformat.h"

#include "lines/checksum.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

// Writes and reads the text form of history events in two formats, told apart by the file's header
// line. An event is a head line of tab-separated fields starting "event\t", then one line per
// question (ending in '|' in format 2), then an end line holding a 16-digit lower-case hex
// checksum of every byte before it: FNV-1a in format 1, XXH3 in format 2. readHistoryEvent checks
// one event at an offset and sorts what it finds into a whole event, a tail cut short (Torn) or
// Damaged bytes, which nextWholeHistoryEvent skips. historyEventOf and historyQuestionAt then
// slice fields out of the view it filled, and in format 2 trailing spaces, tabs and CRs an editor
// added are tolerated by checksumming the lines rebuilt without them.
constexpr std::string_view headerV1 = "quizgen history 1\n";
constexpr std::string_view headerV2 = "quizgen history 2\n";
constexpr std::string_view headerStem = "quizgen history ";
constexpr std::string_view eventMark = "event\t";
constexpr std::string_view endMark = "end\t";
constexpr std::string_view noReturn = "-";
constexpr char questionEnd = '|';
constexpr std::size_t checksumDigits = 16;

std::uint64_t checksumOf(std::string_view bytes, HistoryFormat format)
{
    return format == HistoryFormat::V1 ? fnv1a64(bytes) : XXH3_64bits(bytes.data(), bytes.size());
}

void appendHex(std::string &text, std::uint64_t value)
{
    char digits[checksumDigits + 1];
    // "%016llx" pads to exactly 16 lower-case digits (255 gives 00000000000000ff); snprintf's
    // terminator lands in the 17th byte, which append leaves out.
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    text.append(digits, checksumDigits);
}

std::optional<std::uint64_t> hexValue(std::string_view digits)
{
    // Exactly as many digits as appendHex writes; a shorter run, such as an end line cut short, is
    // no checksum.
    if (digits.size() != checksumDigits)
        return std::nullopt;
    std::uint64_t value = 0;
    // from_chars must use the whole view, so "12g4…" fails; it would also accept upper case, hence
    // the loop below.
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    for (const char c : digits)
        if (c >= 'A' && c <= 'F')
            return std::nullopt; // written in lower case only
    return value;
}

// Where the line starting at `at` ends (its break), or npos where no break ends it.
std::size_t lineEnd(std::string_view bytes, std::size_t at)
{
    // A start at or past the end reports npos, just like a last line without a break, so callers
    // treat both as unfinished.
    if (at >= bytes.size())
        return std::string_view::npos;
    const void *found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
    return found ? std::size_t(static_cast<const char *>(found) - bytes.data())
                 : std::string_view::npos;
}

bool isTrimmable(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// A line as the writer wrote it, before an editor added a CR or spaces at its end.
std::string_view cleaned(std::string_view line)
{
    while (!line.empty() && isTrimmable(line.back()))
        line.remove_suffix(1);
    return line;
}

bool isEndLine(std::string_view line)
{
    line = cleaned(line);
    return line.starts_with(endMark) && hexValue(line.substr(endMark.size())).has_value();
}

// Splits the first line's fields; false where there are not exactly `wanted`.
bool splitFields(std::string_view line, std::string_view *fields, std::size_t wanted)
{
    // Takes the text up to each of the first wanted-1 tabs; the remainder is the last field and
    // may hold no tab. "a\tb\tc" with 3 wanted gives a, b, c; with 2 wanted it fails at the second
    // tab.
    for (std::size_t i = 0; i + 1 < wanted; ++i) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return false;
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    if (line.find('\t') != std::string_view::npos)
        return false;
    fields[wanted - 1] = line;
    return true;
}

// The rest from `at` on is no whole event: a kill cut the last one short where no whole end
// line follows; anything else is damage.
HistoryRead::Kind classifyRest(std::string_view bytes, std::size_t at)
{
    // Only lines ending in a break are looked at, so an end line a kill cut off before its break
    // still leaves the rest Torn.
    for (std::size_t end = lineEnd(bytes, at); end != std::string_view::npos;
         at = end + 1, end = lineEnd(bytes, at)) {
        if (isEndLine(bytes.substr(at, end - at)))
            return HistoryRead::Damaged;
    }
    return HistoryRead::Torn;
}

} // namespace

const char *historyKindName(HistoryKind kind)
{
    switch (kind) {
    case HistoryKind::Draw:
        return "draw";
    case HistoryKind::Return:
        return "return";
    case HistoryKind::Import:
        return "import";
    }
    // Reached only for a value outside the three kinds.
    return "draw";
}

std::optional<HistoryKind> historyKindNamed(std::string_view name)
{
    // Names match exactly as historyKindName writes them: case matters and nothing is trimmed.
    for (const HistoryKind kind : {HistoryKind::Draw, HistoryKind::Return, HistoryKind::Import})
        if (name == historyKindName(kind))
            return kind;
    return std::nullopt;
}

std::string_view historyHeader(HistoryFormat format)
{
    return format == HistoryFormat::V1 ? headerV1 : headerV2;
}

HistoryHeaderLook lookAtHistoryHeader(std::string_view firstBytes)
{
    HistoryHeaderLook look;
    const std::size_t end = firstBytes.find('\n');
    if (end == std::string_view::npos) {
        // A header a killed writer of old cut short: nothing recorded yet.
        const bool prefix = firstBytes.size() < headerV1.size() &&
                            (headerV1.starts_with(firstBytes) || headerV2.starts_with(firstBytes));
        look.kind = prefix ? HistoryHeaderLook::Unfinished : HistoryHeaderLook::NoHistory;
        return look;
    }
    // Compared without its break and trailing blanks, but length counts the raw line: "quizgen
    // history 2\r\n" gives format 2 with length 19.
    const std::string_view line = cleaned(firstBytes.substr(0, end));
    for (const HistoryFormat format : {HistoryFormat::V1, HistoryFormat::V2}) {
        if (line == historyHeader(format).substr(0, historyHeader(format).size() - 1)) {
            look.kind = HistoryHeaderLook::History;
            look.format = format;
            look.length = end + 1;
            return look;
        }
    }
    // A later version's history, or none: neither is read, nor ever written over.
    look.kind = HistoryHeaderLook::NoHistory;
    return look;
}

std::string newHistoryEventId()
{
    // One generator per thread, seeded once on first use from the device, the steady clock's two
    // halves and the process id.
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::seed_seq seed{device(), device(), std::uint32_t(now), std::uint32_t(now >> 32),
                           std::uint32_t(::getpid())};
        return std::mt19937_64(seed);
    }();
    std::string id;
    appendHex(id, generator());
    return id;
}

std::string historyFieldText(std::string text)
{
    // Tabs and line breaks would split the field or the line it is written in; an empty field
    // becomes "?".
    for (char &c : text)
        if (c == '\t' || c == '\n' || c == '\r' || c == '\0')
            c = ' ';
    return text.empty() ? std::string("?") : text;
}

std::string historyEventIdOf(const HistoryEvent &event)
{
    if (!event.id.empty())
        return historyFieldText(event.id);
    // Events made without an id (by tests, by a copy) get one from what they hold, so that the
    // same event is written alike.
    std::uint64_t hash = XXH3_64bits(event.time.data(), event.time.size());
    for (const Line &question : event.questions)
        hash = XXH3_64bits_withSeed(question.data(), question.size(), hash);
    std::string id;
    appendHex(id, hash);
    return id;
}

std::string formatHistoryEvent(const HistoryEvent &event, HistoryFormat format)
{
    const std::string count = std::to_string(event.questions.size());
    const char *const kind = historyKindName(event.kind);
    // Room for the marks, id, kind, count, returns and checksum, plus each question with its '|'
    // and break.
    std::size_t size = 128 + event.time.size() + event.user.size() + event.host.size();
    for (const Line &question : event.questions)
        size += question.size() + 2;
    std::string text;
    text.reserve(size);
    text += eventMark;
    if (format == HistoryFormat::V2) {
        text += historyEventIdOf(event);
        text += '\t';
    }
    text += historyFieldText(event.time);
    text += '\t';
    text += kind;
    text += '\t';
    text += count;
    text += '\t';
    text += historyFieldText(event.user);
    text += '\t';
    text += historyFieldText(event.host);
    if (format == HistoryFormat::V2) {
        text += '\t';
        text += event.returns.empty() ? std::string(noReturn) : historyFieldText(event.returns);
    }
    text += '\n';
    for (const Line &question : event.questions) {
        text += question;
        if (format == HistoryFormat::V2)
            text += questionEnd;
        text += '\n';
    }
    // Covers the head and question lines with their breaks, not the end line itself.
    const std::uint64_t checksum = checksumOf(text, format);
    text += endMark;
    appendHex(text, checksum);
    text += '\n';
    return text;
}

std::string_view historyQuestionAt(std::string_view bytes, std::size_t &at, HistoryFormat format)
{
    // Moves `at` past the line's break, so repeated calls walk the questions in order.
    const std::size_t end = lineEnd(bytes, at);
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    if (format == HistoryFormat::V2) {
        // Trimming comes before the '|' is dropped, so blanks inside the question survive: "ab
        // |\r" gives "ab ".
        line = cleaned(line);
        line.remove_suffix(1); // the end mark, which the reader found there
    }
    return line;
}

HistoryRead readHistoryEvent(std::string_view bytes, std::size_t at, HistoryFormat format)
{
    HistoryRead read;
    // Nothing left at `at`: the read goes back as constructed, with no event in it.
    if (at >= bytes.size())
        return read;
    // Any failure below judges the rest from this event's start, whatever was read of it.
    const auto broken = [&] {
        read.kind = classifyRest(bytes, at);
        return read;
    };
    HistoryEventView &event = read.event;
    event.offset = at;
    const std::size_t headEnd = lineEnd(bytes, at);
    if (headEnd == std::string_view::npos)
        return broken();
    const std::string_view rawHead = bytes.substr(at, headEnd - at);
    const std::string_view head = cleaned(rawHead);
    // Set where trimming removed any byte, here or in a question line below.
    bool reflowed = head.size() != rawHead.size();
    if (!head.starts_with(eventMark))
        return broken();
    std::string_view fields[8];
    const bool v2 = format == HistoryFormat::V2;
    // Format 2 heads hold seven fields (id, time, kind, count, user, host, returns); format 1
    // heads hold five.
    if (!splitFields(head.substr(eventMark.size()), fields, v2 ? 7 : 5))
        return broken();
    const std::string_view *field = fields;
    if (v2)
        event.id = *field++;
    event.time = field[0];
    const std::optional<HistoryKind> kind = historyKindNamed(field[1]);
    const std::string_view count = field[2];
    const auto [countEnd, error] =
        std::from_chars(count.data(), count.data() + count.size(), event.count);
    // The count must be all digits, with no sign or blank, and the kind one of the three names.
    if (!kind || error != std::errc() || countEnd != count.data() + count.size() || count.empty())
        return broken();
    event.kind = *kind;
    event.user = field[3];
    event.host = field[4];
    if (v2 && field[5] != noReturn)
        event.returns = field[5];

    event.questionsAt = headEnd + 1;
    std::size_t next = event.questionsAt;
    for (std::uint32_t i = 0; i < event.count; ++i) {
        const std::size_t end = lineEnd(bytes, next);
        if (end == std::string_view::npos)
            return broken();
        if (v2) {
            const std::string_view raw = bytes.substr(next, end - next);
            const std::string_view line = cleaned(raw);
            // A line holding only '|' passes: an empty question.
            if (line.empty() || line.back() != questionEnd)
                return broken();
            reflowed = reflowed || line.size() != raw.size();
        }
        next = end + 1;
    }
    // The checksummed bytes end here, before the end line.
    const std::size_t checked = next;
    const std::size_t lastEnd = lineEnd(bytes, next);
    if (lastEnd == std::string_view::npos)
        return broken();
    const std::string_view rawLast = bytes.substr(next, lastEnd - next);
    const std::string_view last = cleaned(rawLast);
    if (!last.starts_with(endMark))
        return broken();
    const std::optional<std::uint64_t> recorded = hexValue(last.substr(endMark.size()));
    if (!recorded)
        return broken();
    // Format 1 has no room for an editor's changes: its bytes are checked as they stand.
    if (!v2)
        reflowed = false;
    std::uint64_t checksum = 0;
    // Untrimmed bytes are checked as they lie; otherwise the text is rebuilt as formatHistoryEvent
    // writes it, from the cleaned head and each question with its '|' and break.
    if (!reflowed) {
        checksum = checksumOf(bytes.substr(at, checked - at), format);
    } else {
        std::string canonical(head);
        canonical += '\n';
        for (std::size_t line = event.questionsAt; line < checked;) {
            canonical += historyQuestionAt(bytes, line, format);
            canonical += questionEnd;
            canonical += '\n';
        }
        checksum = checksumOf(canonical, format);
    }
    // A wrong checksum counts like any other failure: Torn or Damaged by what follows.
    if (checksum != *recorded)
        return broken();
    event.reflowed = reflowed;
    // The length includes the end line, its break and any trimmed bytes, so at + length is where
    // the next event starts.
    event.length = lastEnd + 1 - at;
    read.kind = HistoryRead::Event;
    return read;
}

std::vector<std::string_view> historyQuestions(std::string_view bytes,
                                               const HistoryEventView &event,
                                               HistoryFormat format)
{
    // The views point into `bytes` and are valid only while those bytes live.
    std::vector<std::string_view> questions;
    questions.reserve(event.count);
    std::size_t at = event.questionsAt;
    for (std::uint32_t i = 0; i < event.count; ++i)
        questions.push_back(historyQuestionAt(bytes, at, format));
    return questions;
}

HistoryEvent historyEventOf(std::string_view bytes, const HistoryEventView &view,
                            HistoryFormat format)
{
    // Copies into owning strings, so the event outlives the bytes it was read from.
    HistoryEvent event{std::string(view.time), std::string(view.user), std::string(view.host),
                       view.kind, {}, std::string(view.id), std::string(view.returns)};
    event.questions.reserve(view.count);
    std::size_t at = view.questionsAt;
    for (std::uint32_t i = 0; i < view.count; ++i)
        event.questions.emplace_back(historyQuestionAt(bytes, at, format));
    return event;
}

std::size_t nextWholeHistoryEvent(std::string_view bytes, std::size_t at, HistoryFormat format)
{
    // Damage is skipped line by line: the first event line after it that starts a whole event
    // is where reading goes on.
    for (std::size_t end = lineEnd(bytes, at); end != std::string_view::npos; end = lineEnd(bytes, at)) {
        // The search starts on the line after `at`, so the damaged line itself is never read
        // again; with no whole event after it, the end of the bytes is returned.
        at = end + 1;
        if (bytes.substr(at).starts_with(eventMark) &&
            readHistoryEvent(bytes, at, format).kind == HistoryRead::Event)
            return at;
    }
    return bytes.size();
}

std::size_t lineNumberAt(std::string_view bytes, std::size_t offset)
{
    // Counted from 1; an offset past the end counts every break. "a\nb" at offset 2 gives 2.
    std::size_t line = 1;
    for (std::size_t at = 0; at < offset && at < bytes.size(); ++at)
        line += bytes[at] == '\n';
    return line;
}
