#include "change_store.h"

#include "pg_connection.h"
#include "push_rules.h"

#include "core/column_rules.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

using nlohmann::json;

namespace {

// An id is a key of the primary index: bounded, and no NUL (libpq texts end there).
constexpr size_t maxIdBytes = 512;

const std::string stocksEntity = "product_stocks";
const std::string movementsEntity = "inventory_movements";

bool goodText(const std::string& s)
{
    return !s.empty() && s.size() <= maxIdBytes && s.find('\0') == std::string::npos;
}

// Text and null give 0, so a row whose updated_at is text loses to a stored row with a positive
// time. Fractions go down: 1.9 gives 1, -0.5 gives -1.
long long wholeNumber(const json& v)
{
    if (v.is_number_integer())
        return v.get<long long>();
    if (v.is_number_unsigned())
        return (long long)std::min<std::uint64_t>(v.get<std::uint64_t>(), std::uint64_t(INT64_MAX));
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d))
            return 0;
        // Casting a double outside the range of long long is undefined in C++; 9.2e18 lies just
        // inside the limit of about 9.223e18.
        return (long long)std::clamp(std::floor(d), -9.2e18, 9.2e18);
    }
    return 0;
}

// Keeps a missing or non-numeric column apart from a real 0, which decides in push how a stock
// base is found.
std::optional<double> number(const json& row, const char* key)
{
    auto it = row.find(key);
    if (it == row.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// to_chars writes the shortest text that reads back as the same double and ignores the locale, so
// a decimal comma cannot break the array literals built in push.
std::string textOf(double d)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Marks start from the clock in microseconds: far more than a company can
// store per second, so they follow the clock, and a database restored from an
// older backup goes on above every mark the computers were given before.
long long nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A stored id as a JSON string (ids came in as JSON strings, so they are
// valid UTF-8; only quotes, backslashes and control characters need escapes).
void appendJsonString(std::string& out, std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        // Where char is signed, the bytes of an accented letter are negative and would pass the
        // test for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Stock is kept to a millionth so that sums of fractions do not drift.
double roundStock(double v)
{
    // 0.1 + 0.2 is 0.30000000000000004 as a double; times 1e6, rounded and divided again it is
    // 0.3. The steady text also lets push see that a stock row did not change.
    return std::round(v * 1e6) / 1e6;
}

// One row as push sees it: loaded from the database, replaced by a winning change or recomputed.
// exists tells that it has content, write that it must be stored with a new mark.
struct Row {
    std::string entity;
    std::string id;
    std::string data;
    long long updatedAt = 0;
    bool deleted = false;
    std::string stockKey;
    std::optional<double> quantity;
    bool exists = false;
    bool write = false;
};

// Finds or adds a row by entity and id. The index holds positions because the vector moves its
// rows as it grows; for the same reason a reference from at() is good only until another call adds
// a row. The line feed keeps the two key parts apart, as no entity name contains one.
class Rows {
public:
    Row& at(const std::string& entity, const std::string& id)
    {
        auto [it, added] = m_index.try_emplace(entity + '\n' + id, m_rows.size());
        if (added) {
            m_rows.push_back({});
            m_rows.back().entity = entity;
            m_rows.back().id = id;
        }
        return m_rows[it->second];
    }
    std::vector<Row>& all() { return m_rows; }

private:
    std::unordered_map<std::string, size_t> m_index;
    std::vector<Row> m_rows;
};

void take(Row& row, const Change& c)
{
    row.data = c.data;
    row.updatedAt = c.updatedAt;
    row.deleted = c.deleted;
    row.stockKey = c.stockKey;
    row.quantity = c.quantity;
    row.exists = true;
    row.write = true;
}

} // namespace

const std::vector<std::string>& ChangeStore::entities()
{
    static const std::vector<std::string> names = {
        "companies",         "users",         "branches",         "categories", "suppliers",
        "products",          "product_stocks", "customers",       "sales",      "sale_items",
        "inventory_movements", "sale_returns", "sale_return_items", "sale_payments", "customer_payments",
        "cash_sessions", "cash_movements", "goods_receipts", "goods_receipt_items", "drawer_openings"};
    return names;
}

std::string PushRequest::companyOf(const json& body)
{
    if (!body.is_object())
        throw BadRequest("El cuerpo debe ser un objeto JSON.");
    auto it = body.find("company_id");
    if (it == body.end() || !it->is_string() || !goodText(it->get<std::string>()))
        throw BadRequest("Falta \"company_id\" o no es un texto válido.");
    return it->get<std::string>();
}

PushRequest PushRequest::parse(const std::string& body, int version)
{
    const json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded())
        throw BadRequest("El cuerpo no es JSON válido.");
    return parse(doc, version);
}

PushRequest PushRequest::parse(const json& doc, int version)
{
    PushRequest request;
    request.version = version > 0 ? version : ColumnRules::newestVersion();
    request.companyId = companyOf(doc);
    auto list = doc.find("changes");
    if (list == doc.end() || !list->is_array())
        throw BadRequest("Falta \"changes\" o no es una lista.");

    const auto& names = ChangeStore::entities();
    request.changes.reserve(list->size());
    size_t index = 0;
    for (const json& item : *list) {
        const std::string where = "Cambio " + std::to_string(index++) + ": ";
        if (!item.is_object())
            throw BadRequest(where + "no es un objeto.");
        auto entity = item.find("entity");
        if (entity == item.end() || !entity->is_string() ||
            std::find(names.begin(), names.end(), entity->get<std::string>()) == names.end())
            throw BadRequest(where + "entidad desconocida.");
        auto id = item.find("id");
        if (id == item.end() || !id->is_string() || !goodText(id->get<std::string>()))
            throw BadRequest(where + "\"id\" debe ser un texto.");
        auto data = item.find("data");
        if (data == item.end() || !data->is_object())
            throw BadRequest(where + "\"data\" debe ser un objeto.");
        for (const auto& [column, value] : data->items()) {
            if (!(value.is_string() || value.is_number() || value.is_null()))
                throw BadRequest(where + "cada valor debe ser texto, número o nulo.");
            if (column.empty() || column.find('\0') != std::string::npos)
                throw BadRequest(where + "nombre de columna no válido.");
            // A whole number the computers' databases cannot hold as one
            // (it would come back as another number).
            if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
                throw BadRequest(where + "un número está fuera del rango de los números enteros.");
        }
        PushRules::checkRow(entity->get<std::string>(), *data, request.version, where);
        PushRules::checkId(entity->get<std::string>(), *id, where);

        Change c;
        c.entity = entity->get<std::string>();
        c.id = id->get<std::string>();
        auto owner = data->find("company_id");
        if (c.entity == "companies") {
            if (c.id != request.companyId || (owner != data->end() && *owner != request.companyId))
                throw BadRequest(where + "la fila es de otra empresa.");
        } else if (owner == data->end() || !owner->is_string() || *owner != request.companyId) {
            throw BadRequest(where + "la fila es de otra empresa.");
        }
        if (auto t = data->find("updated_at"); t != data->end()) {
            if (t->is_number_float() && !(std::abs(t->get<double>()) < 9.2e18))
                throw BadRequest(where + "\"updated_at\" está fuera del rango de los números enteros.");
            c.updatedAt = wholeNumber(*t);
        }
        if (auto d = data->find("deleted"); d != data->end())
            c.deleted = wholeNumber(*d) != 0;
        if (c.entity == movementsEntity) {
            auto product = data->find("product_id");
            auto branch = data->find("branch_id");
            if (product != data->end() && product->is_string() && branch != data->end() && branch->is_string())
                c.stockKey = product->get<std::string>() + ":" + branch->get<std::string>();
            // The stock row the server makes must be one every computer takes.
            if (c.stockKey.size() > maxIdBytes || ColumnRules::utf16Length(c.stockKey) > ColumnRules::idChars)
                throw BadRequest(where + "\"product_id\" y \"branch_id\" forman un id demasiado largo.");
            c.quantity = number(*data, "quantity");
            c.stockAfter = number(*data, "stock_after");
        }
        c.data = data->dump();
        if (c.data.size() > PushRules::maxRowBytes)
            throw BadRequest(where + "la fila es demasiado grande.");
        request.changes.push_back(std::move(c));
    }
    return request;
}

ChangeStore::PushResult ChangeStore::push(PgConnection& conn, const PushRequest& request, const std::string& keyHash)
{
    PushResult result;
    result.received = request.changes.size();
    if (request.changes.empty())
        return result;
    const std::string& company = request.companyId;

    // Reads first, in one round trip: the key check, the locks of the stock
    // rows the request moves, the stored versions of every row the request
    // names and of those stock rows, and what the stock rows are made of.
    // The company's lock is taken only in the last round trip, where the
    // marks are given, so pushes of one company read and decide side by
    // side. Pushes that move the same stock rows go one after the other
    // (each stock row's lock, held to the commit, is taken before its reads,
    // so they see every push of it committed before): a stock row is a sum
    // of its movements. Every other row is decided again by the upsert
    // itself against the version stored when its lock is held.
    Rows rows;
    std::vector<std::string> fetchEntities, fetchIds;
    std::set<std::string> affectedStock, movementIds;
    for (const Change& c : request.changes) {
        fetchEntities.push_back(c.entity);
        fetchIds.push_back(c.id);
        if (c.entity == movementsEntity) {
            movementIds.insert(c.id);
            if (!c.stockKey.empty()) {
                affectedStock.insert(c.stockKey);
                fetchEntities.push_back(stocksEntity);
                fetchIds.push_back(c.stockKey);
            }
        } else if (c.entity == stocksEntity) {
            affectedStock.insert(c.id);
        }
    }
    const std::vector<std::string> keys(affectedStock.begin(), affectedStock.end());
    const std::set<std::string> fetchEntitySet(fetchEntities.begin(), fetchEntities.end());
    const std::set<std::string> fetchIdSet(fetchIds.begin(), fetchIds.end());
    std::vector<PgConnection::Statement> reads{
        {"BEGIN", {}},
        {"SELECT 1 WHERE EXISTS (SELECT 1 FROM api_keys k WHERE k.key_hash = $2 AND k.revoked_at IS NULL AND "
         "(k.all_companies OR EXISTS (SELECT 1 FROM api_key_companies a WHERE a.key_id = k.id AND "
         "a.company_id = $1)))",
         {company, keyHash}},
    };
    if (!keys.empty()) {
        // In one order for every push, so that two never wait for each other.
        reads.push_back({"SELECT count(pg_advisory_xact_lock(h)) FROM (SELECT DISTINCT "
                         "hashtextextended('stock:' || $1 || ':' || k, 4721063552) AS h FROM unnest($2::text[]) "
                         "AS k ORDER BY h) AS s",
                         {company, pgTextArray(keys)}});
    }
    // Primary-key lookups by id, whatever the statistics say about the
    // company: written so that the company's mark index cannot serve it
    // (a company that grew since the last ANALYZE looks small, and
    // filtering all its rows would cost a scan per push). A pair not
    // asked for that comes along is only looked at.
    const size_t storedAt = reads.size();
    reads.push_back({"SELECT entity, id, data, updated_at, deleted, coalesce(stock_key, ''), quantity FROM changes "
                     "WHERE id = ANY($3::text[]) AND entity = ANY($2::text[]) AND company_id || '' = $1",
                     {company, pgTextArray({fetchEntitySet.begin(), fetchEntitySet.end()}),
                      pgTextArray({fetchIdSet.begin(), fetchIdSet.end()})}});
    if (!keys.empty()) {
        reads.push_back({"SELECT stock_key, coalesce(sum(quantity) FILTER (WHERE NOT deleted), 0), count(*) "
                         "FROM changes WHERE stock_key = ANY($2::text[]) AND entity = 'inventory_movements' "
                         "AND company_id || '' = $1 AND id <> ALL($3::text[]) GROUP BY stock_key",
                         {company, pgTextArray(keys), pgTextArray({movementIds.begin(), movementIds.end()})}});
        reads.push_back({"SELECT stock_id, base FROM stock_bases WHERE company_id = $1 AND stock_id = ANY($2::text[])",
                         {company, pgTextArray(keys)}});
    }
    // Whatever fails from here on leaves nothing: the transaction is rolled back.
    struct Rollback {
        PgConnection& conn;
        bool armed = true;
        ~Rollback()
        {
            if (armed && conn.healthy()) {
                try {
                    conn.exec("ROLLBACK");
                } catch (...) {
                }
            }
        }
    } rollback{conn};
    std::vector<PgResult> read = conn.pipeline(reads);
    if (read[1].rows() == 0) {
        result.allowed = false;
        return result;
    }
    const PgResult& stored = read[storedAt];
    for (int r = 0; r < stored.rows(); ++r) {
        Row& row = rows.at(std::string(stored.text(r, 0)), std::string(stored.text(r, 1)));
        row.data = std::string(stored.text(r, 2));
        row.updatedAt = stored.integer(r, 3);
        row.deleted = stored.text(r, 4) == "t";
        row.stockKey = std::string(stored.text(r, 5));
        if (!stored.isNull(r, 6))
            row.quantity = stored.real(r, 6);
        row.exists = true;
    }

    // Last writer by updated_at wins; equal times: the greater row text.
    for (const Change& c : request.changes) {
        Row& row = rows.at(c.entity, c.id);
        if (!row.exists || c.updatedAt > row.updatedAt || (c.updatedAt == row.updatedAt && c.data > row.data)) {
            const bool existed = row.exists;
            std::string before = existed ? row.data : std::string();
            take(row, c);
            // An older program does not send the columns it does not know:
            // the stored values of those stay.
            if (existed && !PushRules::knowsEveryColumn(request.version))
                row.data = PushRules::withNewerColumns(c.entity, before, c.data, request.version);
        }
    }

    // Stock rows follow the movements: base (the stock before the first
    // movement that reached the server) plus every movement's quantity.
    std::vector<std::string> newBaseIds;
    std::vector<double> newBases;
    if (!keys.empty()) {
        struct Sum {
            double quantity = 0;
            long long count = 0;
            long long newestMovement = 0;
            std::optional<double> base;
            const Change* first = nullptr;
        };
        std::map<std::string, Sum> sums;
        const PgResult& others = read[storedAt + 1];
        for (int r = 0; r < others.rows(); ++r) {
            Sum& s = sums[std::string(others.text(r, 0))];
            s.quantity += others.real(r, 1);
            s.count += others.integer(r, 2);
        }
        for (const std::string& id : movementIds) {
            const Row& m = rows.at(movementsEntity, id);
            if (m.stockKey.empty() || !affectedStock.count(m.stockKey))
                continue;
            Sum& s = sums[m.stockKey];
            s.count += 1;
            if (!m.deleted)
                s.quantity += m.quantity.value_or(0);
        }
        for (const Change& c : request.changes) {
            if (c.entity != movementsEntity || c.stockKey.empty())
                continue;
            Sum& s = sums[c.stockKey];
            s.newestMovement = std::max(s.newestMovement, c.updatedAt);
            if (!s.first)
                s.first = &c;
        }
        const PgResult& bases = read[storedAt + 2];
        for (int r = 0; r < bases.rows(); ++r)
            sums[std::string(bases.text(r, 0))].base = bases.real(r, 1);

        for (const std::string& key : keys) {
            Sum& s = sums[key];
            if (s.count == 0)
                continue; // a stock row no movement explains keeps its value
            Row& stock = rows.at(stocksEntity, key);
            json data = stock.exists ? json::parse(stock.data, nullptr, false) : json::object();
            if (!data.is_object())
                data = json::object();
            if (!s.base) {
                if (s.first && s.first->stockAfter && s.first->quantity)
                    s.base = *s.first->stockAfter - *s.first->quantity;
                else
                    s.base = number(data, "stock").value_or(0);
                newBaseIds.push_back(key);
                newBases.push_back(*s.base);
            }
            if (!stock.exists) {
                const json movement = json::parse(s.first ? s.first->data : std::string("{}"), nullptr, false);
                data["id"] = key;
                data["company_id"] = company;
                data["product_id"] = movement.value("product_id", key.substr(0, key.find(':')));
                data["branch_id"] = movement.value("branch_id", std::string());
                data["deleted"] = 0;
            }
            const long long updatedAt = std::max(stock.updatedAt, s.newestMovement);
            data["stock"] = roundStock(*s.base + s.quantity);
            data["updated_at"] = updatedAt;
            std::string text = data.dump();
            if (!stock.exists || text != stock.data) {
                stock.data = std::move(text);
                stock.updatedAt = updatedAt;
                stock.deleted = wholeNumber(data.value("deleted", json(0))) != 0;
                stock.exists = true;
                stock.write = true;
            }
        }
    }

    // A sender whose version did not become the stored one gets the stored
    // one again on its next pull: it is given a new mark.
    for (const Change& c : request.changes) {
        Row& row = rows.at(c.entity, c.id);
        if (row.data != c.data)
            row.write = true;
    }

    // Marks in request order, then the stock rows that followed.
    std::vector<Row*> writes;
    std::set<Row*> taken;
    for (const Change& c : request.changes) {
        Row* row = &rows.at(c.entity, c.id);
        if (row->write && taken.insert(row).second)
            writes.push_back(row);
    }
    for (Row& row : rows.all())
        if (row.write && taken.insert(&row).second)
            writes.push_back(&row);

    std::vector<PgConnection::Statement> writesSql;
    if (!writes.empty()) {
        std::vector<std::string> entities, ids, datas, stockKeys;
        std::vector<long long> updated;
        std::string quantities = "{", deleted = "{";
        for (size_t i = 0; i < writes.size(); ++i) {
            const Row& r = *writes[i];
            entities.push_back(r.entity);
            ids.push_back(r.id);
            datas.push_back(r.data);
            stockKeys.push_back(r.stockKey);
            updated.push_back(r.updatedAt);
            if (i) {
                quantities += ',';
                deleted += ',';
            }
            quantities += r.quantity ? textOf(*r.quantity) : std::string("NULL");
            deleted += r.deleted ? 't' : 'f';
        }
        quantities += '}';
        deleted += '}';
        // One statement takes the company's lock (held to the commit, right
        // after) and numbers the rows from its last mark, so marks become
        // visible in the order they were given. A row decided on a read taken
        // before the lock is decided again here, against the version stored
        // now (newer updated_at wins, equal times the greater text, compared
        // byte by byte as above); a losing one keeps the stored version with
        // the new mark, so that its sender receives it. Stock rows and the
        // movements that move them were read under their own locks: they are
        // written as decided.
        static const std::string wins =
            "(EXCLUDED.entity = 'product_stocks' OR EXCLUDED.stock_key IS NOT NULL OR EXCLUDED.updated_at > c.updated_at "
            "OR (EXCLUDED.updated_at = c.updated_at AND EXCLUDED.data COLLATE \"C\" > c.data COLLATE \"C\"))";
        auto chosen = [](const char* column) {
            return std::string(column) + " = CASE WHEN " + wins + " THEN EXCLUDED." + column + " ELSE c." + column + " END";
        };
        static const std::string upsert =
            "WITH marks AS (INSERT INTO company_marks AS cm (company_id, last_mark) VALUES ($1, $9::bigint + $10::bigint - 1) "
            "ON CONFLICT (company_id) DO UPDATE SET last_mark = GREATEST(cm.last_mark + 1, $9::bigint) + $10::bigint - 1 "
            "RETURNING last_mark - $10::bigint + 1 AS first), "
            "written AS (INSERT INTO changes AS c (company_id, entity, id, data, updated_at, mark, deleted, stock_key, quantity) "
            "SELECT $1, t.e, t.i, t.d, t.u, marks.first + t.n - 1, t.del, NULLIF(t.k, ''), t.q FROM marks CROSS JOIN "
            "unnest($2::text[], $3::text[], $4::text[], $5::bigint[], $6::bool[], $7::text[], $8::float8[]) "
            "WITH ORDINALITY AS t(e, i, d, u, del, k, q, n) "
            "ON CONFLICT (id, entity, company_id) DO UPDATE SET mark = EXCLUDED.mark, " +
            chosen("data") + ", " + chosen("updated_at") + ", " + chosen("deleted") + ", " + chosen("stock_key") + ", " +
            chosen("quantity") + ") SELECT first FROM marks";
        writesSql.push_back({upsert.c_str(),
                             {company, pgTextArray(entities), pgTextArray(ids), pgTextArray(datas), pgIntArray(updated),
                              deleted, pgTextArray(stockKeys), quantities, std::to_string(nowMicros()),
                              std::to_string(writes.size())}});
    }
    if (!newBaseIds.empty()) {
        std::string values = "{";
        for (size_t i = 0; i < newBases.size(); ++i)
            values += (i ? "," : "") + textOf(newBases[i]);
        values += '}';
        writesSql.push_back({"INSERT INTO stock_bases (company_id, stock_id, base) SELECT $1, t.s, t.b "
                             "FROM unnest($2::text[], $3::float8[]) AS t(s, b) ON CONFLICT DO NOTHING",
                             {company, pgTextArray(newBaseIds), values}});
    }
    writesSql.push_back({"COMMIT", {}});
    conn.pipeline(writesSql);
    rollback.armed = false;
    result.stored = writes.size();
    return result;
}

PullAnswer ChangeStore::pull(PgConnection& conn, const std::string& companyId, long long since, size_t limit,
                             int version)
{
    if (version <= 0)
        version = ColumnRules::newestVersion();
    const bool filtered = !PushRules::knowsEveryColumn(version);
    // One statement, one snapshot: the company's last mark and the changes
    // after since as of the same moment.
    PgResult found = conn.exec(
        "SELECT m.last_mark, c.entity, c.id, c.data, c.mark FROM company_marks m LEFT JOIN LATERAL "
        "(SELECT entity, id, data, mark FROM changes WHERE company_id = m.company_id AND mark > $2 "
        "ORDER BY mark LIMIT $3) c ON true WHERE m.company_id = $1",
        {companyId, std::to_string(since), std::to_string(limit + 1)});
    PullAnswer answer;
    long long serverTime = since;
    std::string changes;
    if (found.rows() > 0) {
        serverTime = found.integer(0, 0);
        const bool any = !found.isNull(0, 1);
        const size_t rows = any ? size_t(found.rows()) : 0;
        answer.more = rows > limit;
        answer.changes = std::min(rows, limit);
        size_t bytes = 0;
        for (size_t r = 0; r < answer.changes; ++r)
            bytes += found.text(int(r), 3).size() + 96;
        changes.reserve(bytes);
        bool first = true;
        for (size_t r = 0; r < answer.changes; ++r) {
            const int i = int(r);
            std::string row;
            if (filtered) {
                const std::string entity(found.text(i, 1));
                // A row holding a value the program does not know yet (a
                // newer kind of movement) is left out: it would stop its pull.
                if (!PushRules::readableBy(entity, std::string(found.text(i, 3)), version))
                    continue;
                row = PushRules::rowFor(entity, std::string(found.text(i, 3)), version);
            }
            if (!first)
                changes += ',';
            first = false;
            changes += "{\"entity\":\"";
            changes += found.text(i, 1);
            changes += "\",\"id\":";
            appendJsonString(changes, found.text(i, 2));
            changes += ",\"data\":";
            if (filtered)
                changes += row;
            else
                changes += found.text(i, 3);
            changes += '}';
        }
        if (answer.more)
            serverTime = found.integer(int(limit) - 1, 4);
    }
    answer.body.reserve(changes.size() + 64);
    answer.body = "{\"server_time\":" + std::to_string(serverTime) + ",\"changes\":[";
    answer.body += changes;
    answer.body += answer.more ? "],\"more\":true}" : "]}";
    return answer;
}
