/*
 * Wraps libpq so that results and connections free themselves and failures arrive as PgError with
 * the server's SQLSTATE when there is one. exec() and pipeline() send parameters apart from the
 * SQL and return PgResult objects that own their rows; execScript() takes plain SQL text.
 * PgTransaction runs its begin and end through exec() on a borrowed connection, which must outlive
 * it. The array helpers at the end build text that can be passed as a single parameter.
 */
#include "pg_connection.h"

#include <charconv>
#include <cstdlib>

// from_chars leaves value untouched when it finds no number or one too large, so NULL, empty text
// and overflow all give 0. Callers that must tell NULL from 0 ask isNull() first.
long long PgResult::integer(int row, int column) const
{
    const std::string_view t = text(row, column);
    long long value = 0;
    std::from_chars(t.data(), t.data() + t.size(), value);
    return value;
}

// strtod needs the terminating zero that libpq puts after each value; NULL reads as empty text and
// gives 0.
double PgResult::real(int row, int column) const
{
    return std::strtod(PQgetvalue(m_result.get(), row, column), nullptr);
}

bool PgError::connectionLevel() const
{
    // Class 08: connection exception; 57P01-57P03: shutting down, crash
    // shutdown, cannot connect now; 25006: read-only transaction (a standby).
    return m_sqlState.rfind("08", 0) == 0 || m_sqlState == "57P01" || m_sqlState == "57P02" ||
           m_sqlState == "57P03" || m_sqlState == "25006";
}

namespace {

// The two arrays pair up by position and end at the same null. With these values a silent peer is
// noticed after about 10 + 3 * 3 = 19 seconds of idleness, and unacknowledged data is given up
// after 15000 milliseconds. The final 1 makes libpq expand a whole connection string found in
// "dbname".
PGconn* connectWithDefaults(const std::string& conninfo)
{
    // The defaults come first: what conninfo (expanded from "dbname") names
    // itself overrides them.
    const char* keywords[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                              "keepalives_count", "tcp_user_timeout", "dbname", nullptr};
    const char* values[] = {"5", "1", "10", "3", "3", "15000", conninfo.empty() ? nullptr : conninfo.c_str(), nullptr};
    return PQconnectdbParams(keywords, values, 1);
}

} // namespace

PgConnection::PgConnection(const std::string& conninfo) : m_conn(connectWithDefaults(conninfo), &PQfinish)
{
    // libpq returns an object even for a failed connection, and null only when memory runs out.
    // The message is copied before the throw because unwinding frees that object. Code 08001 makes
    // connectionLevel() true.
    if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK) {
        const std::string message = m_conn ? PQerrorMessage(m_conn.get()) : "out of memory";
        throw PgError("no connection to PostgreSQL: " + message, "08001");
    }
    // Without this, libpq prints server notices to stderr.
    PQsetNoticeProcessor(m_conn.get(), [](void*, const char*) {}, nullptr);
}

PgResult PgConnection::exec(const char* sql, const std::vector<std::optional<std::string>>& params)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    PGresult* raw = PQexecParams(m_conn.get(), sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    // Takes ownership before the status is examined, so the throw below frees the result too.
    PgResult result(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
        throw PgError(PQerrorMessage(m_conn.get()), state ? state : "");
    }
    return result;
}

// If the second of three statements fails, the answers are a result, the error, an aborted marker
// and the sync. Unless the statements manage transactions themselves or one is already open,
// everything up to the sync is one implicit transaction, so the first statement is undone as well.
std::vector<PgResult> PgConnection::pipeline(const std::vector<Statement>& statements)
{
    PGconn* c = m_conn.get();
    if (PQenterPipelineMode(c) != 1)
        throw PgError(std::string("pipeline mode: ") + PQerrorMessage(c));
    std::string failure, failureState;
    for (const Statement& st : statements) {
        std::vector<const char*> values;
        values.reserve(st.params.size());
        for (const auto& p : st.params)
            values.push_back(p ? p->c_str() : nullptr);
        // libpq copies the values into its send buffer, so the pointer array may die with this
        // loop pass.
        if (PQsendQueryParams(c, st.sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0) != 1) {
            failure = PQerrorMessage(c);
            break;
        }
    }
    if (PQpipelineSync(c) != 1 && failure.empty())
        failure = PQerrorMessage(c);

    std::vector<PgResult> results;
    results.reserve(statements.size());
    // One result (then a null) per statement sent, then the sync.
    for (;;) {
        PGresult* raw = PQgetResult(c);
        if (!raw) {
            if (PQstatus(c) != CONNECTION_OK) {
                if (failure.empty())
                    failure = PQerrorMessage(c);
                break;
            }
            // A null here only separates one statement's answers from the next; the sync ends the
            // reading.
            continue;
        }
        const ExecStatusType status = PQresultStatus(raw);
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(raw);
            break;
        }
        // Keeps the first failure, since the aborted markers after it say nothing about the cause.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && failure.empty()) {
            const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
            failure = status == PGRES_PIPELINE_ABORTED ? "pipeline aborted" : PQresultErrorMessage(raw);
            failureState = state ? state : "";
        }
        results.emplace_back(raw);
    }
    // Leaving pipeline mode requires that all answers have been read, which is why errors are
    // collected above and thrown only afterwards.
    PQexitPipelineMode(c);
    if (!failure.empty())
        throw PgError(failure, failureState);
    return results;
}

// PQexec accepts several statements separated by semicolons, which the parameter form used by
// exec() refuses. It stops at the first error.
void PgConnection::execScript(const char* sql)
{
    PGresult* raw = PQexec(m_conn.get(), sql);
    PgResult result(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
        throw PgError(PQerrorMessage(m_conn.get()), state ? state : "");
    }
}

// Reports the state libpq last saw without contacting the server, so a lost peer shows only after
// an operation has failed.
bool PgConnection::healthy() const
{
    return PQstatus(m_conn.get()) == CONNECTION_OK;
}

// Reconnects with the original settings and reports nothing; healthy() tells whether it worked.
// Session settings and any open transaction are lost.
void PgConnection::reset()
{
    PQreset(m_conn.get());
}

PgTransaction::PgTransaction(PgConnection& conn, const char* begin) : m_conn(conn)
{
    m_conn.exec(begin);
}

PgTransaction::~PgTransaction()
{
    if (!m_done) {
        // A destructor may run while another exception unwinds, where a second one would end the
        // process. If the connection is gone, the server rolls back by itself.
        try {
            m_conn.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void PgTransaction::commit()
{
    m_conn.exec("COMMIT");
    // Set only after COMMIT succeeds; if it throws, the destructor still sends ROLLBACK.
    m_done = true;
}

// Quotes every element, so commas, braces, empty text and the word NULL stay plain text. The
// values a"b and c become {"a\"b","c"}; no values give {}.
std::string pgTextArray(const std::vector<std::string>& values)
{
    std::string out = "{";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        for (char c : values[i]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
}

std::string pgIntArray(const std::vector<long long>& values)
{
    std::string out = "{";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(values[i]);
    }
    out += '}';
    return out;
}
