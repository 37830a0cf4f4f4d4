// SPDX-License-Identifier: GPL-3.0-or-later
// How well an import keeps out the same question in another dress and lets other questions in,
// on real questions: the sample's, the import fixtures' (the fuzzers' seeds and a package of long
// questions in the database's export). Each question comes again in every dress another source
// gives it (ё as е, a stressed capital, «» or "", a dash for a hyphen, a space before a comma, a
// word hyphenated over a line break, the final question mark dropped, a word of a long question
// left out, the answer reworded, and all of these at once); at least 95 % of these must be kept
// out, each for its own question. And every question, with a short one differing in one word
// beside each short question, must come in: at least 99 %.

#include "files/basefile.h"
#include "import/importsource.h"
#include "lines/utf8.h"
#include "lines/cp1251.h"
#include "lines/memorylinelist.h"
#include "quiz/foldtext.h"
#include "support/plainlikeness.h"
#include "support/scratchfolder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;

struct Question
{
    std::u16string text;   // before the answer, its trailing space left out
    std::u16string answer; // from "[" on, accepted answers and all
};

std::u16string readable(const Question &question)
{
    return question.text + u" " + question.answer;
}

// Windows-1251 text in UTF-8, for the lines this test says.
std::string utf8(std::string_view bytes)
{
    std::string text;
    for (const char16_t c : Cp1251::decode(bytes))
        Utf8::append(text, c);
    return text;
}

// Every question of the sample and of the import fixtures, each once.
std::vector<Question> realQuestions()
{
    std::vector<fs::path> sources = {fs::path(SAMPLE_FOLDER) / "questions.txt",
                                     fs::path(TESTS_FOLDER) / "fixtures/long-questions.txt"};
    for (const auto &folder : fs::directory_iterator(fs::path(TESTS_FOLDER) / "fuzz/corpus"))
        if (folder.path().filename().string().starts_with("fuzz_import_"))
            for (const auto &seed : fs::directory_iterator(folder.path()))
                sources.push_back(seed.path());
    std::sort(sources.begin(), sources.end());
    std::vector<Question> questions;
    std::set<std::u16string> seen;
    for (const fs::path &source : sources) {
        const ImportedSource read =
            importSource(readBytes(source.string()), SourceFormat::Auto, SourceEncoding::Auto);
        for (const ImportedQuestion &imported : read.questions) {
            const std::u16string line = Cp1251::decode(imported.readable);
            const std::size_t answer = line.find(u'[');
            Question question{line.substr(0, answer), line.substr(answer)};
            while (!question.text.empty() && question.text.back() == u' ')
                question.text.pop_back();
            if (!question.text.empty() && seen.insert(question.text).second)
                questions.push_back(question);
        }
    }
    return questions;
}

std::size_t wordCount(const std::u16string &text)
{
    return plain::question(Cp1251::encode(text)).words.size();
}

// The words of a text as spaces part them, to change one.
std::vector<std::u16string> spaced(const std::u16string &text)
{
    std::vector<std::u16string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(u' ', start), text.size());
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::u16string joined(const std::vector<std::u16string> &words)
{
    std::u16string text;
    for (const std::u16string &word : words)
        text += (text.empty() ? u"" : u" ") + word;
    return text;
}

bool isSmallLetter(char16_t c)
{
    return (c >= u'а' && c <= u'я') || c == u'ё';
}

// The longest word of small letters only, by its place among the spaced words.
std::optional<std::size_t> longestPlainWord(const std::vector<std::u16string> &words,
                                            std::size_t atLeast)
{
    std::optional<std::size_t> longest;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i].size() >= atLeast &&
            std::all_of(words[i].begin(), words[i].end(), isSmallLetter) &&
            (!longest || words[i].size() > words[*longest].size()))
            longest = i;
    return longest;
}

std::optional<std::u16string> replaced(std::u16string text, std::u16string_view from,
                                       std::u16string_view to)
{
    bool any = false;
    for (std::size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        any = true;
    }
    return any ? std::optional(text) : std::nullopt;
}

// A dress another source gives a question; nothing where it does not apply to this one.
struct Dress
{
    const char *name;
    std::function<std::optional<Question>(const Question &)> apply;
};

std::optional<Question>
onText(const Question &question,
       const std::function<std::optional<std::u16string>(std::u16string)> &change)
{
    const std::optional<std::u16string> text = change(question.text);
    if (!text || *text == question.text)
        return std::nullopt;
    return Question{*text, question.answer};
}

const std::vector<Dress> &dresses()
{
    static const std::vector<Dress> all = {
        // First, so that every dress at once leaves out a whole word, not half of one hyphenated.
        {"a_word_of_a_long_question_left_out",
         [](const Question &q) {
             return onText(q, [](std::u16string text) -> std::optional<std::u16string> {
                 // The question stays long without it.
                 if (wordCount(text) < 13)
                     return std::nullopt;
                 std::vector<std::u16string> words = spaced(text);
                 std::size_t at = words.size() / 2;
                 while (at < words.size() && wordCount(words[at]) != 1)
                     ++at;
                 if (at == words.size())
                     return std::nullopt;
                 words.erase(words.begin() + std::ptrdiff_t(at));
                 return joined(words);
             });
         }},
        {"yo_as_ye",
         [](const Question &q) {
             return onText(q, [](std::u16string text) -> std::optional<std::u16string> {
                 std::replace(text.begin(), text.end(), u'ё', u'е');
                 std::replace(text.begin(), text.end(), u'Ё', u'Е');
                 return text;
             });
         }},
        {"stressed_capital",
         [](const Question &q) {
             return onText(q, [](std::u16string text) -> std::optional<std::u16string> {
                 std::vector<std::u16string> words = spaced(text);
                 const std::optional<std::size_t> word = longestPlainWord(words, 4);
                 if (!word)
                     return std::nullopt;
                 const std::size_t vowel = words[*word].find_first_of(u"аеиоуыэюя", 1);
                 if (vowel == std::u16string::npos)
                     return std::nullopt;
                 words[*word][vowel] = char16_t(words[*word][vowel] - 0x20);
                 return joined(words);
             });
         }},
        {"quotes",
         [](const Question &q) {
             return onText(q, [](std::u16string text) -> std::optional<std::u16string> {
                 if (text.find(u'«') != std::u16string::npos) {
                     std::replace(text.begin(), text.end(), u'«', u'"');
                     std::replace(text.begin(), text.end(), u'»', u'"');
                     return text;
                 }
                 bool opening = true;
                 for (char16_t &c : text)
                     if (c == u'"') {
                         c = opening ? u'«' : u'»';
                         opening = !opening;
                     }
                 return text;
             });
         }},
        {"dashes",
         [](const Question &q) {
             return onText(q, [](std::u16string text) -> std::optional<std::u16string> {
                 if (text.find(u'—') != std::u16string::npos)
                     return replaced(text, u"—", u"-");
                 return replaced(text, u"-", u"—");
             });
         }},
        {"space_before_comma",
         [](const Question &q) {
             return onText(q, [](std::u16string text) { return replaced(text, u",", u" ,"); });
         }},
        {"hyphenated_over_a_line_break",
         [](const Question &q) {
             return onText(q, [](std::u16string text) -> std::optional<std::u16string> {
                 std::vector<std::u16string> words = spaced(text);
                 const std::optional<std::size_t> word = longestPlainWord(words, 6);
                 if (!word)
                     return std::nullopt;
                 words[*word].insert(words[*word].size() / 2, u"- ");
                 return joined(words);
             });
         }},
        {"question_mark_dropped",
         [](const Question &q) {
             return onText(q, [](std::u16string text) -> std::optional<std::u16string> {
                 if (!text.ends_with(u'?'))
                     return std::nullopt;
                 text.pop_back();
                 return text;
             });
         }},
        {"answer_reworded",
         [](const Question &q) -> std::optional<Question> {
             return Question{q.text, u"[ответ: " + q.answer.substr(1)};
         }},
    };
    return all;
}

// Every dress that applies, one over another.
std::optional<Question> inEveryDress(Question question)
{
    int applied = 0;
    for (const Dress &dress : dresses())
        if (const std::optional<Question> dressed = dress.apply(question)) {
            question = *dressed;
            ++applied;
        }
    return applied > 1 ? std::optional(question) : std::nullopt;
}

// A short question with its longest word changed for another question's: another question.
std::optional<Question> oneWordChanged(const Question &question, const Question &other)
{
    if (wordCount(question.text) >= 12)
        return std::nullopt;
    std::vector<std::u16string> words = spaced(question.text);
    const std::vector<std::u16string> otherWords = spaced(other.text);
    const std::optional<std::size_t> word = longestPlainWord(words, 4);
    const std::optional<std::size_t> otherWord = longestPlainWord(otherWords, 4);
    if (!word || !otherWord || words[*word] == otherWords[*otherWord])
        return std::nullopt;
    words[*word] = otherWords[*otherWord];
    return Question{joined(words), question.answer};
}

std::string stored(const Question &question)
{
    return storedForm(Cp1251::encode(readable(question)));
}

double percent(std::size_t part, std::size_t whole)
{
    return whole == 0 ? 0 : 100.0 * double(part) / double(whole);
}

TEST(LikenessQuality, KeepsOutTheSameQuestionsInAnotherDressAndLetsOthersIn)
{
    const std::vector<Question> originals = realQuestions();
    ASSERT_GT(originals.size(), 650u);

    // Distinct questions into an empty base: every original, and beside each short one a short
    // question differing from it in one word.
    std::vector<Question> distinct = originals;
    std::size_t shortPairs = 0;
    for (std::size_t i = 0; i < originals.size(); ++i)
        if (const auto other =
                oneWordChanged(originals[i], originals[(i + 7) % originals.size()])) {
            distinct.push_back(*other);
            ++shortPairs;
        }
    std::set<std::string> distinctLines;
    std::vector<Line> distinctStored;
    for (const Question &question : distinct)
        if (distinctLines.insert(stored(question)).second)
            distinctStored.push_back(stored(question));
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", "");
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    std::vector<BaseFile::AlikeTwin> twins;
    const std::vector<BaseFile::Addition> additions =
        base.addQuestions(distinctStored, {}, BaseFile::Alike::KeptOut, &twins);
    const std::size_t added = std::size_t(BaseFile::countAdditions(additions).added);
    // What the figures below miss, said by name.
    for (const BaseFile::AlikeTwin &twin : twins)
        std::printf("kept out as alike: %s ~ %s\n",
                    utf8(readableForm(distinctStored[twin.question])).c_str(),
                    utf8(readableForm(twin.twin)).c_str());

    // A third of the originals are asked: their copies in any dress are asked before.
    std::set<std::string> asked;
    for (std::size_t i = 0; i < originals.size(); i += 3)
        asked.insert(stored(originals[i]));
    base.change([&](LineList &list) {
        for (int i = list.count() - 1; i >= 0; --i)
            if (asked.count(list.line(i)) > 0)
                list.remove(i);
    });

    // Each copy alone against the base, so that copies never keep out one another: kept out
    // only where its twin is its own question.
    struct Tally
    {
        std::size_t copies = 0;
        std::size_t keptOut = 0;
    };
    std::map<std::string, Tally> byDress;
    const auto judge = [&](const std::string &dress, const Question &original,
                           const Question &copy) {
        Tally &tally = byDress[dress];
        ++tally.copies;
        std::vector<BaseFile::AlikeTwin> found;
        base.additionsOf({stored(copy)}, BaseFile::Alike::KeptOut, &found);
        if (found.size() == 1 && found[0].twin == stored(original) &&
            found[0].addition == (asked.count(stored(original)) ? BaseFile::Addition::Asked
                                                                : BaseFile::Addition::InBase))
            ++tally.keptOut;
        else
            std::printf("%s: let in: %s\n", dress.c_str(),
                        utf8(Cp1251::encode(readable(copy))).c_str());
    };
    for (const Question &original : originals) {
        for (const Dress &dress : dresses())
            if (const std::optional<Question> copy = dress.apply(original))
                judge(dress.name, original, *copy);
        if (const std::optional<Question> copy = inEveryDress(original))
            judge("every_dress_at_once", original, *copy);
    }

    Tally copies;
    std::printf(
        "Alike questions: %zu real questions, %zu of them long (12 words or more)\n",
        originals.size(),
        std::size_t(std::count_if(originals.begin(), originals.end(),
                                  [](const Question &q) { return wordCount(q.text) >= 12; })));
    for (const auto &[dress, tally] : byDress) {
        std::printf("  %-36s %5zu copies, %5zu kept out (%.1f %%)\n", dress.c_str(), tally.copies,
                    tally.keptOut, percent(tally.keptOut, tally.copies));
        copies.copies += tally.copies;
        copies.keptOut += tally.keptOut;
    }
    std::printf("  copies in all: %zu, kept out %zu (%.2f %%)\n", copies.copies, copies.keptOut,
                percent(copies.keptOut, copies.copies));
    std::printf("  distinct questions: %zu (%zu short ones differing in one word), added %zu "
                "(%.2f %%)\n",
                distinctStored.size(), shortPairs, added, percent(added, distinctStored.size()));

    EXPECT_GE(percent(copies.keptOut, copies.copies), 95.0);
    EXPECT_GE(percent(added, distinctStored.size()), 99.0);
    // Every dress is tried on enough questions to count.
    for (const Dress &dress : dresses())
        EXPECT_GE(byDress[dress.name].copies, 20u) << dress.name;
}

} // namespace
