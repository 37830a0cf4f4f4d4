// SPDX-License-Identifier: GPL-3.0-or-later
// A connection to a PostgreSQL server and the results of its statements, each freed by its
// owner. Every statement goes with its parameters apart from its text (PQexecParams), in
// binary both ways, so that a question's bytes reach the server and come back exactly as they
// are; every result is checked, and a failure keeps the server's words and its SQLSTATE.
// The protocol it serves: server/PROTOCOL.md.
// libpq itself reads every form of connection string (URIs with several hosts and
// target_session_attrs, service=NAME, sslmode, connect_timeout, passwords from ~/.pgpass,
// PGPASSWORD or the service file): nothing here reads them again, and no password is ever shown.
#pragma once

#include "files/filelock.h"
#include "lines/linelist.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

// A statement or a connection that failed: libpq's message, with the server's error code.
class PgError : public std::runtime_error
{
public:
    enum class State {
        Open,    // the connection is still usable
        Lost,    // the connection is gone (the server ended it, the network, a crash)
        GivenUp, // the user gave up waiting, and the statement was cancelled
    };
    PgError(const std::string &message, std::string sqlState, State state)
        : std::runtime_error(message), m_sqlState(std::move(sqlState)), m_state(state)
    {
    }
    const std::string &sqlState() const { return m_sqlState; }
    State state() const { return m_state; }

private:
    std::string m_sqlState;
    State m_state;
};

// A statement's parameter: its type's oid and its binary form.
struct PgParam
{
    unsigned type = 0;
    std::string bytes;
};
PgParam pgInt4(std::int32_t value);
PgParam pgInt8(std::int64_t value);
PgParam pgText(std::string_view text);
PgParam pgBytea(std::string_view bytes);
PgParam pgUuid(const std::array<unsigned char, 16> &uuid);
PgParam pgByteaArray(std::span<const std::string_view> elements);
PgParam pgByteaArray(const std::vector<Line> &lines);

class PgResult
{
public:
    PgResult() = default;
    explicit PgResult(pg_result *result) : m_result(result) {}
    ~PgResult();
    PgResult(PgResult &&other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    int rows() const;
    bool isNull(int row, int column) const;
    // The value's binary form: a bytea's or a text's bytes as they are.
    std::string_view bytes(int row, int column) const;
    std::int64_t int8(int row, int column) const;
    std::int32_t int4(int row, int column) const;
    std::array<unsigned char, 16> uuid(int row, int column) const;

private:
    pg_result *m_result = nullptr;
};

class PgConnection
{
public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(PgConnection &&other) noexcept : m_conn(other.m_conn) { other.m_conn = nullptr; }
    PgConnection &operator=(PgConnection &&other) noexcept;
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Connects as libpq does with `conninfo` in any of its forms. libpq waits for a server as
    // its connect_timeout says; meanwhile `wait` is told and asked as a lock's waiter is.
    // Throws PgError (Lost) where no connection could be made, (GivenUp) where the user gave up.
    static PgConnection connect(const std::string &conninfo, const LockWait &wait = {});

    bool usable() const;
    // The server process serving this connection.
    int serverPid() const;
    // user@host/database, as the server was reached (no password, ever).
    std::string displayName() const;

    // Runs one statement and returns its rows, in binary. Throws PgError.
    PgResult exec(const std::string &sql, const std::vector<PgParam> &params = {},
                  const LockWait &wait = {});
    // Runs a script of statements that take no parameters (the schema's), in one go.
    void run(const std::string &script);
    // Sends one statement without reading its answer; finish() reads it.
    void send(const std::string &sql, const std::vector<PgParam> &params = {});
    PgResult finish(const LockWait &wait = {});
    // COPY ... FROM STDIN: `produce` hands the data over piece by piece.
    void copyIn(const std::string &sql,
                const std::function<void(const std::function<void(std::string_view)> &)> &produce);

    // Reads what the server sent unasked: false where it has ended the connection meanwhile.
    bool stillThere();
    // Closes this side at once, as a network that went away does.
    void drop();
    // Gives up the transaction under way after a failure: rolled back where the connection
    // still serves, and dropped where even that fails, so it is never used half-way again.
    void abandonTransaction();

private:
    explicit PgConnection(pg_conn *conn) : m_conn(conn) {}
    [[noreturn]] void fail(pg_result *result, bool cancelled);
    pg_conn *m_conn = nullptr;
};

// The display name of a connection string before connecting: user@host/database as libpq
// would take them, from the string or its defaults, never with a password; "service NAME"
// where a service file names the host.
std::string displayNameOf(const std::string &conninfo);

// The binary COPY format's pieces, for COPY ... FROM STDIN (FORMAT binary).
std::string pgCopyHeader();
std::string pgCopyTrailer();
// One row: each field's binary form; a null where the optional is empty.
void appendPgCopyRow(std::string &out,
                     std::initializer_list<std::optional<std::string_view>> fields);
