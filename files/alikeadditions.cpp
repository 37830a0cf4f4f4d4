// SPDX-License-Identifier: GPL-3.0-or-later
// The import's guard against the same question in another dress: BaseFile::additionsOf judges
// equal questions itself, and hands what it would still add here.
#include "files/basefile.h"
#include "files/historyindex.h"
#include "likeness/importlikeness.h"
#include "lines/failures.h"
#include "lines/memorylinelist.h"

#include <optional>
#include <unordered_map>

namespace {

// When each of `lines` was last drawn, as far as the history tells: it is read again only for
// the few questions an import found alike to asked ones.
std::unordered_map<std::string_view, std::string>
lastDrawn(const std::string &historyPath, const std::vector<std::string_view> &lines)
{
    // Every line starts with an empty time, so a caller's lookup by any of `lines` always finds an
    // entry, even when the history holds no draw of it.
    std::unordered_map<std::string_view, std::string> times;
    for (const std::string_view line : lines)
        times.emplace(line, std::string());
    HistoryIndex history;
    try {
        history = HistoryIndex::read(historyPath);
    } catch (const Exception &) {
        return times; // the twins stay, without their dates
    }
    std::size_t missing = times.size();
    // Walks the events from the newest back, so the first draw met for a question is its latest;
    // it stops once every question has a time, e.g. with 10 events it starts at 9.
    for (std::size_t event = history.size(); event-- > 0 && missing > 0;) {
        if (history.kind(event) != HistoryKind::Draw)
            continue;
        for (const std::string_view question : history.questions(event)) {
            const auto found = times.find(question);
            // An entry already filled is left alone, which keeps the latest draw's time rather
            // than an older one.
            if (found != times.end() && found->second.empty()) {
                found->second = std::string(history.time(event));
                --missing;
            }
        }
    }
    return times;
}

} // namespace

void BaseFile::keepOutAlike(const std::vector<Line> &questions, std::vector<Addition> &additions,
                            std::vector<AlikeTwin> *twins, const std::stop_token &stop,
                            ImportLikeness *given) const
{
    // Only questions still Added and not empty are judged; those already Asked, Repeated or InBase
    // keep their outcome.
    std::vector<bool> judged(questions.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        judged[i] = additions[i] == Addition::Added && !questions[i].empty();
        any = any || judged[i];
    }
    if (!any)
        return;
    // A likeness passed in by the caller is used as it stands; otherwise one is built here over
    // the judged questions.
    std::optional<ImportLikeness> made;
    if (given == nullptr)
        made.emplace(questions, judged, stop);
    ImportLikeness &likeness = given != nullptr ? *given : *made;
    std::vector<std::string_view> lines;
    lines.reserve(std::size_t(m_lines.count()));
    m_lines.forEachLine([&](std::string_view line) { lines.push_back(line); });
    // The base's lines are fed first and the asked ones second, all as views that the index must
    // be done with before `lines` is freed by the swap.
    likeness.lookAtBase(lines);
    lines.clear();
    m_asked.forEachAsked([&](std::string_view line) { lines.push_back(line); });
    likeness.lookAtAsked(lines);
    likeness.letGoOfIndex();
    std::vector<std::string_view>().swap(lines);

    std::vector<AlikeTwin> found;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (!judged[i])
            continue;
        ImportLikeness::Twin twin = likeness.twinOf(i);
        switch (twin.where) {
        case ImportLikeness::Where::Nowhere:
            // No twin: the question stays Added and is not listed.
            continue;
        case ImportLikeness::Where::Base:
            additions[i] = Addition::InBase;
            break;
        case ImportLikeness::Where::Asked:
            additions[i] = Addition::Asked;
            break;
        case ImportLikeness::Where::Import:
            additions[i] = Addition::Repeated;
            // A twin within the import names the earlier question's own text.
            twin.line = questions[twin.earlier];
            break;
        }
        found.push_back({i, additions[i], std::move(twin.line), twin.earlier, {}});
    }
    // Without a list, only `additions` changes.
    if (twins == nullptr)
        return;
    std::vector<std::string_view> asked;
    for (const AlikeTwin &twin : found)
        if (twin.addition == Addition::Asked)
            asked.push_back(twin.twin);
    // Dates are looked up only when a history is kept and some twin was asked; otherwise askedOn
    // stays empty.
    if (!asked.empty() && m_historyProblem.empty()) {
        const auto times = lastDrawn(m_history.path(), asked);
        for (AlikeTwin &twin : found)
            if (twin.addition == Addition::Asked)
                twin.askedOn = times.at(twin.twin);
    }
    *twins = std::move(found);
}
