// SPDX-License-Identifier: GPL-3.0-or-later
// When two questions are the same question (likeness/foldedquestion.h): one table of pairs that
// must and must not match, asked of the rule and of the index; and the index against the plain
// rule over every pair of many random texts, the near ones made on purpose.

#include "likeness/foldedquestion.h"
#include "likeness/importlikeness.h"
#include "likeness/likenessindex.h"
#include "lines/cp1251.h"
#include "lines/stopping.h"
#include "quiz/foldtext.h"
#include "support/plainlikeness.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct PairRow
{
    const char *name;
    std::u16string first;
    std::u16string second;
    bool alike;
};

std::ostream &operator<<(std::ostream &out, const PairRow &row)
{
    return out << row.name;
}

FoldedQuestion foldedReadable(const std::u16string &readable)
{
    FoldedQuestion folded;
    folded.foldReadable(Cp1251::encode(readable));
    return folded;
}

class QuestionPair : public testing::TestWithParam<PairRow>
{
};

// The rule, its plain form, and the index, either question added first, all say the same.
TEST_P(QuestionPair, IsAlikeOrNotByTheRules)
{
    const PairRow &row = GetParam();
    const FoldedQuestion first = foldedReadable(row.first);
    const FoldedQuestion second = foldedReadable(row.second);
    EXPECT_EQ(sameQuestion(first, second), row.alike);
    EXPECT_EQ(sameQuestion(second, first), row.alike);
    EXPECT_EQ(plain::alike(plain::question(Cp1251::encode(row.first)),
                           plain::question(Cp1251::encode(row.second))),
              row.alike);

    const std::vector<LikenessIndex::Id> expected =
        row.alike ? std::vector<LikenessIndex::Id>{0} : std::vector<LikenessIndex::Id>{};
    std::vector<LikenessIndex::Id> twins;
    LikenessIndex index;
    index.add(first);
    index.twinsOf(second, twins);
    EXPECT_EQ(twins, expected);
    LikenessIndex reversed;
    reversed.add(second);
    reversed.twinsOf(first, twins);
    EXPECT_EQ(twins, expected);

    // A stored line folds as its readable form does.
    FoldedQuestion stored;
    stored.foldStored(storedForm(Cp1251::encode(row.first)));
    EXPECT_EQ(stored.letters(), first.letters());
    EXPECT_EQ(stored.key(), first.key());
    EXPECT_TRUE(std::ranges::equal(stored.words(), first.words()));
}

// Twelve words; thirteen; twenty.
const std::u16string twelve =
    u"Какой русский писатель написал роман о войне двенадцатого года и назвал эпопеей?";
const std::u16string thirteen =
    u"Какой русский писатель написал роман о войне двенадцатого года и назвал его эпопеей?";
const std::u16string twenty = u"В каком городе, который стоит на берегу широкой реки, в середине "
                              u"прошлого века построили самый высокий в стране телевизионный мост?";

const PairRow pairRows[] = {
    {"the_same_text", u"Столица Франции? [Париж]", u"Столица Франции? [Париж]", true},
    {"yo_written_as_ye", u"Сколько ёжиков живёт в лесу? [много]",
     u"Сколько ежиков живет в лесу? [много]", true},
    {"capital_yo", u"Ёлка или сосна? [ель]", u"ЕЛКА ИЛИ СОСНА? [ель]", true},
    {"case_of_every_letter", u"Столица Франции? [Париж]", u"СТОЛИЦА ФРАНЦИИ? [Париж]", true},
    {"stressed_capital_inside_a_word", u"Какой гОрод стоит на Неве? [Петербург]",
     u"Какой город стоит на Неве? [Петербург]", true},
    {"guillemets_or_straight_quotes", u"Кто написал «Войну и мир»? [Толстой]",
     u"Кто написал \"Войну и мир\"? [Толстой]", true},
    {"curly_quotes_or_none", u"Кто написал “Войну и мир”? [Толстой]",
     u"Кто написал Войну и мир? [Толстой]", true},
    {"long_dash_or_hyphen", u"Москва — столица какой страны? [России]",
     u"Москва - столица какой страны? [России]", true},
    {"space_before_a_comma", u"Кто, где и когда? [никто]", u"Кто , где и когда? [никто]", true},
    {"hyphenated_over_a_line_break", u"Кто написал стихотворение «Бородино»? [Лермонтов]",
     u"Кто написал стихотворение «Боро- дино»? [Лермонтов]", true},
    {"soft_hyphen_inside_a_word", u"Кто написал «Бородино»? [Лермонтов]",
     u"Кто написал «Боро\u00ADдино»? [Лермонтов]", true},
    {"final_question_mark_dropped", u"Столица Франции? [Париж]", u"Столица Франции [Париж]", true},
    {"the_answer_reworded", u"Столица Франции? [Париж]", u"Столица Франции? [город Париж]", true},
    {"the_answer_left_out", u"Столица Франции? [Париж]", u"Столица Франции?", true},
    {"latin_letters_in_capitals", u"Who wrote Hamlet? [Shakespeare]",
     u"WHO WROTE HAMLET [Shakespeare]", true},
    {"every_dress_at_once", u"Кто написал «Войну и мир», а ещё «Анну Каренину»? [Лев Толстой]",
     u"кто написал \"Войну и мир\" , а ещё \"Анну Ка- ренину\" [Толстой Л. Н.]", true},

    {"short_questions_one_word_changed", u"Столица Франции? [Париж]", u"Столица Испании? [Мадрид]",
     false},
    {"short_questions_one_word_left_out", u"Какой город является столицей Франции? [Париж]",
     u"Какой город столицей Франции? [Париж]", false},
    {"short_questions_one_word_added", u"Столица Франции? [Париж]",
     u"Бывшая столица Франции? [Париж]", false},
    {"a_digit_changed", u"Сколько будет 2 + 2? [4]", u"Сколько будет 2 + 3? [5]", false},
    {"the_same_answer_other_questions", u"Город на Сене? [Париж]", u"Столица Франции? [Париж]",
     false},
    {"no_letters_in_either", u"??? [да]", u"!!! [да]", false},
    {"two_empty_questions", u"[да]", u"[нет]", false},
    {"spaces_and_hyphens_dropped_alike", u"Кто такой Жан- Поль? [Сартр]",
     u"Кто такой Жан Поль? [Сартр]", true},

    {"long_one_word_changed", twelve,
     u"Какой русский писатель написал книгу о войне двенадцатого года и назвал эпопеей?", true},
    {"long_one_word_added", twelve, thirteen, true},
    {"long_one_word_left_out", thirteen,
     u"Какой писатель написал роман о войне двенадцатого года и назвал его эпопеей?", true},
    {"long_two_words_changed_in_twelve", twelve,
     u"Какой французский писатель написал книгу о войне двенадцатого года и назвал эпопеей?",
     false},
    {"long_two_neighbours_swapped_in_twelve", twelve,
     u"Какой писатель русский написал роман о войне двенадцатого года и назвал эпопеей?", false},
    {"leaving_out_a_word_of_twelve_makes_it_short", twelve,
     u"Какой писатель написал роман о войне двенадцатого года и назвал эпопеей?", false},
    {"eleven_words_one_changed",
     u"Какой русский писатель написал роман о войне двенадцатого "
     u"года и эпопею?",
     u"Какой русский писатель написал книгу о войне двенадцатого года и эпопею?", false},
    {"twenty_words_two_changed", twenty,
     u"В каком городе, который стоит на берегу большой реки, в середине прошлого века построили "
     u"самый длинный в стране телевизионный мост?",
     true},
    {"twenty_words_three_changed", twenty,
     u"В каком городе, который стоит на берегу большой реки, в начале прошлого века построили "
     u"самый длинный в стране телевизионный мост?",
     false},
    {"twenty_words_one_left_out_two_changed_and_a_line_break", twenty,
     u"В каком городе, что стоит на берегу реки, в середине прошлого века построили очень "
     u"высокий в стране теле- визионный мост — ?",
     false},
    {"twenty_words_one_left_out_hyphenated_and_in_capitals", twenty,
     u"В КАКОМ ГОРОДЕ, который стоит на берегу реки, в середине прошлого века "
     u"построили самый вы- сокий в стране телевизионный мост",
     true},
};

INSTANTIATE_TEST_SUITE_P(Pairs, QuestionPair, testing::ValuesIn(pairRows),
                         [](const auto &info) { return std::string(info.param.name); });

// The words of a folded question: how a text splits, as the second rule counts.
TEST(FoldedQuestion, SplitsWordsAtAllButInnerDashesAndLineBreakHyphens)
{
    const auto words = [](const std::u16string &text) {
        return plain::question(Cp1251::encode(text)).words.size();
    };
    const auto fastWords = [](const std::u16string &text) {
        return foldedReadable(text).words().size();
    };
    for (const auto &[text, count] : std::vector<std::pair<std::u16string, std::size_t>>{
             {u"что-то где-то", 2},
             {u"Ростов-на-Дону", 1},
             {u"сло- во", 1},
             {u"сло-  во", 1},
             {u"Слово - слово", 2},
             {u"Жан- Поль", 2},
             {u"1941–1945", 1},
             {u"раз,два;три", 3},
             {u"  ", 0},
             {u"[ответ без вопроса]", 0},
         }) {
        SCOPED_TRACE(std::string(Cp1251::encode(text)));
        EXPECT_EQ(fastWords(text), count);
        EXPECT_EQ(words(text), count);
    }
}

// Words are compared in order: the fewest added, left out or changed, found within a limit.
TEST(WordEdits, CountsTheFewestChangesUpToTheLimit)
{
    using Words = std::vector<std::uint32_t>;
    const Words words = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(wordEdits(words, words, 0), 0);
    EXPECT_EQ(wordEdits(words, Words{1, 2, 3, 4, 99, 6, 7, 8, 9, 10}, 1), 1);
    EXPECT_EQ(wordEdits(words, Words{1, 2, 3, 4, 6, 7, 8, 9, 10}, 1), 1);
    EXPECT_EQ(wordEdits(words, Words{1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10}, 1), 1);
    EXPECT_EQ(wordEdits(words, Words{2, 1, 3, 4, 5, 6, 7, 8, 9, 10}, 3), 2);
    EXPECT_EQ(wordEdits(words, Words{2, 1, 3, 4, 5, 6, 7, 8, 9, 10}, 1), 2);
    EXPECT_EQ(wordEdits(words, Words{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 20), 10);
    EXPECT_EQ(wordEdits(words, Words{}, 20), 10);
    EXPECT_EQ(wordEdits(words, Words{}, 3), 4);
    EXPECT_EQ(wordEdits(Words{1, 2, 3}, Words{4, 1, 2}, 2), 2);
    EXPECT_EQ(wordEdits(Words{7, 1, 2, 3, 4, 5}, Words{1, 2, 3, 4, 5, 8}, 1), 2);
}

// Random questions from a small vocabulary, and near copies of them in every dress: what the
// index finds for each question among those added before it is what the plain rule finds
// looking at every pair.
class RandomQuestions
{
public:
    // `sharedPhrases`: most questions open or close with one of a few phrases of six to eight
    // words, as real packages' "Внимание, в вопросе есть замена" and "Что мы заменили словом
    // ИКС?", so that some fingerprints are held by most questions.
    explicit RandomQuestions(std::uint32_t seed, bool sharedPhrases = false)
        : m_random(seed), m_sharedPhrases(sharedPhrases)
    {
    }

    // The words of a new question, 4 to 34 of them, a shared phrase more at either end.
    std::vector<std::u16string> words()
    {
        std::vector<std::u16string> result(pick(4, 34));
        for (std::u16string &word : result)
            word = vocabulary[pick(0, int(std::size(vocabulary)) - 1)];
        if (m_sharedPhrases) {
            static const std::vector<std::u16string> phrases[] = {
                {u"внимание", u"в", u"вопросе", u"есть", u"замена", u"и"},
                {u"что", u"мы", u"заменили", u"словом", u"икс", u"в", u"вопросе"},
                {u"дуплет", u"два", u"вопроса", u"по", u"тридцать", u"секунд", u"каждый", u"и"}};
            if (pick(0, 3) != 0) {
                const std::vector<std::u16string> &phrase = phrases[pick(0, 2)];
                result.insert(pick(0, 1) == 0 ? result.begin() : result.end(), phrase.begin(),
                              phrase.end());
            }
        }
        return result;
    }

    // The same words with up to four of them changed, added or left out.
    std::vector<std::u16string> changed(std::vector<std::u16string> words)
    {
        for (int edits = pick(0, 4); edits > 0; --edits) {
            const std::u16string word = vocabulary[pick(0, int(std::size(vocabulary)) - 1)];
            const std::size_t at = std::size_t(pick(0, int(words.size())));
            switch (pick(0, 2)) {
            case 0:
                words.insert(words.begin() + std::ptrdiff_t(at), word);
                break;
            case 1:
                if (at < words.size())
                    words.erase(words.begin() + std::ptrdiff_t(at));
                break;
            default:
                if (at < words.size())
                    words[at] = word;
            }
        }
        return words;
    }

    // The words as one readable line, in a dress of its own.
    std::string dressed(const std::vector<std::u16string> &words)
    {
        static const std::u16string separators[] = {u" ",   u" ",  u" ",  u", ", u" , ", u" — ",
                                                    u" - ", u"  ", u"; ", u" «", u"» "};
        std::u16string text;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (i > 0)
                text += separators[pick(0, int(std::size(separators)) - 1)];
            std::u16string word = words[i];
            for (char16_t &c : word) {
                if (pick(0, 30) == 0)
                    c = otherCase(c);
                else if (c == u'е' && pick(0, 4) == 0)
                    c = u'ё';
                else if (c == u'ё' && pick(0, 1) == 0)
                    c = u'е';
            }
            if (word.size() >= 4 && pick(0, 10) == 0)
                word.insert(std::size_t(pick(1, int(word.size()) - 1)),
                            pick(0, 1) == 0 ? u"- " : u"\u00AD");
            text += word;
        }
        if (pick(0, 1) == 0)
            text += u"?";
        if (pick(0, 3) != 0)
            text += u" [ответ " + std::u16string(1, char16_t(u'а' + pick(0, 5))) + u"]";
        return Cp1251::encode(text);
    }

private:
    static char16_t otherCase(char16_t c)
    {
        if ((c >= u'а' && c <= u'я') || (c >= u'a' && c <= u'z'))
            return char16_t(c - 0x20);
        if ((c >= u'А' && c <= u'Я') || (c >= u'A' && c <= u'Z'))
            return char16_t(c + 0x20);
        if (c == u'ё' || c == u'Ё')
            return c == u'ё' ? u'Ё' : u'ё';
        return c;
    }
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_random); }

    static constexpr const char16_t *vocabulary[] = {
        u"какой", u"город", u"Ёж",     u"ёлка", u"что-то", u"река",   u"Москва",  u"в",
        u"на",    u"и",     u"стоит",  u"2",    u"1812",   u"Leo",    u"tolstoy", u"самый",
        u"мост",  u"вёл",   u"Ростов", u"мир",  u"война",  u"назвал", u"его",     u"год"};
    std::mt19937 m_random;
    bool m_sharedPhrases;
};

// Either kind of questions: each its own words, or most sharing a phrase with a third of the
// others. Where a question holds a fingerprint that many hold, the index looks it up by others:
// a pair that shares the popular phrase and little else must still be found.
TEST(LikenessIndex, FindsExactlyThePairsThePlainRuleFindsAmongRandomQuestions)
{
    for (const bool sharedPhrases : {false, true})
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) +
                         (sharedPhrases ? ", shared phrases" : ""));
            RandomQuestions random(seed, sharedPhrases);
            std::vector<std::string> lines;
            for (int original = 0; original < 60; ++original) {
                const std::vector<std::u16string> words = random.words();
                for (int copy = 0; copy < 5; ++copy)
                    lines.push_back(random.dressed(copy == 0 ? words : random.changed(words)));
            }
            std::vector<plain::Question> plainQuestions;
            for (const std::string &line : lines)
                plainQuestions.push_back(plain::question(line));

            std::set<std::pair<std::size_t, std::size_t>> expected;
            for (std::size_t i = 0; i < lines.size(); ++i)
                for (std::size_t j = 0; j < i; ++j)
                    if (plain::alike(plainQuestions[j], plainQuestions[i]))
                        expected.emplace(j, i);

            std::set<std::pair<std::size_t, std::size_t>> found;
            LikenessIndex index;
            FoldedQuestion folded;
            std::vector<LikenessIndex::Id> twins;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                folded.foldStored(storedForm(lines[i]));
                index.twinsOf(folded, twins);
                for (const LikenessIndex::Id twin : twins)
                    found.emplace(twin, i);
                EXPECT_EQ(index.add(folded), i);
            }
            // Enough near pairs of each kind for the comparison to mean something.
            std::size_t nearButNotEqual = 0;
            for (const auto &[j, i] : expected)
                nearButNotEqual += plainQuestions[j].letters != plainQuestions[i].letters;
            EXPECT_GT(nearButNotEqual, 20u);
            EXPECT_GT(expected.size(), nearButNotEqual + 20);
            EXPECT_EQ(found, expected);
        }
}

// A base large enough to be looked at in two halves at once: each question's twin is the first
// line alike to it, wherever the halves part, and a line alike to nothing is no one's twin.
TEST(ImportLikeness, TakesTheFirstTwinOfALargeBaseLookedAtInTwoHalves)
{
    const auto stored = [](const std::string &readable) {
        return storedForm(Cp1251::encode(plain::utf16(readable)));
    };
    std::vector<std::string> base;
    for (int i = 0; i < 50'000; ++i)
        base.push_back(stored("Вопрос номер " + std::to_string(i) + "? [ответ]"));
    base[45'000] = stored("ВОПРОС НОМЕР 30000 [другой ответ]");
    const std::vector<std::string> questions = {
        stored("вопрос номер 10 [ответ]"),     stored("вопрос номер 40000 [ответ]"),
        stored("Вопрос номер 30000 [третий]"), stored("Вопрос номер 50001? [ответ]"),
        stored("Вопрос, номер 10! [ответ]"),   stored("вопрос номер 49999 [ответ]")};
    ImportLikeness likeness(questions, {true, true, true, true, false, true});
    const std::vector<std::string_view> lines(base.begin(), base.end());
    likeness.lookAtBase(lines);
    likeness.lookAtAsked({});

    const std::pair<ImportLikeness::Where, std::string> expected[] = {
        {ImportLikeness::Where::Base, base[10]},     {ImportLikeness::Where::Base, base[40'000]},
        {ImportLikeness::Where::Base, base[30'000]}, {ImportLikeness::Where::Nowhere, ""},
        {ImportLikeness::Where::Nowhere, ""},        {ImportLikeness::Where::Base, base[49'999]}};
    for (std::size_t i = 0; i < questions.size(); ++i) {
        SCOPED_TRACE("question " + std::to_string(i));
        const ImportLikeness::Twin twin = likeness.twinOf(i);
        EXPECT_EQ(twin.where, expected[i].first);
        EXPECT_EQ(twin.line, expected[i].second);
    }
}

// The window's "Отмена" gives the judging up while the import's questions are indexed and while
// the base is looked at, however many questions are left.
TEST(ImportLikeness, GivesUpWhereAStopIsAsked)
{
    std::vector<std::string> questions;
    for (int i = 0; i < 10'000; ++i)
        questions.push_back(storedForm("Question number " + std::to_string(i) + " [answer]"));
    const std::vector<bool> judged(questions.size(), true);
    const std::vector<std::string_view> base(questions.begin(), questions.end());

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(ImportLikeness(questions, judged, stopped.get_token()), Stopped);

    std::stop_source later;
    ImportLikeness likeness(questions, judged, later.get_token());
    later.request_stop();
    EXPECT_THROW(likeness.lookAtBase(base), Stopped);
    EXPECT_THROW(likeness.lookAtAsked(base), Stopped);
    // Not stopped, the same questions are each alike to their line of the base.
    ImportLikeness going(questions, judged);
    going.lookAtBase(base);
    EXPECT_EQ(going.twinOf(9'999).line, questions[9'999]);
}

} // namespace

// quizbase makes the import's likeness on a thread of its own while it reads, from readable
// lines and in batches, indexing only the first of questions folded to one text: what each
// question is found alike to is what the import's own index finds, among the import, in a base
// and among asked questions, whatever the batches and however many questions share a phrase.
TEST(ImportLikenessFeed, FindsWhatTheImportsOwnIndexFinds)
{
    for (const bool sharedPhrases : {false, true})
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) +
                         (sharedPhrases ? ", shared phrases" : ""));
            RandomQuestions random(seed, sharedPhrases);
            // Readable lines, dressed copies of one question often folding to one text; a line
            // of the base near a third of them, an asked question near another third.
            std::vector<std::string> readable, base, asked;
            for (int original = 0; original < 400; ++original) {
                const std::vector<std::u16string> words = random.words();
                for (int copy = 0; copy < 4; ++copy)
                    readable.push_back(random.dressed(copy == 0 ? words : random.changed(words)));
                if (original % 3 < 2)
                    (original % 3 == 0 ? base : asked).push_back(storedForm(random.dressed(words)));
            }
            std::vector<std::string> questions;
            for (const std::string &line : readable)
                questions.push_back(storedForm(line));

            ImportLikeness own(questions, std::vector<bool>(questions.size(), true));
            ImportLikenessFeed feed;
            for (const std::string &line : readable)
                feed.add(line);
            ImportLikeness fed = feed.finish();
            for (ImportLikeness *likeness : {&own, &fed}) {
                likeness->lookAtBase(std::vector<std::string_view>(base.begin(), base.end()));
                likeness->lookAtAsked(std::vector<std::string_view>(asked.begin(), asked.end()));
            }
            std::size_t alike[4] = {};
            for (std::size_t i = 0; i < questions.size(); ++i) {
                SCOPED_TRACE("question " + std::to_string(i));
                const ImportLikeness::Twin expected = own.twinOf(i);
                const ImportLikeness::Twin twin = fed.twinOf(i);
                ASSERT_EQ(twin.where, expected.where);
                EXPECT_EQ(twin.line, expected.line);
                EXPECT_EQ(twin.earlier, expected.earlier);
                ++alike[std::size_t(twin.where)];
            }
            // Each kind of twin often enough for the comparison to mean something.
            EXPECT_GT(alike[std::size_t(ImportLikeness::Where::Base)], 20u);
            EXPECT_GT(alike[std::size_t(ImportLikeness::Where::Asked)], 20u);
            EXPECT_GT(alike[std::size_t(ImportLikeness::Where::Import)], 20u);
        }
}

// An import that fails part way destroys its feed unfinished: the thread gives up at once. A
// stop asked for gives up the feed's work, and then the likeness's judging.
TEST(ImportLikenessFeed, GivesUpUnfinishedOrWhereAStopIsAsked)
{
    std::vector<std::string> readable;
    for (int i = 0; i < 20'000; ++i)
        readable.push_back("Question number " + std::to_string(i) +
                           " of many words to look at? [answer]");
    {
        ImportLikenessFeed unfinished;
        for (const std::string &line : readable)
            unfinished.add(line);
    }
    std::stop_source stopped;
    stopped.request_stop();
    ImportLikenessFeed feed;
    for (const std::string &line : readable)
        feed.add(line);
    EXPECT_THROW(feed.finish(stopped.get_token()), Stopped);

    std::stop_source later;
    ImportLikenessFeed going;
    for (const std::string &line : readable)
        going.add(line);
    ImportLikeness likeness = going.finish(later.get_token());
    later.request_stop();
    const std::vector<std::string_view> base = {"anything"};
    EXPECT_THROW(likeness.lookAtBase(base), Stopped);
}
