// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/serverbase.h"

#include "server/schemasql.h"
#include "server/serverfailure.h"
#include "server/serversteps.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <sys/random.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// The advisory lock under which a first writer makes the schema, so that two first imports at
// once make it once.
constexpr std::int64_t schemaLockKey = 0x71756967656e; // "quigen"

// The schema version this quizgen makes and understands.
constexpr int schemaVersion = 1;

// One import's lines go to the server in pieces no larger than this: a value PostgreSQL takes
// may not pass 1 GB.
constexpr std::size_t importPieceBytes = 256u << 20;

// PostgreSQL's timestamps count microseconds from 2000-01-01 UTC.
constexpr std::int64_t postgresEpoch = 946684800;

std::string clientHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "?";
    return name;
}

// Seconds east of UTC of this host's local time now.
int localUtcOffset()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    ::localtime_r(&now, &local);
    return int(local.tm_gmtoff);
}

// A time as a base file's history writes it, 2026-12-12T23:14:05+03:00: the local time of
// the host that made the event.
std::string eventTime(std::int64_t seconds, int offset)
{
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

std::optional<HistoryKind> kindNamed(std::string_view name)
{
    for (const HistoryKind kind : {HistoryKind::Draw, HistoryKind::Return, HistoryKind::Import})
        if (name == historyKindName(kind))
            return kind;
    return std::nullopt;
}

ServerChange changeFrom(const PgResult &rows)
{
    ServerChange change;
    for (int row = 0; row < rows.rows(); ++row) {
        change.eventId = rows.int8(row, 0);
        change.questions.emplace_back(rows.bytes(row, 1));
    }
    return change;
}

constexpr const char *historyQuery =
    "SELECT event_id, at_seconds, utc_offset, kind, login, host, returns, client_draw, question "
    "FROM quizgen.history($1)";

std::vector<ServerEvent> eventsFrom(const PgResult &rows)
{
    std::vector<ServerEvent> events;
    for (int row = 0; row < rows.rows(); ++row) {
        const std::int64_t id = rows.int8(row, 0);
        if (events.empty() || events.back().id != id) {
            ServerEvent event;
            event.id = id;
            event.event.time = eventTime(rows.int8(row, 1), rows.int4(row, 2));
            event.event.kind = kindNamed(rows.bytes(row, 3)).value_or(HistoryKind::Draw);
            event.event.user = std::string(rows.bytes(row, 4));
            event.event.host = std::string(rows.bytes(row, 5));
            if (!rows.isNull(row, 6))
                event.returnsDraw = rows.int8(row, 6);
            if (!rows.isNull(row, 7))
                event.clientDrawId = rows.uuid(row, 7);
            events.push_back(std::move(event));
        }
        if (!rows.isNull(row, 8))
            events.back().event.questions.emplace_back(rows.bytes(row, 8));
    }
    return events;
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

bool ServerBase::isServerName(std::string_view name)
{
    return name.starts_with("postgresql://") || name.starts_with("postgres://");
}

void ServerBase::open(const std::string &conninfo, const LockWait &wait)
{
    m_conninfo = conninfo;
    m_name = displayNameOf(conninfo);
    m_connection.drop();
    connection(wait);
}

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
                if (version > schemaVersion) {
                    m_connection.drop();
                    throw EServerFailure(EServerFailure::Kind::NoBase, m_name,
                                         "made by a newer quizgen (schema version " +
                                             std::to_string(version) + ")");
                }
            } catch (const PgError &error) {
                // A role without rights learns so from what it tries to do.
                if (error.sqlState() != "42501")
                    throw;
            }
        }
    } catch (const PgError &error) {
        m_connection.drop();
        if (error.state() == PgError::State::GivenUp)
            throw EBaseWaitGivenUp(m_name);
        throw EServerFailure(EServerFailure::Kind::Unreachable, m_name, error.what(),
                             error.sqlState());
    }
    return m_connection;
}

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
    PgConnection &conn = m_connection;
    const int pid = conn.serverPid();
    const auto loseAt = [&](ServerStep step) {
        if (serverStepReached(step, pid) == ServerStepAnswer::LoseConnection) {
            conn.drop();
            throw EServerFailure(EServerFailure::Kind::NotMade, m_name,
                                 "the connection was lost before the commit");
        }
    };
    const auto abandon = [&] {
        if (!conn.usable())
            return;
        try {
            conn.exec("ROLLBACK");
        } catch (const PgError &) {
            conn.drop();
        }
    };
    try {
        loseAt(ServerStep::Begun);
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
            raise(error, true);
        }
        return result;
    } catch (const PgError &error) {
        abandon();
        raise(error, false);
    } catch (...) {
        abandon();
        throw;
    }
}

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
    if (!exists(wait))
        return 0;
    return read("SELECT quizgen.questions_left()", {}, wait).int8(0, 0);
}

ServerChange ServerBase::draw(int wanted, const ClientDrawId &id, const LockWait &wait)
{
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
    if (change.eventId == 0)
        return std::nullopt;
    return change;
}

ServerChange ServerBase::returnDraw(std::int64_t drawEvent, const LockWait &wait)
{
    return transact(
        [&](PgConnection &conn) {
            try {
                return changeFrom(conn.exec(
                    "SELECT event_id, question FROM quizgen.return_draw($1, $2, $3)",
                    {pgInt8(drawEvent), pgText(clientHostName()), pgInt4(localUtcOffset())}, wait));
            } catch (const PgError &error) {
                using Why = EReturnRefused::Why;
                static const std::map<std::string, Why> refusals = {{"QG001", Why::NoSuchEvent},
                                                                    {"QG002", Why::NotADraw},
                                                                    {"QG003", Why::ReturnedAlready},
                                                                    {"QG004", Why::DrawnAgain}};
                const auto refusal = refusals.find(error.sqlState());
                if (refusal != refusals.end())
                    throw EReturnRefused(refusal->second, drawEvent);
                throw;
            }
        },
        wait);
}

BaseFile::AdditionCounts ServerBase::importQuestions(const std::vector<Line> &questions,
                                                     const LockWait &wait)
{
    return transact(
        [&](PgConnection &conn) {
            BaseFile::AdditionCounts counts;
            std::vector<Line> piece;
            std::size_t pieceBytes = 0;
            const auto send = [&] {
                const PgResult result = conn.exec(
                    "SELECT added, in_base, asked FROM quizgen.import($1, $2, $3)",
                    {pgByteaArray(piece), pgText(clientHostName()), pgInt4(localUtcOffset())},
                    wait);
                counts.added += int(result.int8(0, 0));
                counts.inBase += int(result.int8(0, 1));
                counts.asked += int(result.int8(0, 2));
                piece.clear();
                pieceBytes = 0;
            };
            for (const Line &question : questions) {
                if (pieceBytes + question.size() + 4 > importPieceBytes && !piece.empty())
                    send();
                piece.push_back(question);
                pieceBytes += question.size() + 4;
            }
            if (!piece.empty())
                send();
            return counts;
        },
        wait, true);
}

std::vector<ServerEvent> ServerBase::history(std::int64_t after, const LockWait &wait)
{
    return eventsFrom(read(historyQuery, {pgInt8(after)}, wait));
}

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
    return transact(
        [&](PgConnection &conn) {
            conn.exec("LOCK TABLE quizgen.questions, quizgen.events, quizgen.event_questions, "
                      "quizgen.asked IN EXCLUSIVE MODE",
                      {}, wait);
            if (conn.exec("SELECT (EXISTS (SELECT 1 FROM quizgen.questions) OR "
                          "EXISTS (SELECT 1 FROM quizgen.events))::int")
                    .int4(0, 0) == 1)
                throw EBaseNotEmpty(m_name);
            int leftOut = 0;
            // The questions go in through a table of this transaction's own, to be given
            // their keys on the way.
            conn.exec("CREATE TEMPORARY TABLE quizgen_copied (ord bigint, body bytea) "
                      "ON COMMIT DROP");
            conn.copyIn(
                "COPY quizgen_copied (ord, body) FROM STDIN (FORMAT binary)",
                [&](const auto &send) {
                    std::unordered_set<std::string_view> seen;
                    std::string rows = pgCopyHeader();
                    for (const Line &question : contents.questions) {
                        if (question.empty())
                            continue;
                        if (!seen.insert(question).second) {
                            ++leftOut;
                            continue;
                        }
                        appendPgCopyRow(rows, {int8Bytes(std::int64_t(seen.size())), question});
                        if (rows.size() > (1u << 20)) {
                            send(rows);
                            rows.clear();
                        }
                    }
                    send(rows + pgCopyTrailer());
                });
            conn.exec("INSERT INTO quizgen.questions (body, draw_key) "
                      "SELECT body, quizgen.question_key(body) FROM quizgen_copied ORDER BY ord");
            conn.copyIn("COPY quizgen.events (id, at, utc_offset, kind, login, host) FROM STDIN "
                        "(FORMAT binary)",
                        [&](const auto &send) {
                            std::string rows = pgCopyHeader();
                            for (std::size_t i = 0; i < contents.events.size(); ++i) {
                                const HistoryEvent &event = contents.events[i];
                                appendPgCopyRow(
                                    rows, {int8Bytes(std::int64_t(i + 1)),
                                           int8Bytes((times[i].first - postgresEpoch) * 1000000),
                                           int4Bytes(times[i].second),
                                           std::string_view(historyKindName(event.kind)),
                                           utf8Text(event.user), utf8Text(event.host)});
                                if (rows.size() > (1u << 20)) {
                                    send(rows);
                                    rows.clear();
                                }
                            }
                            send(rows + pgCopyTrailer());
                        });
            conn.copyIn("COPY quizgen.event_questions (event_id, position, body) FROM STDIN "
                        "(FORMAT binary)",
                        [&](const auto &send) {
                            std::string rows = pgCopyHeader();
                            for (std::size_t i = 0; i < contents.events.size(); ++i) {
                                const std::vector<Line> &questions = contents.events[i].questions;
                                for (std::size_t k = 0; k < questions.size(); ++k) {
                                    appendPgCopyRow(rows,
                                                    {int8Bytes(std::int64_t(i + 1)),
                                                     int4Bytes(std::int32_t(k + 1)), questions[k]});
                                    if (rows.size() > (1u << 20)) {
                                        send(rows);
                                        rows.clear();
                                    }
                                }
                            }
                            send(rows + pgCopyTrailer());
                        });
            if (!contents.events.empty())
                conn.exec("SELECT setval(pg_get_serial_sequence('quizgen.events', 'id'), $1)",
                          {pgInt8(std::int64_t(contents.events.size()))});
            // What the history holds as asked, with the last draw or return of each question.
            conn.exec("INSERT INTO quizgen.asked (draw_key, body, times, last_event) "
                      "SELECT quizgen.question_key(q.body), q.body, "
                      "sum(CASE e.kind WHEN 'draw' THEN 1 ELSE -1 END), max(e.id) "
                      "FROM quizgen.events e JOIN quizgen.event_questions q ON q.event_id = e.id "
                      "WHERE e.kind IN ('draw', 'return') GROUP BY q.body "
                      "HAVING sum(CASE e.kind WHEN 'draw' THEN 1 ELSE -1 END) > 0");
            leftOut += conn.exec("DELETE FROM quizgen.questions q USING quizgen.asked a "
                                 "WHERE q.draw_key = a.draw_key AND q.body = a.body RETURNING 1")
                           .rows();
            conn.exec("UPDATE quizgen.tally SET questions = CASE WHEN shard = 0 THEN "
                      "(SELECT count(*) FROM quizgen.questions) ELSE 0 END");
            return leftOut;
        },
        wait, true);
}

BaseContents ServerBase::copyOut(const LockWait &wait)
{
    PgConnection &conn = connection(wait);
    BaseContents contents;
    try {
        // One snapshot for the questions and the history: a draw meanwhile is in both or in
        // neither.
        conn.exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", {}, wait);
        const PgResult questions =
            conn.exec("SELECT body FROM quizgen.questions ORDER BY id", {}, wait);
        for (int row = 0; row < questions.rows(); ++row)
            contents.questions.emplace_back(questions.bytes(row, 0));
        for (ServerEvent &event : eventsFrom(conn.exec(historyQuery, {pgInt8(0)}, wait)))
            contents.events.push_back(std::move(event.event));
        conn.exec("COMMIT");
    } catch (const PgError &error) {
        if (conn.usable()) {
            try {
                conn.exec("ROLLBACK");
            } catch (const PgError &) {
                conn.drop();
            }
        }
        raise(error, false);
    } catch (...) {
        if (conn.usable()) {
            try {
                conn.exec("ROLLBACK");
            } catch (const PgError &) {
                conn.drop();
            }
        }
        throw;
    }
    return contents;
}
