// SPDX-License-Identifier: GPL-3.0-or-later
// The rights of a host's role: granted quizgen_host, it draws, returns, imports and reads the
// history and the count, through the schema's functions and nothing else; every statement that
// would change or read a table behind their back is refused, and so is everything to a role
// that was not granted quizgen_host.

#include "server/serverfailure.h"
#include "servertest.h"

namespace {

using namespace servertest;

// Gives each test its own scratch database holding 20 questions imported by the owner, and two
// scratch roles: the host, which the tests use as the role granted quizgen_host, and the stranger,
// which they use as the role without it.
class HostRights : public testing::Test
{
protected:
    void SetUp() override
    {
        // The owner makes the base; quizgen_host exists from then on.
        ServerBase owner;
        // Opened with the database's own conninfo, not a role's, so the import runs as the owner
        // and makes the base. The roles below are made only once the base exists.
        owner.open(m_database.conninfo());
        owner.importQuestions(m_imported);
        m_host.emplace("host", true);
        m_stranger.emplace("stranger", false);
    }
    void TearDown() override
    {
        // Every test must leave the base holding m_imported, so a refused statement that still
        // changed something fails here. A test that imports more appends what it imported to
        // m_imported first.
        expectWhole(m_database, m_imported);
        // The roles are dropped here, after the check, rather than left to the fixture's
        // destructor.
        for (auto *role : {&m_host, &m_stranger})
            role->reset();
    }

    ScratchDatabase m_database;
    std::vector<Line> m_imported = questions(20);
    // Optional so that each role is made in SetUp after the base, and dropped in TearDown.
    std::optional<ScratchRole> m_host;
    std::optional<ScratchRole> m_stranger;
};

TEST_F(HostRights, AHostDrawsReturnsImportsAndReadsAsItself)
{
    ServerBase base;
    base.open(m_database.conninfo(m_host->name()));
    // The base's name starts with the login role and an at sign. For a role named host, its first
    // five characters must be host@.
    EXPECT_EQ(base.name().substr(0, m_host->name().size() + 1), m_host->name() + "@");
    const ServerChange drawn = base.draw(5, newClientDrawId());
    EXPECT_EQ(drawn.questions.size(), 5u);
    EXPECT_EQ(base.drawFate(drawn.eventId).size(), 5u);
    base.returnDraw(drawn.eventId);
    // After the return the same five questions are back in the base, so drawing them by name gives
    // all five again.
    const ServerChange again = base.drawNamed(drawn.questions, newClientDrawId());
    EXPECT_EQ(again.questions.size(), 5u);
    base.returnDraw(again.eventId);
    // Not returned, so the count below shows three questions missing.
    base.draw(3, newClientDrawId());
    const std::vector<Line> more = questions(4, "more");
    EXPECT_EQ(base.importQuestions(more).added, 4);
    m_imported.insert(m_imported.end(), more.begin(), more.end());
    // The owner's 20 plus the host's 4, less the 3 still drawn: 20 + 4 - 3 = 21.
    EXPECT_EQ(base.count(), 21);
    const std::vector<ServerEvent> history = base.history();
    // Seven events: the owner's import, the draw, its return, the named draw, its return, the draw
    // of three and the host's import.
    ASSERT_EQ(history.size(), 7u);
    // Starts at 1 because event 0 is the owner's import from SetUp.
    for (std::size_t i = 1; i < history.size(); ++i)
        EXPECT_EQ(history[i].event.user, m_host->name()) << "the login role, not the owner";
    // Event 5 is the draw of three. It was made with a client draw id, so the optional holds one.
    EXPECT_TRUE(base.outcomeOf(*history[5].clientDrawId));
    EXPECT_EQ(base.listEvents().size(), 7u);
    // Event 1 is the first draw, whose questions must come back in the order drawn.
    EXPECT_EQ(base.eventQuestions(history[1].id), drawn.questions);
    // The four lines were just imported, so each is judged as already in the base.
    EXPECT_EQ(base.judgeImport(more),
              std::vector<BaseFile::Addition>(more.size(), BaseFile::Addition::InBase));
    // Listing the questions left must fail for a host with NoRights, not return them.
    try {
        base.questionsLeft();
        ADD_FAILURE() << "a host listed the questions left";
    } catch (const EServerFailure &failure) {
        EXPECT_EQ(failure.kind(), EServerFailure::Kind::NoRights) << failure.what();
    }
}

// A statement a host's role might try behind the functions' back.
struct ForbiddenStatement
{
    // Used as the test's name suffix, so it holds only letters, digits and underscores.
    std::string name;
    // Run verbatim on a plain connection as the host.
    std::string sql;
};

// Lets googletest print a failing parameter by its name instead of its bytes.
std::ostream &operator<<(std::ostream &out, const ForbiddenStatement &row)
{
    return out << row.name;
}

// Builds seven statements for each of the five tables, 35 in all, plus five against the schema and
// its functions, 40 in total.
std::vector<ForbiddenStatement> forbiddenStatements()
{
    // Each table with a column to name in an UPDATE.
    const std::vector<std::pair<std::string, std::string>> tables = {{"questions", "in_base"},
                                                                     {"events", "host"},
                                                                     {"event_questions", "key"},
                                                                     {"tally", "questions"},
                                                                     {"schema_info", "version"}};
    std::vector<ForbiddenStatement> statements;
    // Only the UPDATE needs the column. The other six statements name the table alone.
    for (const auto &[table, column] : tables) {
        const std::string name = "quizgen." + table;
        statements.push_back({"delete_" + table, "DELETE FROM " + name});
        // DEFAULT reads nothing: a right to update alone, without one to read, is refused too.
        statements.push_back(
            {"update_" + table, "UPDATE " + name + " SET " + column + " = DEFAULT"});
        statements.push_back({"truncate_" + table, "TRUNCATE " + name});
        statements.push_back({"drop_" + table, "DROP TABLE " + name});
        // DEFAULT VALUES lets the INSERT run without naming a column, so only the right to insert
        // decides it.
        statements.push_back({"insert_" + table, "INSERT INTO " + name + " DEFAULT VALUES"});
        statements.push_back({"select_" + table, "SELECT * FROM " + name});
        // Altering a table needs its ownership, which the host must not have.
        statements.push_back({"alter_" + table, "ALTER TABLE " + name + " ADD COLUMN x int"});
    }
    statements.push_back({"drop_schema", "DROP SCHEMA quizgen CASCADE"});
    // The exact signature of a function the host may call: calling it is granted, but dropping it
    // must not be.
    statements.push_back(
        {"drop_function", "DROP FUNCTION quizgen.draw(integer, uuid, text, integer)"});
    statements.push_back({"create_in_schema", "CREATE TABLE quizgen.mine (x int)"});
    // adjust_tally is not among the functions a host may call, so even calling it through a SELECT
    // is refused.
    statements.push_back({"adjust_the_count", "SELECT quizgen.adjust_tally(1000)"});
    // Replacing a function the host may call would change what its calls do, so replacing it must
    // be refused like dropping it.
    statements.push_back({"replace_a_function",
                          "CREATE OR REPLACE FUNCTION quizgen.questions_left() RETURNS bigint "
                          "LANGUAGE sql AS 'SELECT 0::bigint'"});
    return statements;
}

// Derives from HostRights, so each statement runs on a fresh base and fresh roles. TearDown's
// check then shows that the refused statement left the base unchanged.
class HostRefused : public HostRights, public testing::WithParamInterface<ForbiddenStatement>
{
};

TEST_P(HostRefused, BehindTheFunctionsBack)
{
    // A plain connection, not a ServerBase, so the statement reaches the server exactly as
    // written.
    PgConnection host = PgConnection::connect(m_database.conninfo(m_host->name()));
    try {
        host.exec(GetParam().sql);
        FAIL() << "a host's role may: " << GetParam().sql;
    } catch (const PgError &error) {
        // Failing is not enough: a statement that failed for another reason, such as a syntax
        // error, would carry a different SQLSTATE and fail here.
        EXPECT_EQ(error.sqlState(), "42501") << error.what();
    }
}

// Each instance is named after its statement, so a failure names the statement that was allowed.
INSTANTIATE_TEST_SUITE_P(Server, HostRefused, testing::ValuesIn(forbiddenStatements()),
                         [](const auto &info) { return info.param.name; });

TEST_F(HostRights, QuizgenHostHoldsExactlyTheFunctionsAndPublicNothing)
{
    PgConnection admin = m_database.administrator();
    // Every right on the schema's tables and sequences, for quizgen_host and for PUBLIC.
    const PgResult tableRights = admin.exec(
        "SELECT c.relname || ' ' || coalesce(r.rolname, 'PUBLIC') || ' ' || a.privilege_type "
        "FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a "
        "LEFT JOIN pg_roles r ON r.oid = a.grantee "
        "WHERE c.relnamespace = 'quizgen'::regnamespace AND a.grantee <> c.relowner");
    // The schema's tables and sequences must carry no right at all for anyone but their owner,
    // quizgen_host included.
    for (int row = 0; row < tableRights.rows(); ++row)
        ADD_FAILURE() << "a right on a table: " << tableRights.bytes(row, 0);
    // A right may be granted on one column alone, which the table's rights do not show.
    const PgResult columnRights = admin.exec(
        "SELECT c.relname || '.' || t.attname || ' ' || coalesce(r.rolname, 'PUBLIC') || ' ' || "
        "a.privilege_type "
        "FROM pg_attribute t JOIN pg_class c ON c.oid = t.attrelid "
        "CROSS JOIN LATERAL aclexplode(t.attacl) a LEFT JOIN pg_roles r ON r.oid = a.grantee "
        "WHERE c.relnamespace = 'quizgen'::regnamespace AND a.grantee <> c.relowner");
    for (int row = 0; row < columnRights.rows(); ++row)
        ADD_FAILURE() << "a right on a column: " << columnRights.bytes(row, 0);
    // Which functions quizgen_host may call, and that PUBLIC may call none.
    const PgResult functions =
        admin.exec("SELECT p.oid::regprocedure::text, "
                   "has_function_privilege('quizgen_host', p.oid, 'EXECUTE')::int, "
                   "(p.proacl IS NULL OR EXISTS (SELECT 1 FROM aclexplode(p.proacl) a WHERE "
                   "a.grantee = 0))::int, "
                   "p.prosecdef::int, "
                   "coalesce(array_to_string(p.proconfig, ','), '') "
                   "FROM pg_proc p WHERE p.pronamespace = 'quizgen'::regnamespace ORDER BY 1");
    std::set<std::string> callable;
    for (int row = 0; row < functions.rows(); ++row) {
        const std::string name(functions.bytes(row, 0));
        if (functions.int4(row, 1) == 1)
            callable.insert(name);
        EXPECT_EQ(functions.int4(row, 2), 0) << "PUBLIC may call " << name;
        // A function that runs with its owner's rights must pin search_path, so a caller cannot
        // put its own objects ahead of the schema's.
        if (functions.int4(row, 3) == 1) {
            EXPECT_EQ(functions.bytes(row, 4), "search_path=quizgen, pg_temp")
                << name << " runs with the owner's rights without a fixed search_path";
        }
        // The host has no rights on the tables, so a callable function that ran with the caller's
        // rights could not read or write them.
        if (functions.int4(row, 1) == 1) {
            EXPECT_EQ(functions.int4(row, 3), 1) << name << " runs with the caller's rights";
        }
    }
    // The exact set of twelve: a function that is granted but not listed here fails the test, and
    // so does a listed function that is not granted.
    EXPECT_EQ(callable, (std::set<std::string>{
                            "quizgen.draw(integer,uuid,text,integer)",
                            "quizgen.draw_fate(bigint)",
                            "quizgen.draw_named(bytea[],uuid,text,integer)",
                            "quizgen.draw_outcome(uuid)",
                            "quizgen.event_questions_of(bigint)",
                            "quizgen.events_listed(bigint)",
                            "quizgen.history(bigint)",
                            "quizgen.import(bytea[],bigint[],integer[],text,integer)",
                            "quizgen.judge_import(bytea[])",
                            "quizgen.questions_left()",
                            "quizgen.return_draw(bigint,text,integer)",
                            "quizgen.schema_version()",
                        }));
}

TEST_F(HostRights, ARoleWithoutQuizgenHostIsRefusedEverything)
{
    // Opened as the stranger, the role the tests treat as lacking quizgen_host.
    ServerBase base;
    base.open(m_database.conninfo(m_stranger->name()));
    // Eleven operations, each with arguments just valid enough to reach the server. Id 1 and the
    // line x need not exist, because the refusal must come before any such check.
    const std::vector<std::pair<const char *, std::function<void()>>> operations = {
        {"draw", [&] { base.draw(1, newClientDrawId()); }},
        {"count", [&] { base.count(); }},
        {"history", [&] { base.history(); }},
        {"return", [&] { base.returnDraw(1); }},
        {"import", [&] { base.importQuestions({"x"}); }},
        {"outcome", [&] { base.outcomeOf(newClientDrawId()); }},
        {"draw_named", [&] { base.drawNamed({"x"}, newClientDrawId()); }},
        {"fate", [&] { base.drawFate(1); }},
        {"judge", [&] { base.judgeImport({"x"}); }},
        {"list", [&] { base.listEvents(); }},
        {"event", [&] { base.eventQuestions(1); }},
    };
    // Each must throw EServerFailure. Any other exception escapes and fails the test, and an
    // operation that returns normally is reported by name.
    for (const auto &[name, operation] : operations) {
        try {
            operation();
            ADD_FAILURE() << name << " was allowed";
        } catch (const EServerFailure &failure) {
            EXPECT_EQ(failure.kind(), EServerFailure::Kind::NoRights)
                << name << ": " << failure.what();
            // The message must name the base, so the user learns where the rights are missing.
            EXPECT_NE(std::string(failure.what()).find("no rights on the base " + base.name()),
                      std::string::npos)
                << failure.what();
        }
    }
}

TEST_F(HostRights, AHostCannotCopyABaseInNorMakeOne)
{
    ServerBase base;
    base.open(m_database.conninfo(m_host->name()));
    try {
        // Content of one question and no events, refused before anything is copied.
        base.copyIn({{"x"}, {}});
        FAIL() << "a host copied a base in";
    } catch (const EServerFailure &failure) {
        EXPECT_EQ(failure.kind(), EServerFailure::Kind::NoRights) << failure.what();
    }
    // A second scratch database with no base, where the import below would have to make one.
    ScratchDatabase empty;
    // Run as administrator, so the host holds no right to create in the public schema there,
    // whatever the server grants by default.
    administrator(empty.name()).exec("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
    ServerBase elsewhere;
    elsewhere.open(empty.conninfo(m_host->name()));
    try {
        elsewhere.importQuestions({"x"});
        FAIL() << "a host made a base";
    } catch (const EServerFailure &failure) {
        EXPECT_EQ(failure.kind(), EServerFailure::Kind::NoRights) << failure.what();
    }
    // The refused import must leave no base behind.
    EXPECT_FALSE(elsewhere.exists());
}

} // namespace
