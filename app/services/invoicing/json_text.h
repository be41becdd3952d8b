#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// The text form of a JSON value: a text as it is; a whole number in decimal;
// a number with a fraction in its shortest form with at least one digit after
// the point; true, false and null as those words; a list as "[" + its
// elements' text forms joined with ", " + "]"; an object as "{" + its members
// written key + ": " + value, joined with ", " + "}".
QString jsonText(const nlohmann::ordered_json& value);
QString jsonText(const nlohmann::json& value);

// The value as a JSON text, for logs of our own and preferences.
inline QString jsonDump(const nlohmann::ordered_json& value)
{
    return QString::fromStdString(value.dump());
}

// The deepest nesting of lists and objects a decoded text may have. Every
// JSON text from outside is decoded with parseJson, so code that walks a
// decoded value (the text form, copies, dumps) never goes deeper than this.
inline constexpr int jsonMaxDepth = 64;

// Parses a JSON text; a text that is not JSON, or whose lists and objects
// nest deeper than jsonMaxDepth, gives null.
nlohmann::ordered_json parseJson(const QByteArray& utf8);
nlohmann::ordered_json parseJson(const QString& text);
// Whether the lists and objects of a JSON text nest at most maxDepth deep
// (strings are skipped; the text is not otherwise checked).
bool jsonDepthWithin(const QByteArray& utf8, int maxDepth = jsonMaxDepth);

// True only when the object has the member and it is the literal true.
bool jsonTrue(const nlohmann::ordered_json& object, const char* key);
// The text form of a member; "" when missing or null.
QString jsonMemberText(const nlohmann::ordered_json& object, const char* key);
