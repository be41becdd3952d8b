/*
 * Lets programs of different versions exchange rows, using the column tables of ColumnRules. For
 * incoming rows, senderVersion() settles the version, checkRow() and checkId() refuse bad data
 * with BadRequest, and withNewerColumns() restores what an older sender could not know about. For
 * outgoing rows, readableBy() tells whether a version understands the values and rowFor() removes
 * the columns it lacks. Nothing is kept between calls.
 */
#include "push_rules.h"

#include "change_store.h"

#include "core/column_rules.h"

#include <charconv>

using nlohmann::json;

namespace PushRules {

namespace {

// Unsigned numbers have their own case because those above the signed 64-bit maximum would turn
// negative if read as int64. Booleans, arrays and objects become other(), leaving the verdict to
// the rule.
ColumnRules::Value valueOf(const json& v)
{
    using ColumnRules::Value;
    switch (v.type()) {
    case json::value_t::null:
        return Value::null();
    case json::value_t::string:
        return Value::of(std::string_view(v.get_ref<const std::string&>()));
    case json::value_t::number_integer:
        return Value::of(std::int64_t(v.get<std::int64_t>()));
    case json::value_t::number_unsigned:
        return Value::ofUnsigned(v.get<std::uint64_t>());
    case json::value_t::number_float:
        return Value::of(v.get<double>());
    default:
        return Value::other();
    }
}

// A column name inside a message: short, and only printable ASCII.
std::string shown(const std::string& name)
{
    std::string out;
    for (const char c : name.substr(0, 60))
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return name.size() > 60 ? out + "..." : out;
}

} // namespace

// A missing header stands for the programs that did not send one yet.
int senderVersion(const std::string& header)
{
    if (header.empty())
        return ColumnRules::versionBeforeHeader;
    int version = 0;
    const auto [end, ec] = std::from_chars(header.data(), header.data() + header.size(), version);
    // The end test refuses trailing text such as "12a", and from_chars itself refuses leading
    // spaces and a plus sign. 0 and 1000 fall outside the range.
    if (ec != std::errc() || end != header.data() + header.size() || version < 1 || version > 999)
        throw BadRequest(std::string("\"") + versionHeader + "\" debe ser un número de versión.");
    // A sender newer than this server is treated as the newest version known here, so later
    // lookups stay within the tables.
    return std::min(version, ColumnRules::newestVersion());
}

void checkRow(const std::string& entity, const json& data, int version, const std::string& where)
{
    // Tested before the loop, so an oversized row costs no column lookups.
    if (data.size() > ColumnRules::maxColumns())
        throw BadRequest(where + "la fila tiene demasiadas columnas.");
    for (const auto& [column, value] : data.items()) {
        const ColumnRules::Rule* rule = ColumnRules::find(entity, column, version);
        if (!rule)
            throw BadRequest(where + "la columna \"" + shown(column) + "\" no existe en \"" + entity +
                             "\" para la versión " + std::to_string(version) + ".");
        const ColumnRules::Fault fault = ColumnRules::check(*rule, valueOf(value));
        // The column name needs no shown() here: it has matched a rule, so it is not arbitrary
        // text. The first fault ends the check.
        if (fault != ColumnRules::Fault::none)
            throw BadRequest(where + "\"" + column + "\": " + ColumnRules::faultText(*rule, fault));
    }
}

// Uses the newest rules whatever the sender's version. An entity without an "id" rule is accepted
// unchecked.
void checkId(const std::string& entity, const json& id, const std::string& where)
{
    const ColumnRules::Rule* rule = ColumnRules::find(entity, "id", ColumnRules::newestVersion());
    if (!rule)
        return;
    const ColumnRules::Fault fault = ColumnRules::check(*rule, valueOf(id));
    if (fault != ColumnRules::Fault::none)
        throw BadRequest(where + "\"id\": " + ColumnRules::faultText(*rule, fault));
}

bool knowsEveryColumn(int version)
{
    return version >= ColumnRules::newestVersion();
}

// With stored {"a":1,"b":2}, pushed {"a":5} and a version that lacks b, the result is
// {"a":5,"b":2}. A column the sender does know but left out is not restored, and a pushed value is
// never replaced.
std::string withNewerColumns(const std::string& entity, const std::string& stored, const std::string& pushed,
                             int version)
{
    // The false argument makes bad JSON yield a discarded value instead of an exception; the
    // object test then catches it and the pushed text passes unchanged.
    const json before = json::parse(stored, nullptr, false);
    json row = json::parse(pushed, nullptr, false);
    if (!before.is_object() || !row.is_object())
        return pushed;
    bool added = false;
    for (const auto& [column, value] : before.items()) {
        if (!ColumnRules::find(entity, column, version) && ColumnRules::find(entity, column, ColumnRules::newestVersion())
            && !row.contains(column)) {
            row[column] = value;
            added = true;
        }
    }
    return added ? row.dump() : pushed;
}

// Concerns values rather than columns: a column may be old while one of its texts came later. For
// version 3, an entry with since 5 is examined and one with since 3 is skipped. Text that is not a
// JSON object counts as readable.
bool readableBy(const std::string& entity, const std::string& data, int version)
{
    if (knowsEveryColumn(version))
        return true;
    const json row = json::parse(data, nullptr, false);
    if (!row.is_object())
        return true;
    for (const ColumnRules::LaterValue& later : ColumnRules::laterValues()) {
        if (later.entity != entity || later.since <= version)
            continue;
        const auto it = row.find(std::string(later.column));
        if (it != row.end() && it->is_string() && !ColumnRules::knownTo(entity, later.column, it->get_ref<const std::string&>(), version))
            return false;
    }
    return true;
}

std::string rowFor(const std::string& entity, const std::string& data, int version)
{
    if (knowsEveryColumn(version))
        return data;
    json row = json::parse(data, nullptr, false);
    if (!row.is_object())
        return data;
    // erase() returns the next position, so the iterator advances by hand only when a column is
    // kept.
    for (auto it = row.begin(); it != row.end();) {
        if (ColumnRules::find(entity, it.key(), version))
            ++it;
        else
            it = row.erase(it);
    }
    // Keys come out sorted and without the original spacing, so the text can differ from data even
    // when no column was removed.
    return row.dump();
}

} // namespace PushRules
