// SPDX-License-Identifier: GPL-3.0-or-later
// An import's guard against the same question in another dress: a question alike to a line of
// the base, to an asked question or to an earlier one of the import is kept out and counted as
// an equal one would be, with its twin named; told to, the import adds those that are only alike,
// never equal ones. One table of imports into a base that has a history, each judged by an
// index of the import's own questions made as it judges, and by one made while the import was read
// (as quizbase makes it): the two judge alike.

#include "files/basefile.h"
#include "files/history.h"
#include "likeness/importlikeness.h"
#include "lines/cp1251.h"
#include "lines/memorylinelist.h"
#include "quiz/foldtext.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

namespace {

using Addition = BaseFile::Addition;

std::string stored(std::u16string_view readable)
{
    return storedForm(Cp1251::encode(readable));
}

struct ExpectedTwin
{
    std::size_t question;
    Addition addition;
    std::u16string twin; // readable
    std::size_t earlier = 0;
};

struct AlikeRow
{
    const char *name;
    std::vector<std::u16string> base;  // readable, left in the base
    std::vector<std::u16string> asked; // readable, drawn from the base before the import
    std::vector<std::u16string> imported;
    BaseFile::Alike alike;
    std::vector<Addition> additions;
    std::vector<ExpectedTwin> twins;
};

std::ostream &operator<<(std::ostream &out, const AlikeRow &row)
{
    return out << row.name;
}

class AlikeImport : public testing::TestWithParam<AlikeRow>
{
};

TEST_P(AlikeImport, KeepsOutTheSameQuestionInAnotherDress)
{
    const AlikeRow &row = GetParam();
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    MemoryLineList start;
    for (const std::u16string &line : row.base)
        start.append(stored(line));
    for (const std::u16string &line : row.asked)
        start.append(stored(line));
    folder.write("quorbase.txt", paneBytes(start));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    std::string drawnOn;
    if (!row.asked.empty()) {
        base.change([&](LineList &list) {
            while (list.count() > int(row.base.size()))
                list.remove(list.count() - 1);
        });
        std::vector<HistoryEvent> events;
        const std::string history = readBytes(path + ".history");
        parseHistoryEvents(std::string_view(history).substr(historyFileHeader().size()),
                           [&](HistoryEvent &&event) { events.push_back(std::move(event)); });
        ASSERT_EQ(events.size(), 1u);
        drawnOn = events[0].time;
    }

    std::vector<Line> imported;
    for (const std::u16string &line : row.imported)
        imported.push_back(stored(line));
    const auto checkTwins = [&](const std::vector<BaseFile::AlikeTwin> &twins) {
        ASSERT_EQ(twins.size(), row.twins.size());
        for (std::size_t i = 0; i < twins.size(); ++i) {
            SCOPED_TRACE("twin " + std::to_string(i));
            EXPECT_EQ(twins[i].question, row.twins[i].question);
            EXPECT_EQ(twins[i].addition, row.twins[i].addition);
            EXPECT_EQ(twins[i].twin, stored(row.twins[i].twin));
            if (row.twins[i].addition == Addition::Repeated) {
                EXPECT_EQ(twins[i].earlier, row.twins[i].earlier);
            }
            EXPECT_EQ(twins[i].askedOn,
                      row.twins[i].addition == Addition::Asked ? drawnOn : std::string());
        }
    };
    // The likeness quizbase makes while it reads: the readable lines handed over as they come.
    const auto likenessWhileRead = [&] {
        ImportLikenessFeed feed;
        for (const std::u16string &line : row.imported)
            feed.add(Cp1251::encode(line));
        return feed.finish();
    };
    std::vector<BaseFile::AlikeTwin> twins;
    EXPECT_EQ(base.additionsOf(imported, row.alike, &twins), row.additions);
    checkTwins(twins);
    // The window's "Добавить" asks for no list of twins: the judgement is the same.
    EXPECT_EQ(base.additionsOf(imported, row.alike), row.additions) << "without a list of twins";
    {
        SCOPED_TRACE("with a likeness made while the import was read");
        ImportLikeness likeness = likenessWhileRead();
        twins.clear();
        EXPECT_EQ(base.additionsOf(imported, row.alike, &twins, {}, &likeness), row.additions);
        checkTwins(twins);
    }

    // Adding judges the same under the lock, and adds exactly the questions it says.
    const std::string before = readBytes(path);
    twins.clear();
    ImportLikeness likeness = likenessWhileRead();
    EXPECT_EQ(base.addQuestions(imported, {}, row.alike, &twins, nullptr, &likeness),
              row.additions);
    checkTwins(twins);
    std::string expected = before;
    for (std::size_t i = 0; i < imported.size(); ++i)
        if (row.additions[i] == Addition::Added)
            expected += imported[i] + "\r\n";
    EXPECT_EQ(readBytes(path), expected);
}

const std::u16string longQuestion =
    u"Какой русский писатель написал роман о войне двенадцатого года и назвал его эпопеей? "
    u"[Толстой]";
const std::u16string longWordLeftOut =
    u"Какой писатель написал роман о войне двенадцатого года и назвал его эпопеей? [Л. Толстой]";

const AlikeRow alikeRows[] = {
    {"like_a_base_line_in_capitals_and_without_yo",
     {u"Сколько ёжиков живёт в лесу? [много]", u"Столица Франции? [Париж]"},
     {},
     {u"СКОЛЬКО ЕЖИКОВ ЖИВЕТ В ЛЕСУ [Много]", u"Столица Испании? [Мадрид]"},
     BaseFile::Alike::KeptOut,
     {Addition::InBase, Addition::Added},
     {{0, Addition::InBase, u"Сколько ёжиков живёт в лесу? [много]"}}},
    {"like_an_asked_question_with_its_answer_reworded",
     {u"Столица Италии? [Рим]"},
     {u"Кто написал «Бородино»? [Лермонтов]"},
     {u"Кто написал \"Бородино\" [М. Ю. Лермонтов]"},
     BaseFile::Alike::KeptOut,
     {Addition::Asked},
     {{0, Addition::Asked, u"Кто написал «Бородино»? [Лермонтов]"}}},
    {"like_an_earlier_question_of_the_import",
     {u"Столица Италии? [Рим]"},
     {},
     {u"Москва — столица какой страны? [России]", u"Столица Италии? [Рим]",
      u"Москва - столица какой страны? [Российской Федерации]"},
     BaseFile::Alike::KeptOut,
     {Addition::Added, Addition::InBase, Addition::Repeated},
     {{2, Addition::Repeated, u"Москва — столица какой страны? [России]", 0}}},
    {"a_long_one_with_a_word_left_out",
     {longQuestion},
     {},
     {longWordLeftOut},
     BaseFile::Alike::KeptOut,
     {Addition::InBase},
     {{0, Addition::InBase, longQuestion}}},
    {"short_ones_differing_in_a_word_are_added",
     {u"Какой город является столицей Франции? [Париж]"},
     {u"Какой город является столицей Италии? [Рим]"},
     {u"Какой город является столицей Испании? [Мадрид]",
      u"Какой город является столицей Канады? [Оттава]"},
     BaseFile::Alike::KeptOut,
     {Addition::Added, Addition::Added},
     {}},
    {"asked_before_counts_over_the_base",
     {u"Кто написал «Бородино»? [Лермонтов]"},
     {u"Кто написал «Бородино»? [Михаил Лермонтов]"},
     {u"кто написал Бородино [Лермонтов М. Ю.]"},
     BaseFile::Alike::KeptOut,
     {Addition::Asked},
     {{0, Addition::Asked, u"Кто написал «Бородино»? [Михаил Лермонтов]"}}},
    {"equal_bytes_are_counted_but_not_listed",
     {u"Столица Италии? [Рим]"},
     {u"Столица Франции? [Париж]"},
     {u"Столица Италии? [Рим]", u"Столица Франции? [Париж]", u"Столица Италии? [Рим]"},
     BaseFile::Alike::KeptOut,
     {Addition::InBase, Addition::Asked, Addition::Repeated},
     {}},
    // Of two questions folded to the same text, an index made while the import is read holds the
    // first only: the second is like the base's line all the same.
    {"folded_like_an_earlier_one_that_is_like_a_base_line",
     {u"Сколько ёжиков живёт в лесу? [много]"},
     {},
     {u"СКОЛЬКО ЕЖИКОВ ЖИВЕТ В ЛЕСУ [Много]", u"сколько ежиков живет в лесу?! [немало]"},
     BaseFile::Alike::KeptOut,
     {Addition::InBase, Addition::InBase},
     {{0, Addition::InBase, u"Сколько ёжиков живёт в лесу? [много]"},
      {1, Addition::InBase, u"Сколько ёжиков живёт в лесу? [много]"}}},
    // An earlier question equal to an asked one is kept out for it, and so is one alike to both.
    {"like_an_earlier_one_that_equals_an_asked_question",
     {u"Столица Италии? [Рим]"},
     {u"Кто написал «Бородино»? [Лермонтов]"},
     {u"Кто написал «Бородино»? [Лермонтов]", u"Кто написал \"Бородино\" [М. Ю. Лермонтов]"},
     BaseFile::Alike::KeptOut,
     {Addition::Asked, Addition::Asked},
     {{1, Addition::Asked, u"Кто написал «Бородино»? [Лермонтов]"}}},
    {"told_to_the_alike_are_added_but_never_the_equal",
     {u"Сколько ёжиков живёт в лесу? [много]", longQuestion},
     {u"Столица Франции? [Париж]"},
     {u"Сколько ежиков живет в лесу? [много]", u"Столица Франции [Париж]", longWordLeftOut,
      longQuestion, u"Столица Франции? [Париж]", u"Сколько ежиков живет в лесу? [много]"},
     BaseFile::Alike::Added,
     {Addition::Added, Addition::Added, Addition::Added, Addition::InBase, Addition::Asked,
      Addition::Repeated},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Imports, AlikeImport, testing::ValuesIn(alikeRows),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
