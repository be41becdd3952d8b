#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

// What a pushed row may hold, from the program's column rules
// (core/column_rules.h), and the rows a computer of an older version is
// given. A server that stores only what every computer of the company can
// read never stops their sync.
namespace PushRules {

// The header in which a program states its local schema version.
inline constexpr const char* versionHeader = "x-kalmora-schema";
// The largest row text stored: a logo (8 MiB of Base64) and the rest.
inline constexpr std::size_t maxRowBytes = 9 * 1024 * 1024;

// The version a request states; ColumnRules::versionBeforeHeader when it
// states none. Throws BadRequest for anything but a whole number from 1 to
// 999 (a version newer than this server's rules counts as its newest).
int senderVersion(const std::string& header);

// Throws BadRequest (the text names the change, the column and the rule)
// when the row has more columns than its entity, a column that a program of
// that version does not have, or a value outside its column's rule.
void checkRow(const std::string& entity, const nlohmann::json& data, int version, const std::string& where);

// Throws BadRequest when a change's "id" breaks the rule of its entity's id
// column (the computers' pulls refuse such a row).
void checkId(const std::string& entity, const nlohmann::json& id, const std::string& where);

// True when a computer of that version knows every column of every entity:
// its rows need no filtering.
bool knowsEveryColumn(int version);

// The pushed row text of an older program with the stored row's values of
// the columns that program does not have.
std::string withNewerColumns(const std::string& entity, const std::string& stored, const std::string& pushed,
                             int version);

// False when the stored row holds a value a program of that version refuses
// (a value its column allows only from a later version on).
bool readableBy(const std::string& entity, const std::string& data, int version);

// The stored row text with only the columns a program of that version has.
std::string rowFor(const std::string& entity, const std::string& data, int version);

} // namespace PushRules
