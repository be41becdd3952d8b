#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What every synchronised column may hold, declared once: the repositories'
// write checks, the pull's checks, the input fields and the sync server all
// read their limits here, so that no computer writes a value another one
// refuses. Plain C++ (no Qt types) so that the sync server uses it as it is.
//
// Adding a column in a later schema step is one line in the table of
// column_rules.cpp, with that step's number as `since`.
namespace ColumnRules {

enum class Kind {
    id,       // text key: not empty when required, bounded, no NUL
    text,     // text typed by a person or taken from a record
    integer,  // whole number within [min, max]
    time,     // milliseconds since the epoch, not negative
    boolean,  // 0 or 1
    money,    // REAL in whole cents, from 0 to Cents::maxCents
    quantity, // REAL with three decimals at most, within [min, max]
    stock,    // REAL sum of quantities, within [min, max]
    real,     // REAL within [min, max]
};

struct Rule {
    std::string_view entity;
    std::string_view column;
    Kind kind = Kind::text;
    // The local schema version whose step added the column.
    int since = 1;
    bool nullable = false;
    // Texts and ids: refused when empty or only blanks.
    bool required = false;
    // Texts and ids: the most characters (UTF-16 code units, as QString counts them).
    std::size_t maxChars = 0;
    // Numbers.
    double min = 0;
    double max = 0;
    // Texts: when not empty, the only values allowed.
    std::span<const std::string_view> allowed{};
    // The field's name in messages, with its article ("el nombre del cliente").
    std::string_view what{};
};

// Text lengths shared by most columns.
inline constexpr std::size_t idChars = 200;
inline constexpr std::size_t nameChars = 200;
inline constexpr std::size_t longTextChars = 1000;
// The logo is the Base64 text of a PNG.
inline constexpr std::size_t logoChars = 8 * 1024 * 1024;
// Quantities beyond this are typing or data errors.
inline constexpr double maxQuantity = 1e9;
// A stock is a sum of quantities.
inline constexpr double maxStock = 1e12;
// Cents::maxCents in soles.
inline constexpr double maxMoney = 10'000'000'000.0;
inline constexpr std::int64_t maxReceiptNumber = 99'999'999;

// Programs that sent no schema version with their requests had this one.
inline constexpr int versionBeforeHeader = 9;

// The synchronised tables, in the order a pull applies them.
std::span<const std::string_view> entities();
bool isEntity(std::string_view entity);

// Every rule, entity by entity.
std::span<const Rule> all();
// The newest schema version of any rule.
int newestVersion();
// The rule of a column as a program of that schema version has it; nullptr
// for a column it does not have (unknown, or added by a later version).
const Rule* find(std::string_view entity, std::string_view column, int version);
// A value a column allows from a later schema version on (a new kind of
// movement): a program of an older version refuses a row holding it.
struct LaterValue {
    std::string_view entity;
    std::string_view column;
    std::string_view value;
    int since = 1;
};
std::span<const LaterValue> laterValues();
// False when a program of that version does not know the text as a value of
// the column.
bool knownTo(std::string_view entity, std::string_view column, std::string_view text, int version);

// The most columns any entity has (every version).
std::size_t maxColumns();
// The most characters a text column takes (for an input field's maximum
// length); throws std::out_of_range for a column that is not a text.
int maxLength(std::string_view entity, std::string_view column);

// One value to check, as JSON or SQLite hold it.
struct Value {
    enum class Type { null, integer, unsignedInteger, real, text, other };
    Type type = Type::null;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double real = 0;
    std::string_view text{}; // UTF-8

    static Value null() { return {}; }
    static Value of(std::int64_t v) { Value x; x.type = Type::integer; x.integer = v; return x; }
    static Value ofUnsigned(std::uint64_t v) { Value x; x.type = Type::unsignedInteger; x.unsignedInteger = v; return x; }
    static Value of(double v) { Value x; x.type = Type::real; x.real = v; return x; }
    static Value of(std::string_view utf8) { Value x; x.type = Type::text; x.text = utf8; return x; }
    static Value other() { Value x; x.type = Type::other; return x; }
};

enum class Fault {
    none,
    null,       // null where the column does not allow it
    notText,
    notNumber,
    notWhole,   // an integer column given a fraction
    tooSmall,
    tooLarge,   // above the maximum, or no signed 64-bit integer
    tooLong,
    empty,
    nul,        // a NUL character inside a text
    notAllowed, // a text outside the allowed values
    notCents,   // money with a fraction of a cent
    tooFine,    // a quantity with more than three decimals
};

Fault check(const Rule& rule, const Value& value);

// "El nombre del cliente no puede tener más de 200 caracteres.": the fault
// in Spanish (UTF-8), naming the field.
std::string faultText(const Rule& rule, Fault fault);

// The length of a UTF-8 text in UTF-16 code units.
std::size_t utf16Length(std::string_view utf8);

} // namespace ColumnRules
