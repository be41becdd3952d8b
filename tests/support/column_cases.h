/*
 * Supplies single column values with the verdict each must get, and complete rows to carry them.
 * baseRow() fills in a valid row for an entity, so that once a case's value is set in its column,
 * that value alone decides whether the row is taken.
 */
#pragma once

// Values at, below and above the column rules' limits, for the tests that
// send them through the pull and through the sync server's push: both must
// take or refuse each alike.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace ColumnCases {

struct Case {
    std::string name;
    std::string entity;
    std::string column;
    nlohmann::json value;
    bool accepted = false;
};

// A row of the entity that every computer takes as it is (the columns
// without a default filled in).
inline nlohmann::json baseRow(const std::string& entity, const std::string& companyId, const std::string& id)
{
    using nlohmann::json;
    json row = {{"id", id}, {"updated_at", 1000}, {"deleted", 0}};
    // A company is the owner itself, so its row has no company_id.
    if (entity != "companies")
        row["company_id"] = companyId;
    if (entity == "companies") {
        row["name"] = "Empresa";
    } else if (entity == "users") {
        // The username is derived from the id, so users with different ids do not share one: id
        // "7" gives "u7".
        row.update({{"name", "Usuario"}, {"username", "u" + id}, {"password_hash", "h"}, {"salt", "s"}});
    } else if (entity == "sales") {
        // The amounts agree with each other: 10.0 + 1.8 = 11.8.
        row.update({{"user_id", "u1"}, {"series", "NV01"}, {"number", 1}, {"date", 1000}, {"subtotal", 10.0},
                    {"tax", 1.8}, {"total", 11.8}});
    } else if (entity == "inventory_movements") {
        row.update({{"product_id", "p1"}, {"type", "ingreso"}, {"quantity", 1.0}, {"stock_after", 1.0}, {"date", 1000}});
    } else {
        row["name"] = "Nombre";
    }
    return row;
}

inline std::vector<Case> cases()
{
    using nlohmann::json;
    // One code point, but four bytes in UTF-8 and two units in UTF-16. The 101 below are thus 202
    // UTF-16 units: refused by a limit of 200 counted in those units, though a count of code
    // points would let them through.
    const std::string emoji = "\xF0\x9F\x98\x80";
    std::string emojis;
    for (int i = 0; i < 101; ++i)
        emojis += emoji;
    // The name with a NUL is given its length, 3 + 1 + 5 = 9, because without it the string would
    // end at "Pan" and be a valid name. The largest unsigned value stays an unsigned json number,
    // beyond what a signed 64-bit column can hold.
    return {
        {"customer name of 200", "customers", "name", std::string(200, 'a'), true},
        {"customer name of 201", "customers", "name", std::string(201, 'a'), false},
        {"customer name of 101 emoji", "customers", "name", emojis, false},
        {"NUL inside a name", "products", "name", std::string("Pan\0dulce", 9), false},
        {"empty product name", "products", "name", "", false},
        {"walk-in name of 200", "sales", "customer_name", std::string(200, 'a'), true},
        {"walk-in name of 201", "sales", "customer_name", std::string(201, 'a'), false},
        {"logo of 8 MiB", "companies", "logo", std::string(8 * 1024 * 1024, 'A'), true},
        {"logo above 8 MiB", "companies", "logo", std::string(8 * 1024 * 1024 + 1, 'A'), false},
        {"empty receipt series", "companies", "receipt_series", "", false},
        {"role admin", "users", "role", "admin", true},
        {"role root", "users", "role", "root", false},
        {"status borrador", "sales", "status", "borrador", false},
        {"total in cents", "sales", "total", 12.34, true},
        {"total below a cent", "sales", "total", 12.345, false},
        {"price as text", "products", "sale_price", "12", false},
        {"negative stock", "products", "stock", -5.0, true},
        {"quantity of 1e-9", "inventory_movements", "quantity", 1e-9, false},
        {"flag of 2", "products", "active", 2, false},
        {"category null", "products", "category_id", nullptr, true},
        {"updated_at at 2^63-1", "sales", "updated_at", std::numeric_limits<std::int64_t>::max(), true},
        {"updated_at of 2^64-1", "sales", "updated_at", std::numeric_limits<std::uint64_t>::max(), false},
        {"unknown column", "customers", "nueva_columna", "x", false},
        {"id of 201", "customers", "id", std::string(201, 'i'), false},
    };
}

} // namespace ColumnCases
