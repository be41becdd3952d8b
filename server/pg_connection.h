#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A failure of the database: the server answers 503 and logs the text,
// which never holds a request's key.
class PgError : public std::runtime_error {
public:
    PgError(const std::string& message, std::string sqlState = {})
        : std::runtime_error(message), m_sqlState(std::move(sqlState))
    {
    }
    const std::string& sqlState() const { return m_sqlState; }
    // Whether the failure is of the connection rather than of the statement:
    // the node went away, is shutting down or starting, or is no longer the
    // primary (a write refused as read-only). A new connection may succeed.
    bool connectionLevel() const;

private:
    std::string m_sqlState;
};

// The answer of one statement. Values are read as text (libpq's text format).
class PgResult {
public:
    explicit PgResult(PGresult* result) : m_result(result, &PQclear) {}

    int rows() const { return PQntuples(m_result.get()); }
    bool isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column) != 0; }
    std::string_view text(int row, int column) const
    {
        return {PQgetvalue(m_result.get(), row, column),
                size_t(PQgetlength(m_result.get(), row, column))};
    }
    long long integer(int row, int column) const;
    double real(int row, int column) const;

private:
    std::unique_ptr<PGresult, decltype(&PQclear)> m_result;
};

// One connection to PostgreSQL. Statements take their values only as
// parameters ($1, $2 ...), never spliced into the SQL text.
class PgConnection {
public:
    // conninfo as libpq reads it ("host=... port=... dbname=..." or a URI);
    // empty uses the PG* environment variables. Several hosts ("host=a,b
    // port=5432,5433 target_session_attrs=read-write") are tried in turn
    // until one accepts writes. Unless conninfo says otherwise, a node that
    // does not answer is given up after a few seconds (connect_timeout) and
    // a dead peer is noticed by TCP keepalives. Throws PgError.
    explicit PgConnection(const std::string& conninfo);

    // Runs one statement with text parameters (std::nullopt is NULL).
    PgResult exec(const char* sql, const std::vector<std::optional<std::string>>& params = {});
    struct Statement {
        const char* sql;
        std::vector<std::optional<std::string>> params;
    };
    // Sends the statements at once and reads their answers after (libpq's
    // pipeline mode): one round trip to the server for all of them. They run
    // in order; the first failure throws and the rest are skipped.
    std::vector<PgResult> pipeline(const std::vector<Statement>& statements);

    // Runs several statements without parameters (schema scripts).
    void execScript(const char* sql);
    // Whether the connection is still usable (after a failure it may not be).
    bool healthy() const;
    void reset();

private:
    std::unique_ptr<PGconn, decltype(&PQfinish)> m_conn;
};

// BEGIN at construction, ROLLBACK unless commit() was called.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& conn, const char* begin = "BEGIN");
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void commit();

private:
    PgConnection& m_conn;
    bool m_done = false;
};

// A PostgreSQL array literal of texts ({"a","b"}) for a text[] parameter.
std::string pgTextArray(const std::vector<std::string>& values);
// A PostgreSQL array literal of whole numbers.
std::string pgIntArray(const std::vector<long long>& values);
