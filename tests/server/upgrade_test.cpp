// SPDX-License-Identifier: GPL-3.0-or-later
// A base made by the schema's version 1, worked on by its functions (an import, draws, a
// return), moves to this version on its owner's first connection: the same questions left in
// their order, the same events with their ids, users, hosts and times, the same questions asked,
// a draw of before still returned by its id, the hosts' rights remade; until then a host is told
// its base waits for its owner.

#include "server/serverfailure.h"
#include "servertest.h"

#include <fstream>
#include <sstream>

namespace {

using namespace servertest;

std::string schemaVersion1()
{
    std::ifstream in(QUIZGEN_SCHEMA_V1, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << QUIZGEN_SCHEMA_V1;
    return text.str();
}

std::string arrayOf(const std::vector<Line> &lines)
{
    std::string literal = "ARRAY[";
    for (std::size_t i = 0; i < lines.size(); ++i)
        literal += (i ? ",'" : "'") + lines[i] + "'::bytea";
    return literal + "]";
}

// What version 1 holds, read behind its functions' back.
struct Version1Base
{
    std::vector<Line> left;
    std::vector<std::pair<std::string, std::vector<Line>>> events; // kind, questions
};

Version1Base readVersion1(PgConnection &admin)
{
    Version1Base base;
    const PgResult left = admin.exec("SELECT body FROM quizgen.questions ORDER BY id");
    for (int row = 0; row < left.rows(); ++row)
        base.left.emplace_back(left.bytes(row, 0));
    const PgResult events = admin.exec("SELECT id, kind FROM quizgen.events ORDER BY id");
    for (int row = 0; row < events.rows(); ++row) {
        std::vector<Line> questions;
        const PgResult bodies = admin.exec(
            "SELECT body FROM quizgen.event_questions WHERE event_id = $1 ORDER BY position",
            {pgInt8(events.int8(row, 0))});
        for (int k = 0; k < bodies.rows(); ++k)
            questions.emplace_back(bodies.bytes(k, 0));
        base.events.emplace_back(std::string(events.bytes(row, 1)), questions);
    }
    return base;
}

TEST(SchemaUpgrade, AVersion1BaseMovesOverWholeOnItsOwnersFirstConnection)
{
    ScratchDatabase database;
    PgConnection admin = database.administrator();
    admin.run(schemaVersion1());
    // Plain ASCII: the literal goes into SQL as it is.
    std::vector<Line> imported;
    for (int i = 0; i < 12; ++i)
        imported.push_back("question " + std::to_string(i) + " [answer]");
    admin.exec("SELECT * FROM quizgen.import(" + arrayOf(imported) + ", 'north', 10800)");
    const std::int64_t first =
        admin
            .exec("SELECT DISTINCT event_id FROM quizgen.draw(3, gen_random_uuid(), 'north', "
                  "10800)")
            .int8(0, 0);
    const std::int64_t second =
        admin
            .exec("SELECT DISTINCT event_id FROM quizgen.draw(4, gen_random_uuid(), 'south', "
                  "-18000)")
            .int8(0, 0);
    admin.exec("SELECT * FROM quizgen.return_draw($1, 'north', 10800)", {pgInt8(first)});
    const Version1Base before = readVersion1(admin);
    ASSERT_EQ(before.left.size(), 8u);
    ASSERT_EQ(before.events.size(), 4u);

    // A host's role before the owner came: told to wait for the owner, nothing changed.
    const std::string host = uniqueName("host");
    admin.exec("CREATE ROLE " + host + " LOGIN");
    admin.exec("GRANT quizgen_host TO " + host);
    try {
        ServerBase early;
        early.open(database.conninfo(host));
        early.count();
        ADD_FAILURE() << "a host upgraded the base, or used it unupgraded";
    } catch (const EServerFailure &failure) {
        EXPECT_EQ(failure.kind(), EServerFailure::Kind::NoBase) << failure.what();
        EXPECT_NE(std::string(failure.what()).find("older quizgen"), std::string::npos)
            << failure.what();
    }

    ServerBase owner;
    owner.open(database.conninfo());
    EXPECT_EQ(admin.exec("SELECT version FROM quizgen.schema_info").int4(0, 0), 2);
    EXPECT_EQ(admin.exec("SELECT count(*)::int FROM pg_namespace WHERE nspname LIKE 'quizgen%'")
                  .int4(0, 0),
              1)
        << "the old schema is left behind";
    EXPECT_EQ(owner.questionsLeft(), before.left) << "the questions left, in their order";
    EXPECT_EQ(owner.count(), 8);
    const std::vector<ServerEvent> history = owner.history();
    ASSERT_EQ(history.size(), before.events.size());
    for (std::size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(historyKindName(history[i].event.kind), before.events[i].first) << i;
        EXPECT_EQ(history[i].event.questions, before.events[i].second) << i;
        EXPECT_EQ(history[i].event.user, "quizgen_test") << i;
    }
    EXPECT_EQ(history[1].event.host, "north");
    EXPECT_EQ(history[2].event.host, "south");
    EXPECT_EQ(history[2].event.time.substr(history[2].event.time.size() - 6), "-05:00");
    EXPECT_EQ(history[3].returnsDraw, first);
    expectWhole(database, imported);

    // Asked stays asked; the second draw still goes back by its id; the next event follows.
    EXPECT_EQ(owner.importQuestions(imported).asked, 4);
    EXPECT_EQ(owner.returnDraw(second).questions.size(), 4u);
    EXPECT_EQ(owner.count(), 12);
    EXPECT_GT(owner.draw(2, newClientDrawId()).eventId, history.back().id);

    // The hosts' rights are this version's.
    ServerBase late;
    late.open(database.conninfo(host));
    EXPECT_EQ(late.draw(1, newClientDrawId()).questions.size(), 1u);
    expectWhole(database, imported);
    admin.exec("DROP OWNED BY " + host);
    admin.exec("DROP ROLE " + host);
}

} // namespace
