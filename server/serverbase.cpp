// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/serverbase.h"

#include "server/schemasql.h"
#include "server/serverfailure.h"
#include "server/serversteps.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <sys/random.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

// The advisory lock under which a first writer makes the schema, so that two first imports at
// once make it once.
constexpr std::int64_t schemaLockKey = 0x71756967656e; // "quigen"

// The schema version this quizgen makes and understands.
constexpr int schemaVersion = 2;

// One import's lines go to the server in pieces no larger than this: a value PostgreSQL takes
// may not pass 1 GB.
constexpr std::size_t importPieceBytes = 256u << 20;

// PostgreSQL's timestamps count microseconds from 2000-01-01 UTC.
constexpr std::int64_t postgresEpoch = 946684800;

std::string clientHostName()
{
    // One byte is kept back from gethostname, so the zeroed buffer stays NUL-terminated even where
    // the name is cut. A failure or an empty name gives "?".
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "?";
    return name;
}

// Seconds east of UTC of this host's local time now.
int localUtcOffset()
{
    // localtime_r fills tm_gmtoff with the offset in force now: 10800 at UTC+3, negative west of
    // UTC.
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    ::localtime_r(&now, &local);
    return int(local.tm_gmtoff);
}

// A time as a base file's history writes it, 2026-12-12T23:14:05+03:00: the local time of
// the host that made the event.
std::string eventTime(std::int64_t seconds, int offset)
{
    // The local wall time is made by shifting the seconds and formatting as UTC. Seconds 0 at
    // offset 10800 give 1970-01-01T03:00:00+03:00, and offset -5400 gives the zone "-01:30".
    const std::time_t local = std::time_t(seconds + offset);
    std::tm parts = {};
    ::gmtime_r(&local, &parts);
    char text[48];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return std::string(text) + zone;
}

// The seconds since 1970 and the offset of a history's time; nothing where it is no such time.
std::optional<std::pair<std::int64_t, int>> parseEventTime(const std::string &time)
{
    // %n records how far the date and time went, so the rest is the zone. It must be "Z" or
    // exactly ±HH:MM. "+03:00" gives 10800, and timegm of the written fields less 10800 gives the
    // seconds since 1970 in UTC.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    if (std::sscanf(time.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                    &second, &consumed) != 6)
        return std::nullopt;
    std::string_view zone = std::string_view(time).substr(std::size_t(consumed));
    int offset = 0;
    if (zone != "Z") {
        int zoneHours = 0, zoneMinutes = 0;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
            std::sscanf(std::string(zone.substr(1)).c_str(), "%2d:%2d", &zoneHours, &zoneMinutes) !=
                2)
            return std::nullopt;
        offset = (zoneHours * 60 + zoneMinutes) * 60 * (zone[0] == '-' ? -1 : 1);
    }
    std::tm parts = {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return std::pair(std::int64_t(::timegm(&parts)) - offset, offset);
}

// A name from a base file's history as the server's UTF-8 text: bytes that are no UTF-8 become
// "?".
std::string utf8Text(std::string_view bytes)
{
    // The lead byte sets the length, 1 to 4, and each byte after it must be 10xxxxxx. A bad lead,
    // a NUL, a cut-off sequence or a bad follower turns only the lead into "?", and reading
    // resumes at the next byte: C3 A9 is kept, C3 41 becomes "?A".
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xe  ? 3
                                   : (lead >> 3) == 0x1e ? 4
                                                         : 0;
        bool whole = length > 0 && i + length <= bytes.size() && lead != 0;
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 0x2;
        if (!whole) {
            text += '?';
            ++i;
            continue;
        }
        text.append(bytes.substr(i, length));
        i += length;
    }
    return text;
}

// Names none of the three kinds give nothing; callers then take Draw.
std::optional<HistoryKind> kindNamed(std::string_view name)
{
    for (const HistoryKind kind : {HistoryKind::Draw, HistoryKind::Return, HistoryKind::Import})
        if (name == historyKindName(kind))
            return kind;
    return std::nullopt;
}

// Column 0 is the event id and column 1 a question. eventId ends as the last row's; with no rows
// it stays as constructed.
ServerChange changeFrom(const PgResult &rows)
{
    ServerChange change;
    for (int row = 0; row < rows.rows(); ++row) {
        change.eventId = rows.int8(row, 0);
        change.questions.emplace_back(rows.bytes(row, 1));
    }
    return change;
}

// eventsFrom reads its columns by these positions, 0 to 10.
constexpr const char *historyQuery =
    "SELECT event_id, at_seconds, utc_offset, kind, login, host, label, returns, returns_label, "
    "client_draw, question FROM quizgen.history($1)";

// The questions left in the order they came: a copy's first, then each import's.
constexpr const char *questionsLeftQuery =
    "SELECT body FROM quizgen.questions WHERE in_base ORDER BY import_event NULLS FIRST, place";

// One row per question. Consecutive rows with one event id fold into one event, whose fields are
// read from its first row. A null question (column 10) leaves an event without questions. Rows of
// one event must therefore be adjacent.
std::vector<ServerEvent> eventsFrom(const PgResult &rows)
{
    std::vector<ServerEvent> events;
    for (int row = 0; row < rows.rows(); ++row) {
        const std::int64_t id = rows.int8(row, 0);
        if (events.empty() || events.back().id != id) {
            ServerEvent event;
            event.id = id;
            event.event.time = eventTime(rows.int8(row, 1), rows.int4(row, 2));
            // An unknown kind is kept as a Draw rather than refused.
            event.event.kind = kindNamed(rows.bytes(row, 3)).value_or(HistoryKind::Draw);
            event.event.user = std::string(rows.bytes(row, 4));
            event.event.host = std::string(rows.bytes(row, 5));
            event.event.id = std::string(rows.bytes(row, 6));
            if (!rows.isNull(row, 7))
                event.returnsDraw = rows.int8(row, 7);
            if (!rows.isNull(row, 8))
                event.event.returns = std::string(rows.bytes(row, 8));
            if (!rows.isNull(row, 9))
                event.clientDrawId = rows.uuid(row, 9);
            events.push_back(std::move(event));
        }
        if (!rows.isNull(row, 10))
            events.back().event.questions.emplace_back(rows.bytes(row, 10));
    }
    return events;
}

// Only the first letter counts; an empty or unknown letter gives ReturnedAlready.
QuestionFate::Kind fateKind(std::string_view letter)
{
    switch (letter.empty() ? 'a' : letter[0]) {
    case 'p':
        return QuestionFate::GoesBack;
    case 'r':
        return QuestionFate::Returned;
    case 'd':
        return QuestionFate::DrawnAgain;
    default:
        return QuestionFate::ReturnedAlready;
    }
}

// Rows of (question, fate, later seconds, later offset), the first of them in `first`.
std::vector<QuestionFate> fatesFrom(const PgResult &rows, int first)
{
    std::vector<QuestionFate> fates;
    for (int row = 0; row < rows.rows(); ++row) {
        QuestionFate fate;
        fate.question = Line(rows.bytes(row, first));
        fate.kind = fateKind(rows.bytes(row, first + 1));
        if (!rows.isNull(row, first + 2))
            fate.drawnAgainAt = eventTime(rows.int8(row, first + 2), rows.int4(row, first + 3));
        fates.push_back(std::move(fate));
    }
    return fates;
}

// A question's key as the server makes it (quizgen.question_key): its MD5. An import sends its
// questions in this order, so that the key's index takes them in one pass.
using QuestionKey = std::array<unsigned char, 16>;

// The context and the algorithm are fetched once and reused: each call starts the digest again
// with DigestInit.
class Md5
{
public:
    Md5()
        : m_context(EVP_MD_CTX_new(), &EVP_MD_CTX_free),
          m_md5(EVP_MD_fetch(nullptr, "MD5", nullptr), &EVP_MD_free)
    {
        if (!m_context || !m_md5)
            throw std::runtime_error("this system's OpenSSL has no MD5");
    }
    QuestionKey operator()(std::string_view bytes) const
    {
        QuestionKey key{};
        unsigned int length = 0;
        if (EVP_DigestInit_ex(m_context.get(), m_md5.get(), nullptr) != 1 ||
            EVP_DigestUpdate(m_context.get(), bytes.data(), bytes.size()) != 1 ||
            EVP_DigestFinal_ex(m_context.get(), key.data(), &length) != 1 || length != key.size())
            throw std::runtime_error("MD5 failed");
        return key;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_context;
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> m_md5;
};

// An import's questions as the server takes them: each once, in the order of its key, with its
// place among the lines (from 1) and how many of them held it.
struct ImportLine
{
    QuestionKey key;
    std::size_t index; // in the lines
    std::int64_t place;
    std::int32_t copies;
};

// Empty lines are skipped. A question's first line gives its index and place (i + 1), and each
// repeat adds to its copies: ["x", "", "x", "y"] gives x at place 1 with 2 copies and y at place 4
// with 1. The map's views point into `questions`, which lives through the call.
std::vector<ImportLine> importLines(const std::vector<Line> &questions)
{
    const Md5 md5;
    std::vector<ImportLine> lines;
    lines.reserve(questions.size());
    std::unordered_map<std::string_view, std::size_t> first;
    first.reserve(questions.size());
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (questions[i].empty())
            continue;
        const auto [found, added] = first.emplace(questions[i], lines.size());
        if (!added) {
            ++lines[found->second].copies;
            continue;
        }
        lines.push_back({md5(questions[i]), i, std::int64_t(i + 1), 1});
    }
    // Ordered by key for the server, the place still carries each question's order among the
    // lines.
    std::sort(lines.begin(), lines.end(),
              [](const ImportLine &a, const ImportLine &b) { return a.key < b.key; });
    return lines;
}

// A one-dimensional array's binary form: its header, then each element's length and bytes.
template <typename Value>
PgParam pgArray(unsigned arrayType, unsigned elementType, const std::vector<Value> &values,
                PgParam (*element)(Value))
{
    // The same layout as pgByteaArray. put32 borrows pgInt4's big-endian bytes, and each element
    // gives its own length: 8 bytes for pgInt8, 4 for pgInt4.
    PgParam param{arrayType, {}};
    const auto put32 = [&](std::int32_t value) { param.bytes += pgInt4(value).bytes; };
    put32(1);
    put32(0);
    put32(std::int32_t(elementType));
    put32(std::int32_t(values.size()));
    put32(1);
    for (const Value value : values) {
        const PgParam one = element(value);
        put32(std::int32_t(one.bytes.size()));
        param.bytes += one.bytes;
    }
    return param;
}

PgParam pgInt8Array(const std::vector<std::int64_t> &values)
{
    // The element type number is the one pgInt8 gives its values.
    return pgArray<std::int64_t>(1016, 20, values, &pgInt8);
}

PgParam pgInt4Array(const std::vector<std::int32_t> &values)
{
    return pgArray<std::int32_t>(1007, 23, values, &pgInt4);
}

std::string int8Bytes(std::int64_t value)
{
    return pgInt8(value).bytes;
}

std::string int4Bytes(std::int32_t value)
{
    return pgInt4(value).bytes;
}

} // namespace

ClientDrawId newClientDrawId()
{
    ClientDrawId id{};
    std::size_t got = 0;
    // Short reads go on from where they stopped, and a call that gives nothing is simply made
    // again.
    while (got < id.size()) {
        const ssize_t n = ::getrandom(id.data() + got, id.size() - got, 0);
        if (n > 0)
            got += std::size_t(n);
    }
    // A version 4 UUID: random but for its version and variant bits.
    id[6] = static_cast<unsigned char>((id[6] & 0x0f) | 0x40);
    id[8] = static_cast<unsigned char>((id[8] & 0x3f) | 0x80);
    return id;
}

// Hex pairs, with dashes before bytes 4, 6, 8 and 10: the 8-4-4-4-12 text form. The 3-byte buffer
// holds two digits and the NUL.
std::string clientDrawIdText(const ClientDrawId &id)
{
    std::string text;
    char hex[3];
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        std::snprintf(hex, sizeof hex, "%02x", id[i]);
        text += hex;
    }
    return text;
}

// Any old connection is dropped, so connection() connects anew to `conninfo` and throws as it
// does.
void ServerBase::open(const std::string &conninfo, const LockWait &wait)
{
    m_conninfo = conninfo;
    m_name = displayNameOf(conninfo);
    m_connection.drop();
    connection(wait);
}

// Reuses a usable connection. Otherwise it connects, sets the session's timeouts and checks the
// schema version. A wait.limit of 5000 ms becomes lock_timeout "5000ms". A schema still absent
// here is no failure: the first write makes it.
PgConnection &ServerBase::connection(const LockWait &wait)
{
    if (m_connection.usable())
        return m_connection;
    try {
        m_connection = PgConnection::connect(m_conninfo, wait);
        m_name = m_connection.displayName();
        // A transaction whose client went away unseen (a network cut) holds its rows no longer
        // than this; a wait for another's lock is given up at the caller's limit, as a file's.
        m_connection.exec("SELECT set_config('idle_in_transaction_session_timeout', $1, false), "
                          "set_config('lock_timeout', $2, false)",
                          {pgText("60s"), pgText(std::to_string(wait.limit.count()) + "ms")});
        const PgResult present =
            m_connection.exec("SELECT (to_regnamespace('quizgen') IS NOT NULL)::int");
        if (present.int4(0, 0) == 1) {
            try {
                const int version = m_connection.exec("SELECT quizgen.schema_version()").int4(0, 0);
                // Version 1 is upgraded in place. Any other version than this quizgen's drops the
                // connection and refuses the base; that EServerFailure is no PgError and passes
                // the catch below.
                if (version == 1) {
                    upgradeFrom1(wait);
                } else if (version != schemaVersion) {
                    m_connection.drop();
                    throw EServerFailure(EServerFailure::Kind::NoBase, m_name,
                                         std::string(version > schemaVersion
                                                         ? "made by a newer quizgen"
                                                         : "made by an older quizgen") +
                                             " (schema version " + std::to_string(version) + ")");
                }
            } catch (const PgError &error) {
                // A role without rights learns so from what it tries to do.
                if (error.sqlState() != "42501")
                    throw;
            }
        }
    } catch (const PgError &error) {
        // Any PgError while connecting or setting up leaves no connection behind. The user's
        // giving up is kept apart from the server being out of reach.
        m_connection.drop();
        if (error.state() == PgError::State::GivenUp)
            throw EBaseWaitGivenUp(m_name);
        throw EServerFailure(EServerFailure::Kind::Unreachable, m_name, error.what(),
                             error.sqlState());
    }
    return m_connection;
}

// Runs in one transaction under the same advisory lock as a first schema. The version is read
// again under the lock, and the old schema is renamed before the new one is made and filled from
// it.
void ServerBase::upgradeFrom1(const LockWait &wait)
{
    PgConnection &conn = m_connection;
    try {
        conn.exec("BEGIN", {}, wait);
        // One upgrade at a time, as one first writer makes the schema; one made meanwhile is
        // found done.
        conn.exec("SELECT pg_advisory_xact_lock($1)", {pgInt8(schemaLockKey)}, wait);
        if (conn.exec("SELECT version FROM quizgen.schema_info").int4(0, 0) == 1) {
            conn.exec("ALTER SCHEMA quizgen RENAME TO quizgen_v1");
            conn.run(schemaSql);
            conn.run(migrateFrom1Sql);
        }
        conn.exec("COMMIT", {}, wait);
    } catch (const PgError &error) {
        // Rolled back first, so a failed upgrade leaves version 1 whole.
        conn.abandonTransaction();
        // Only the owner may set the old schema aside: a host's role waits for the owner.
        if (error.sqlState() == "42501") {
            conn.drop();
            throw EServerFailure(EServerFailure::Kind::NoBase, m_name,
                                 "made by an older quizgen (schema version 1): the first "
                                 "connection of its owner upgrades it");
        }
        throw;
    }
}

// Always throws. A lost connection is dropped before anything else. A loss after COMMIT was sent
// leaves the outcome unknown; otherwise the SQLSTATE picks the kind of failure.
void ServerBase::raise(const PgError &error, bool committing)
{
    using Kind = EServerFailure::Kind;
    if (error.state() == PgError::State::Lost)
        m_connection.drop();
    if (error.state() == PgError::State::GivenUp)
        throw EBaseWaitGivenUp(m_name);
    if (committing && error.state() == PgError::State::Lost)
        throw EServerFailure(Kind::OutcomeUnknown, m_name, error.what(), error.sqlState());
    const std::string &state = error.sqlState();
    if (state == "42501")
        throw EServerFailure(Kind::NoRights, m_name, error.what(), state);
    // No schema quizgen, or none of its functions.
    if (state == "3F000" || state == "42883" || state == "42P01")
        throw EServerFailure(Kind::NoBase, m_name, error.what(), state);
    throw EServerFailure(Kind::NotMade, m_name, error.what(), state);
}

template <typename Change>
auto ServerBase::transact(const Change &change, const LockWait &wait, bool makesBase)
{
    // A connection found lost at BEGIN had nothing in flight: one new connection is tried.
    for (int attempt = 0;; ++attempt) {
        // BEGIN has one retry: a connection lost at BEGIN had nothing under way, so a fresh one is
        // safe. A second loss, or any other failure, is raised.
        PgConnection &conn = connection(wait);
        try {
            conn.exec("BEGIN", {}, wait);
            break;
        } catch (const PgError &error) {
            if (error.state() == PgError::State::Lost && attempt == 0) {
                m_connection.drop();
                continue;
            }
            raise(error, false);
        }
    }
    // The connection on which BEGIN succeeded; a retry may have replaced the one first taken.
    PgConnection &conn = m_connection;
    const int pid = conn.serverPid();
    // serverStepReached may answer LoseConnection at a step. The connection is then dropped, and
    // since no commit was sent, nothing was made.
    const auto loseAt = [&](ServerStep step) {
        if (serverStepReached(step, pid) == ServerStepAnswer::LoseConnection) {
            conn.drop();
            throw EServerFailure(EServerFailure::Kind::NotMade, m_name,
                                 "the connection was lost before the commit");
        }
    };
    try {
        loseAt(ServerStep::Begun);
        // Only writers that may meet an empty server make the schema, inside this same
        // transaction.
        if (makesBase)
            makeBaseIfMissing(conn, wait);
        auto result = change(conn);
        loseAt(ServerStep::Changed);
        // A connection the server has ended already is known lost before the commit is sent.
        if (!conn.stillThere())
            throw PgError("the server ended the connection before the commit", {},
                          PgError::State::Lost);
        conn.send("COMMIT");
        // The commit point: from here a lost connection leaves the outcome unknown.
        if (serverStepReached(ServerStep::CommitSent, pid) == ServerStepAnswer::LoseConnection) {
            conn.drop();
            throw EServerFailure(EServerFailure::Kind::OutcomeUnknown, m_name,
                                 "the connection was lost before the commit was answered");
        }
        try {
            // A commit is not cancelled half-way: it is waited for.
            conn.finish();
        } catch (const PgError &error) {
            // committing=true: a loss here becomes OutcomeUnknown instead of NotMade.
            raise(error, true);
        }
        return result;
    } catch (const PgError &error) {
        // A failure anywhere after BEGIN, including the change's own exceptions, rolls back, or
        // drops the connection where even that fails.
        conn.abandonTransaction();
        raise(error, false);
    } catch (...) {
        conn.abandonTransaction();
        throw;
    }
}

// The advisory lock is held to the transaction's end. The second check, made after the lock is
// taken, finds a schema another first writer committed meanwhile, so schemaSql runs at most once.
void ServerBase::makeBaseIfMissing(PgConnection &conn, const LockWait &wait)
{
    // Read from the catalog with each statement's snapshot: a name looked up through the
    // server's caches could still miss a schema another first writer committed while this one
    // waited for the lock.
    const std::string present =
        "SELECT count(*)::int FROM pg_catalog.pg_namespace WHERE nspname = 'quizgen'";
    if (conn.exec(present).int4(0, 0) == 1)
        return;
    conn.exec("SELECT pg_advisory_xact_lock($1)", {pgInt8(schemaLockKey)}, wait);
    if (conn.exec(present).int4(0, 0) == 0)
        conn.run(schemaSql);
}

// One statement outside any transaction, with the same single reconnect as transact's BEGIN on a
// first loss.
PgResult ServerBase::read(const std::string &sql, const std::vector<PgParam> &params,
                          const LockWait &wait)
{
    for (int attempt = 0;; ++attempt) {
        PgConnection &conn = connection(wait);
        try {
            return conn.exec(sql, params, wait);
        } catch (const PgError &error) {
            if (error.state() == PgError::State::Lost && attempt == 0) {
                m_connection.drop();
                continue;
            }
            raise(error, false);
        }
    }
}

bool ServerBase::exists(const LockWait &wait)
{
    return read("SELECT (to_regnamespace('quizgen') IS NOT NULL)::int", {}, wait).int4(0, 0) == 1;
}

std::int64_t ServerBase::count(const LockWait &wait)
{
    // Without the schema, the count is 0 rather than a NoBase failure.
    if (!exists(wait))
        return 0;
    return read("SELECT quizgen.questions_left()", {}, wait).int8(0, 0);
}

ServerChange ServerBase::draw(int wanted, const ClientDrawId &id, const LockWait &wait)
{
    // The draw is recorded under `id`; outcomeOf asks the server for the draw made under the same
    // id.
    return transact(
        [&](PgConnection &conn) {
            return changeFrom(conn.exec(
                "SELECT event_id, question FROM quizgen.draw($1, $2, $3, $4)",
                {pgInt4(wanted), pgUuid(id), pgText(clientHostName()), pgInt4(localUtcOffset())},
                wait));
        },
        wait);
}

std::optional<ServerChange> ServerBase::outcomeOf(const ClientDrawId &id, const LockWait &wait)
{
    ServerChange change = changeFrom(
        read("SELECT event_id, question FROM quizgen.draw_outcome($1)", {pgUuid(id)}, wait));
    // A zero eventId is taken as no draw made under `id`.
    if (change.eventId == 0)
        return std::nullopt;
    return change;
}

ServerChange ServerBase::drawNamed(const std::vector<Line> &named, const ClientDrawId &id,
                                   const LockWait &wait)
{
    return transact(
        [&](PgConnection &conn) {
            return changeFrom(
                conn.exec("SELECT event_id, question FROM quizgen.draw_named($1, $2, $3, $4)",
                          {pgByteaArray(named), pgUuid(id), pgText(clientHostName()),
                           pgInt4(localUtcOffset())},
                          wait));
        },
        wait);
}

ServerReturn ServerBase::returnDraw(std::int64_t drawEvent, const LockWait &wait)
{
    return transact(
        [&](PgConnection &conn) {
            // The event id comes from the first row, and only the Returned fates go to
            // `questions`. The server's QG001 and QG002 become EReturnRefused, which still passes
            // transact's rollback.
            try {
                const PgResult rows = conn.exec(
                    "SELECT event_id, question, fate, later_seconds, later_offset "
                    "FROM quizgen.return_draw($1, $2, $3)",
                    {pgInt8(drawEvent), pgText(clientHostName()), pgInt4(localUtcOffset())}, wait);
                ServerReturn made;
                made.fates = fatesFrom(rows, 1);
                if (rows.rows() > 0)
                    made.eventId = rows.int8(0, 0);
                for (const QuestionFate &fate : made.fates)
                    if (fate.kind == QuestionFate::Returned)
                        made.questions.push_back(fate.question);
                return made;
            } catch (const PgError &error) {
                using Why = EReturnRefused::Why;
                static const std::map<std::string, Why> refusals = {{"QG001", Why::NoSuchEvent},
                                                                    {"QG002", Why::NotADraw}};
                const auto refusal = refusals.find(error.sqlState());
                if (refusal != refusals.end())
                    throw EReturnRefused(refusal->second, drawEvent);
                throw;
            }
        },
        wait);
}

std::vector<QuestionFate> ServerBase::drawFate(std::int64_t drawEvent, const LockWait &wait)
{
    return fatesFrom(
        read("SELECT question, fate, later_seconds, later_offset FROM quizgen.draw_fate($1)",
             {pgInt8(drawEvent)}, wait),
        0);
}

BaseFile::AdditionCounts ServerBase::importQuestions(const std::vector<Line> &questions,
                                                     const LockWait &wait)
{
    // Each question goes once, with how many lines held it: the server counts a repeat as a
    // base file does, in the base unless it is asked.
    const std::vector<ImportLine> lines = importLines(questions);
    // Lines are counted at their size plus 24 bytes. A piece is sent before a line that would take
    // it past importPieceBytes; a single line larger than that still goes alone. The counts are
    // summed over the pieces.
    return transact(
        [&](PgConnection &conn) {
            BaseFile::AdditionCounts counts;
            // Planned for any array, the import's statements are never planned around the lines
            // themselves: a plan made for the values in hand would copy the whole array into
            // itself for each statement, most of what a large import cost.
            conn.exec("SELECT set_config('plan_cache_mode', 'force_generic_plan', true)", {}, wait);
            std::vector<std::string_view> piece;
            std::vector<std::int64_t> places;
            std::vector<std::int32_t> copies;
            std::size_t pieceBytes = 0;
            const auto send = [&] {
                const PgResult result =
                    conn.exec("SELECT added_count, in_base_count, asked_count "
                              "FROM quizgen.import($1, $2, $3, $4, $5)",
                              {pgByteaArray(piece), pgInt8Array(places), pgInt4Array(copies),
                               pgText(clientHostName()), pgInt4(localUtcOffset())},
                              wait);
                counts.added += int(result.int8(0, 0));
                counts.inBase += int(result.int8(0, 1));
                counts.asked += int(result.int8(0, 2));
                piece.clear();
                places.clear();
                copies.clear();
                pieceBytes = 0;
            };
            for (const ImportLine &line : lines) {
                const Line &question = questions[line.index];
                if (pieceBytes + question.size() + 24 > importPieceBytes && !piece.empty())
                    send();
                piece.push_back(question);
                places.push_back(line.place);
                copies.push_back(line.copies);
                pieceBytes += question.size() + 24;
            }
            if (!piece.empty())
                send();
            return counts;
        },
        wait, true);
}

std::vector<BaseFile::Addition> ServerBase::judgeImport(const std::vector<Line> &questions,
                                                        const LockWait &wait)
{
    using Addition = BaseFile::Addition;
    // Questions the judgement does not reach stay Added.
    std::vector<Addition> additions(questions.size(), Addition::Added);
    // With no schema yet, only repeats within the list itself are marked, from their second line
    // on.
    if (!exists(wait)) {
        std::unordered_set<std::string_view> seen;
        for (std::size_t i = 0; i < questions.size(); ++i)
            if (!seen.insert(questions[i]).second)
                additions[i] = Addition::Repeated;
        return additions;
    }
    const PgResult judged =
        read("SELECT quizgen.judge_import($1)", {pgByteaArray(questions)}, wait);
    const std::string_view letters = judged.bytes(0, 0);
    // One letter per question, in order: "abr" gives Asked, InBase, Repeated. Letters beyond the
    // list are ignored, and a short answer leaves the rest Added.
    for (std::size_t i = 0; i < questions.size() && i < letters.size(); ++i)
        additions[i] = letters[i] == 'a'   ? Addition::Asked
                       : letters[i] == 'r' ? Addition::Repeated
                       : letters[i] == 'b' ? Addition::InBase
                                           : Addition::Added;
    return additions;
}

std::vector<ServerEvent> ServerBase::history(std::int64_t after, const LockWait &wait)
{
    // Events after the id `after`, each with its questions, folded by eventsFrom.
    return eventsFrom(read(historyQuery, {pgInt8(after)}, wait));
}

std::vector<ListedEvent> ServerBase::listEvents(std::int64_t after, const LockWait &wait)
{
    const PgResult rows =
        read("SELECT event_id, at_seconds, utc_offset, kind, login, host, label, returns, "
             "questions, first_question FROM quizgen.events_listed($1)",
             {pgInt8(after)}, wait);
    std::vector<ListedEvent> events;
    events.reserve(std::size_t(rows.rows()));
    for (int row = 0; row < rows.rows(); ++row) {
        ListedEvent event;
        event.id = rows.int8(row, 0);
        event.time = eventTime(rows.int8(row, 1), rows.int4(row, 2));
        event.kind = kindNamed(rows.bytes(row, 3)).value_or(HistoryKind::Draw);
        event.user = std::string(rows.bytes(row, 4));
        event.host = std::string(rows.bytes(row, 5));
        event.label = std::string(rows.bytes(row, 6));
        if (!rows.isNull(row, 7))
            event.returnsDraw = rows.int8(row, 7);
        // A count and the first question only; eventQuestions fetches the rest of an event.
        event.count = std::size_t(rows.int4(row, 8));
        if (!rows.isNull(row, 9))
            event.firstQuestion = Line(rows.bytes(row, 9));
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<Line> ServerBase::eventQuestions(std::int64_t event, const LockWait &wait)
{
    const PgResult rows =
        read("SELECT question FROM quizgen.event_questions_of($1)", {pgInt8(event)}, wait);
    std::vector<Line> questions;
    questions.reserve(std::size_t(rows.rows()));
    for (int row = 0; row < rows.rows(); ++row)
        questions.emplace_back(rows.bytes(row, 0));
    return questions;
}

std::vector<Line> ServerBase::questionsLeft(const LockWait &wait)
{
    // No schema gives an empty list rather than a NoBase failure.
    if (!exists(wait))
        return {};
    const PgResult rows = read(questionsLeftQuery, {}, wait);
    std::vector<Line> questions;
    questions.reserve(std::size_t(rows.rows()));
    for (int row = 0; row < rows.rows(); ++row)
        questions.emplace_back(rows.bytes(row, 0));
    return questions;
}

// Returns how many of the base's lines were left out: repeats, and questions the history shows as
// drawn out. Everything goes in one transaction, with the tables locked and found empty. Rows go
// through binary COPY into temporary tables, then into the schema's tables with their keys.
int ServerBase::copyIn(const BaseContents &contents, const LockWait &wait)
{
    // The times are read before anything is sent: a history with a time of no known form is
    // refused whole.
    std::vector<std::pair<std::int64_t, int>> times;
    for (std::size_t i = 0; i < contents.events.size(); ++i) {
        const auto time = parseEventTime(contents.events[i].time);
        if (!time)
            throw EServerFailure(EServerFailure::Kind::NotMade, m_name,
                                 "event " + std::to_string(i + 1) +
                                     " of the history has no time "
                                     "of the form 2026-12-12T23:14:05+03:00: \"" +
                                     utf8Text(contents.events[i].time) + "\"");
        times.push_back(*time);
    }
    // Rows go in pieces of a megabyte.
    const auto copyRows = [](PgConnection &conn, const std::string &sql, const auto &rowsOf) {
        conn.copyIn(sql, [&](const auto &send) {
            std::string rows = pgCopyHeader();
            rowsOf([&](std::initializer_list<std::optional<std::string_view>> fields) {
                appendPgCopyRow(rows, fields);
                if (rows.size() > (1u << 20)) {
                    send(rows);
                    rows.clear();
                }
            });
            send(rows + pgCopyTrailer());
        });
    };
    // An empty text goes as a null field.
    const auto optional = [](const std::string &text) -> std::optional<std::string_view> {
        if (text.empty())
            return std::nullopt;
        return std::string_view(text);
    };
    return transact(
        [&](PgConnection &conn) {
            conn.exec("LOCK TABLE quizgen.questions, quizgen.events, quizgen.event_questions "
                      "IN EXCLUSIVE MODE",
                      {}, wait);
            // Checked after the lock, so no other writer can add rows between the check and the
            // copy.
            if (conn.exec("SELECT (EXISTS (SELECT 1 FROM quizgen.questions) OR "
                          "EXISTS (SELECT 1 FROM quizgen.events))::int")
                    .int4(0, 0) == 1)
                throw EBaseNotEmpty(m_name);
            int leftOut = 0;
            // The base's questions and the history's go in through tables of this
            // transaction's own, to be given their keys on the way.
            conn.exec("CREATE TEMPORARY TABLE quizgen_copied_base (place bigint, body bytea) "
                      "ON COMMIT DROP");
            conn.exec("CREATE TEMPORARY TABLE quizgen_copied_lines "
                      "(event_id bigint, position bigint, body bytea) ON COMMIT DROP");
            copyRows(conn, "COPY quizgen_copied_base (place, body) FROM STDIN (FORMAT binary)",
                     [&](const auto &row) {
                         // A place is the count of distinct questions so far: ["a", "a", "b"]
                         // gives a at 1 and b at 2, with leftOut 1.
                         std::unordered_set<std::string_view> seen;
                         for (const Line &question : contents.questions) {
                             if (question.empty())
                                 continue;
                             if (!seen.insert(question).second) {
                                 ++leftOut;
                                 continue;
                             }
                             row({int8Bytes(std::int64_t(seen.size())), question});
                         }
                     });
            copyRows(conn,
                     "COPY quizgen.events (id, at, utc_offset, kind, login, host, questions, "
                     "ext_id, ext_returns) FROM STDIN (FORMAT binary)",
                     [&](const auto &row) {
                         for (std::size_t i = 0; i < contents.events.size(); ++i) {
                             const HistoryEvent &event = contents.events[i];
                             // Times go in PostgreSQL's form: microseconds since 2000-01-01 UTC.
                             // Each event's id is its position in the history, from 1.
                             row({int8Bytes(std::int64_t(i + 1)),
                                  int8Bytes((times[i].first - postgresEpoch) * 1000000),
                                  int4Bytes(times[i].second),
                                  std::string_view(historyKindName(event.kind)),
                                  utf8Text(event.user), utf8Text(event.host),
                                  int4Bytes(std::int32_t(event.questions.size())),
                                  optional(event.id), optional(event.returns)});
                         }
                     });
            copyRows(conn,
                     "COPY quizgen_copied_lines (event_id, position, body) FROM STDIN "
                     "(FORMAT binary)",
                     [&](const auto &row) {
                         for (std::size_t i = 0; i < contents.events.size(); ++i) {
                             const std::vector<Line> &questions = contents.events[i].questions;
                             for (std::size_t k = 0; k < questions.size(); ++k)
                                 row({int8Bytes(std::int64_t(i + 1)),
                                      int8Bytes(std::int64_t(k + 1)), questions[k]});
                         }
                     });
            // Every question once: the base's in their order, then those the history alone
            // names.
            conn.exec("INSERT INTO quizgen.questions (key, body, in_base, place) "
                      "SELECT DISTINCT ON (x.key) x.key, x.body, x.in_base, x.place FROM ("
                      "SELECT quizgen.question_key(b.body) AS key, b.body, true AS in_base, "
                      "b.place, 0 AS pass FROM quizgen_copied_base b UNION ALL "
                      "SELECT quizgen.question_key(l.body), l.body, false, 0, 1 "
                      "FROM quizgen_copied_lines l) x ORDER BY x.key, x.pass, x.place");
            // Keyed with the same quizgen.question_key as the questions just inserted, so each
            // line finds its question.
            conn.exec("INSERT INTO quizgen.event_questions (event_id, position, key) "
                      "SELECT l.event_id, l.position, quizgen.question_key(l.body) "
                      "FROM quizgen_copied_lines l");
            // The sequence goes on after the copied ids; an empty history leaves it untouched.
            if (!contents.events.empty())
                conn.exec("SELECT setval(pg_get_serial_sequence('quizgen.events', 'id'), $1)",
                          {pgInt8(std::int64_t(contents.events.size()))});
            // A return names the draw it gives back, where the history holds that draw; once.
            conn.exec("UPDATE quizgen.events r SET returns = m.draw_id, ext_returns = NULL "
                      "FROM (SELECT DISTINCT ON (d.id) g.id AS return_id, d.id AS draw_id "
                      "FROM quizgen.events g JOIN quizgen.events d "
                      "ON d.ext_id = g.ext_returns AND d.kind = 'draw' AND d.id < g.id "
                      "WHERE g.kind = 'return' ORDER BY d.id, g.id) m WHERE r.id = m.return_id");
            // What the history holds as asked, with the last draw or return of each question:
            // those the base holds too leave it.
            leftOut +=
                conn.exec("WITH net AS MATERIALIZED ("
                          "SELECT eq.key, sum(CASE e.kind WHEN 'draw' THEN 1 ELSE -1 END) "
                          "AS times, max(e.id) AS last_event "
                          "FROM quizgen.event_questions eq "
                          "JOIN quizgen.events e ON e.id = eq.event_id "
                          "WHERE e.kind IN ('draw', 'return') GROUP BY eq.key"
                          "), leaving AS (SELECT count(*)::integer AS n "
                          "FROM quizgen.questions q JOIN net ON net.key = q.key "
                          "WHERE q.in_base AND net.times > 0"
                          "), changed AS (UPDATE quizgen.questions q "
                          "SET times = greatest(n.times, 0), "
                          "in_base = q.in_base AND n.times <= 0, last_event = n.last_event "
                          "FROM net n WHERE q.key = n.key RETURNING 1) "
                          "SELECT (SELECT l.n FROM leaving l), (SELECT count(*) FROM changed)")
                    .int4(0, 0);
            // Shard 0 carries the whole count of questions in the base, and every other shard 0.
            conn.exec("UPDATE quizgen.tally SET questions = CASE WHEN shard = 0 THEN "
                      "(SELECT count(*) FROM quizgen.questions WHERE in_base) ELSE 0 END");
            return leftOut;
        },
        wait, true);
}

BaseContents ServerBase::copyOut(const LockWait &wait)
{
    // Without transact: a read-only copy has nothing to commit that could be lost.
    PgConnection &conn = connection(wait);
    BaseContents contents;
    try {
        // One snapshot for the questions and the history: a draw meanwhile is in both or in
        // neither.
        conn.exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", {}, wait);
        const PgResult questions = conn.exec(questionsLeftQuery, {}, wait);
        for (int row = 0; row < questions.rows(); ++row)
            contents.questions.emplace_back(questions.bytes(row, 0));
        // From 0, the whole history. The server's event ids are dropped, and only each file-form
        // event is kept.
        for (ServerEvent &event : eventsFrom(conn.exec(historyQuery, {pgInt8(0)}, wait)))
            contents.events.push_back(std::move(event.event));
        conn.exec("COMMIT");
    } catch (const PgError &error) {
        conn.abandonTransaction();
        raise(error, false);
    } catch (...) {
        conn.abandonTransaction();
        throw;
    }
    return contents;
}
