// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/pgconnection.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <endian.h>
#include <libpq-fe.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>

namespace {

// The types' oids, as pg_type has them.
constexpr unsigned oidBytea = 17;
constexpr unsigned oidInt8 = 20;
constexpr unsigned oidInt4 = 23;
constexpr unsigned oidText = 25;
constexpr unsigned oidByteaArray = 1001;
constexpr unsigned oidUuid = 2950;

// A window offers "Отмена" once the server has kept it waiting this long.
constexpr auto patienceBeforeAsking = std::chrono::milliseconds(300);
// The longest one wait on the socket or on the connecting thread blocks before the clock and
// wait.stillWanted are looked at again.
constexpr int pollTickMs = 50;

// Appends the four bytes in network order: 1 becomes 00 00 00 01.
void appendBigEndian32(std::string &out, std::uint32_t value)
{
    const std::uint32_t big = htobe32(value);
    out.append(reinterpret_cast<const char *>(&big), 4);
}

// libpq's messages end in a newline, sometimes after spaces; these are dropped for display.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool isLostState(std::string_view sqlState)
{
    // Connection exceptions; the server shutting down or ending this session.
    return sqlState.starts_with("08") || sqlState == "57P01" || sqlState == "57P02" ||
           sqlState == "57P03";
}

// Walks a libpq option array that ends with a null keyword. An unset or empty value, or a null
// array, gives an empty string, so a caller can fall back to the defaults.
std::string valueOf(const PQconninfoOption *options, const char *keyword)
{
    for (const PQconninfoOption *option = options; option && option->keyword; ++option)
        if (std::strcmp(option->keyword, keyword) == 0 && option->val && *option->val)
            return option->val;
    return {};
}

} // namespace

// The unsigned cast keeps the two's complement bits: -1 goes as ff ff ff ff.
PgParam pgInt4(std::int32_t value)
{
    PgParam param{oidInt4, {}};
    appendBigEndian32(param.bytes, std::uint32_t(value));
    return param;
}

PgParam pgInt8(std::int64_t value)
{
    const std::uint64_t big = htobe64(std::uint64_t(value));
    return {oidInt8, std::string(reinterpret_cast<const char *>(&big), 8)};
}

PgParam pgText(std::string_view text)
{
    return {oidText, std::string(text)};
}

PgParam pgBytea(std::string_view bytes)
{
    return {oidBytea, std::string(bytes)};
}

PgParam pgUuid(const std::array<unsigned char, 16> &uuid)
{
    return {oidUuid, std::string(reinterpret_cast<const char *>(uuid.data()), uuid.size())};
}

PgParam pgByteaArray(std::span<const std::string_view> elements)
{
    // The array's binary form: dimensions, whether it holds nulls, the element type, the length
    // and lower bound of its one dimension, then each element's length and bytes.
    PgParam param{oidByteaArray, {}};
    // Five header words of 4 bytes, then 4 bytes of length per element: the elements "ab" and ""
    // take 20 + 6 + 4 = 30 bytes.
    std::size_t size = 20;
    for (const std::string_view element : elements)
        size += 4 + element.size();
    param.bytes.reserve(size);
    appendBigEndian32(param.bytes, 1);
    appendBigEndian32(param.bytes, 0);
    appendBigEndian32(param.bytes, oidBytea);
    appendBigEndian32(param.bytes, std::uint32_t(elements.size()));
    appendBigEndian32(param.bytes, 1);
    for (const std::string_view element : elements) {
        appendBigEndian32(param.bytes, std::uint32_t(element.size()));
        param.bytes += element;
    }
    return param;
}

PgParam pgByteaArray(const std::vector<Line> &lines)
{
    // Views into `lines`. They are used only while the other overload copies their bytes into the
    // parameter.
    const std::vector<std::string_view> elements(lines.begin(), lines.end());
    return pgByteaArray(elements);
}

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

// Frees the result held before taking over `other`'s. A move onto itself changes nothing.
PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = other.m_result;
        other.m_result = nullptr;
    }
    return *this;
}

// An empty PgResult, as finish() returns when no statement result came, counts as no rows.
int PgResult::rows() const
{
    return m_result ? PQntuples(m_result) : 0;
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

std::string_view PgResult::bytes(int row, int column) const
{
    return {PQgetvalue(m_result, row, column), std::size_t(PQgetlength(m_result, row, column))};
}

std::int64_t PgResult::int8(int row, int column) const
{
    std::uint64_t big = 0;
    // The length is checked before copying, so a column of another type throws (Open, the
    // connection still serves) rather than reading past the value.
    if (PQgetlength(m_result, row, column) != 8)
        throw PgError("a bigint expected in column " + std::to_string(column), {},
                      PgError::State::Open);
    std::memcpy(&big, PQgetvalue(m_result, row, column), 8);
    return std::int64_t(be64toh(big));
}

std::int32_t PgResult::int4(int row, int column) const
{
    std::uint32_t big = 0;
    if (PQgetlength(m_result, row, column) != 4)
        throw PgError("an integer expected in column " + std::to_string(column), {},
                      PgError::State::Open);
    std::memcpy(&big, PQgetvalue(m_result, row, column), 4);
    return std::int32_t(be32toh(big));
}

std::array<unsigned char, 16> PgResult::uuid(int row, int column) const
{
    std::array<unsigned char, 16> uuid{};
    if (PQgetlength(m_result, row, column) != 16)
        throw PgError("a uuid expected in column " + std::to_string(column), {},
                      PgError::State::Open);
    std::memcpy(uuid.data(), PQgetvalue(m_result, row, column), 16);
    return uuid;
}

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

PgConnection &PgConnection::operator=(PgConnection &&other) noexcept
{
    if (this != &other) {
        if (m_conn)
            PQfinish(m_conn);
        m_conn = other.m_conn;
        other.m_conn = nullptr;
    }
    return *this;
}

// Waits in ticks of pollTickMs for the connecting thread. From patienceBeforeAsking on, it tells
// wait.started once and asks wait.stillWanted on each tick. Giving up marks the attempt abandoned
// and throws GivenUp.
PgConnection PgConnection::connect(const std::string &conninfo, const LockWait &wait)
{
    // libpq's blocking connect is the one that keeps connect_timeout for each host of a list and
    // moves on to the next; it runs on a thread of its own, so that the user may give up
    // waiting. A connection given up is closed by that thread once libpq returns it.
    struct Attempt
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        PGconn *conn = nullptr;
    };
    // Shared by this waiter and the detached thread, so whichever is done last frees it; the
    // thread may outlive this call.
    const auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, conninfo] {
        // The string may be a URI or keyword=value pairs; the program's name goes to the
        // server's activity view unless the string names another.
        const char *keywords[] = {"dbname", "fallback_application_name", nullptr};
        const char *values[] = {conninfo.c_str(), "quizgen", nullptr};
        PGconn *conn = PQconnectdbParams(keywords, values, 1);
        // Under the lock, a connection is either handed over or closed here, never both. A waiter
        // that set abandoned is gone and will not take it.
        const std::lock_guard lock(attempt->mutex);
        if (attempt->abandoned) {
            PQfinish(conn);
        } else {
            attempt->conn = conn;
        }
        attempt->finished = true;
        attempt->done.notify_all();
    }).detach();

    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    std::unique_lock lock(attempt->mutex);
    while (!attempt->done.wait_for(lock, std::chrono::milliseconds(pollTickMs),
                                   [&] { return attempt->finished; })) {
        if (std::chrono::steady_clock::now() - start < patienceBeforeAsking)
            continue;
        // The lock is let go while the callbacks run, since they may show a window for a long
        // time; the thread can finish meanwhile.
        lock.unlock();
        if (!told && wait.started)
            wait.started();
        told = true;
        const bool wanted = !wait.stillWanted || wait.stillWanted();
        lock.lock();
        // finished is checked again after relocking: a connection that arrived while the user was
        // asked is used, not abandoned.
        if (!wanted && !attempt->finished) {
            attempt->abandoned = true;
            throw PgError("waiting for the server was given up", {}, PgError::State::GivenUp);
        }
    }
    // Wrapped before the checks below, so a failed connection is still closed by the destructor
    // when they throw.
    PgConnection connection(attempt->conn);
    // The server's notices ("… does not exist, skipping") are no failures: a window or
    // quizbase shows none of them.
    if (attempt->conn)
        PQsetNoticeProcessor(
            attempt->conn, [](void *, const char *) {}, nullptr);
    if (!attempt->conn)
        throw PgError("out of memory", {}, PgError::State::Lost);
    if (PQstatus(attempt->conn) != CONNECTION_OK)
        throw PgError(trimmed(PQerrorMessage(attempt->conn)), {}, PgError::State::Lost);
    return connection;
}

bool PgConnection::usable() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

int PgConnection::serverPid() const
{
    return m_conn ? PQbackendPID(m_conn) : 0;
}

std::string PgConnection::displayName() const
{
    if (!m_conn)
        return {};
    const char *user = PQuser(m_conn);
    const char *host = PQhost(m_conn);
    const char *db = PQdb(m_conn);
    return std::string(user ? user : "") + "@" + (host ? host : "") + "/" + (db ? db : "");
}

// Every parameter goes in binary (format 1), and the result is asked for in binary (last argument
// 1). The pointers stay valid because `params` outlives the call.
void PgConnection::send(const std::string &sql, const std::vector<PgParam> &params)
{
    if (!usable())
        throw PgError("no connection to the server", {}, PgError::State::Lost);
    std::vector<unsigned> types;
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats(params.size(), 1);
    for (const PgParam &param : params) {
        types.push_back(param.type);
        values.push_back(param.bytes.data());
        lengths.push_back(int(param.bytes.size()));
    }
    if (PQsendQueryParams(m_conn, sql.c_str(), int(params.size()), types.data(), values.data(),
                          lengths.data(), formats.data(), 1) == 0)
        fail(nullptr, false);
}

// Reads input until libpq is no longer busy, polling the socket for up to pollTickMs at a time.
// After patienceBeforeAsking, it tells wait.started once and may send one cancel request. Then it
// gathers every result of the statement.
PgResult PgConnection::finish(const LockWait &wait)
{
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    bool cancelled = false;
    for (;;) {
        if (PQconsumeInput(m_conn) == 0)
            fail(nullptr, cancelled);
        if (PQisBusy(m_conn) == 0)
            break;
        pollfd socket{PQsocket(m_conn), POLLIN, 0};
        ::poll(&socket, 1, pollTickMs);
        // Once a cancel is sent, it only waits for the server's answer, asking the user nothing
        // more.
        if (cancelled || std::chrono::steady_clock::now() - start < patienceBeforeAsking)
            continue;
        if (!told && wait.started)
            wait.started();
        told = true;
        if (wait.stillWanted && !wait.stillWanted()) {
            // The server is asked to stop the statement; its answer, an error, is read as any.
            if (PGcancel *cancel = PQgetCancel(m_conn)) {
                char reason[256];
                PQcancel(cancel, reason, sizeof reason);
                PQfreeCancel(cancel);
            }
            cancelled = true;
        }
    }
    PgResult last;
    pg_result *failed = nullptr;
    // Keeps the last successful result and the first failure, and frees any later failure. A COPY
    // IN start returns at once, as the server then waits for data rather than sending more.
    while (pg_result *result = PQgetResult(m_conn)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN) {
            last = PgResult(result);
            if (status == PGRES_COPY_IN)
                return last;
        } else if (!failed) {
            failed = result;
        } else {
            PQclear(result);
        }
    }
    if (failed)
        fail(failed, cancelled);
    // Results came, yet the connection broke on the way: that is reported too.
    if (PQstatus(m_conn) != CONNECTION_OK)
        fail(nullptr, cancelled);
    return last;
}

void PgConnection::run(const std::string &script)
{
    if (!usable())
        throw PgError("no connection to the server", {}, PgError::State::Lost);
    // The simple protocol takes several statements in one string; finish() reads their results,
    // and the last is thrown away.
    if (PQsendQuery(m_conn, script.c_str()) == 0)
        fail(nullptr, false);
    finish();
}

PgResult PgConnection::exec(const std::string &sql, const std::vector<PgParam> &params,
                            const LockWait &wait)
{
    send(sql, params);
    return finish(wait);
}

void PgConnection::copyIn(
    const std::string &sql,
    const std::function<void(const std::function<void(std::string_view)> &)> &produce)
{
    // finish() returns early on the COPY IN start. After a piece fails to go, the rest are
    // skipped. PQputCopyEnd's message then makes the server fail the COPY, and the last finish()
    // throws that failure.
    send(sql);
    PgResult started = finish();
    bool failed = false;
    produce([&](std::string_view piece) {
        if (!failed && PQputCopyData(m_conn, piece.data(), int(piece.size())) != 1)
            failed = true;
    });
    if (PQputCopyEnd(m_conn, failed ? "the data could not be sent" : nullptr) != 1)
        fail(nullptr, false);
    finish();
}

// Up to 8 rounds: each reads what has arrived and returns true once the socket has nothing more
// waiting. It returns false as soon as libpq counts the connection gone.
bool PgConnection::stillThere()
{
    // A server that ends a connection sends why, then closes it: the message is read first,
    // the end of the stream at the next read.
    for (int read = 0; read < 8; ++read) {
        if (!m_conn || PQconsumeInput(m_conn) == 0 || PQstatus(m_conn) != CONNECTION_OK)
            return false;
        // Lets libpq take in the messages just read, so a termination the server sent shows in the
        // status.
        PQisBusy(m_conn);
        pollfd socket{PQsocket(m_conn), POLLIN, 0};
        if (::poll(&socket, 1, 0) <= 0)
            return true;
    }
    return PQstatus(m_conn) == CONNECTION_OK;
}

void PgConnection::drop()
{
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

void PgConnection::abandonTransaction()
{
    // Where the connection is already unusable, there is nothing to roll back on.
    if (!usable())
        return;
    try {
        exec("ROLLBACK");
    } catch (const PgError &) {
        drop();
    }
}

// The text comes from the result, or from the connection where the result gives none. The result
// is freed before the throw. 57014 is taken as GivenUp only when this side sent a cancel;
// otherwise it stays Open.
void PgConnection::fail(pg_result *result, bool cancelled)
{
    std::string message;
    std::string sqlState;
    if (result) {
        message = trimmed(PQresultErrorMessage(result));
        if (const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE))
            sqlState = state;
        PQclear(result);
    }
    if (message.empty())
        message = trimmed(PQerrorMessage(m_conn));
    PgError::State state = PgError::State::Open;
    if (PQstatus(m_conn) != CONNECTION_OK || isLostState(sqlState))
        state = PgError::State::Lost;
    else if (cancelled && sqlState == "57014")
        state = PgError::State::GivenUp;
    throw PgError(message, sqlState, state);
}

// On a parse failure the name is "?". User, host and dbname each come from the string, or else
// from libpq's defaults. A service named without a host shows instead: "service=club user=u
// dbname=q" gives "u@service club/q".
std::string displayNameOf(const std::string &conninfo)
{
    char *error = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(conninfo.c_str(), &error);
    if (!parsed) {
        if (error)
            PQfreemem(error);
        return "?";
    }
    PQconninfoOption *defaults = PQconndefaults();
    const auto pick = [&](const char *keyword) {
        std::string value = valueOf(parsed, keyword);
        return value.empty() ? valueOf(defaults, keyword) : value;
    };
    const std::string service = pick("service");
    const std::string host =
        valueOf(parsed, "host").empty() && !service.empty() ? "service " + service : pick("host");
    const std::string name = pick("user") + "@" + host + "/" + pick("dbname");
    PQconninfoFree(parsed);
    PQconninfoFree(defaults);
    return name;
}

std::string pgCopyHeader()
{
    // The signature holds a NUL byte, so its 11 bytes are given explicitly. The two words make 19
    // bytes in all.
    std::string header("PGCOPY\n\377\r\n\0", 11);
    appendBigEndian32(header, 0); // flags
    appendBigEndian32(header, 0); // no header extension
    return header;
}

std::string pgCopyTrailer()
{
    // A field count of -1 as 16 bits marks the end of the data.
    return std::string("\377\377", 2);
}

// A 16-bit field count, then each field as a 32-bit length and its bytes, with a null as length
// -1. The row {"ab", null} is 00 02 | 00 00 00 02 61 62 | ff ff ff ff.
void appendPgCopyRow(std::string &out,
                     std::initializer_list<std::optional<std::string_view>> fields)
{
    const std::uint16_t count = htobe16(std::uint16_t(fields.size()));
    out.append(reinterpret_cast<const char *>(&count), 2);
    for (const std::optional<std::string_view> &field : fields) {
        if (!field) {
            appendBigEndian32(out, 0xffffffffu);
            continue;
        }
        appendBigEndian32(out, std::uint32_t(field->size()));
        out += *field;
    }
}
