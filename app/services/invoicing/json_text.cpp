#include "services/invoicing/json_text.h"

#include <QStringList>

namespace {

// Values are decoded at most jsonMaxDepth deep; a value built by hand that
// nests deeper is cut there rather than walked without a bound.
template <typename J>
QString textOf(const J& value, int depth = 0)
{
    if (depth > jsonMaxDepth)
        return QStringLiteral("\u2026");
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return QString::fromStdString(value.template get<std::string>());
    case nlohmann::json::value_t::null:
        return QStringLiteral("null");
    case nlohmann::json::value_t::array: {
        QStringList parts;
        for (const auto& element : value)
            parts << textOf(element, depth + 1);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case nlohmann::json::value_t::object: {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it)
            parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + textOf(it.value(), depth + 1);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default:
        // Booleans as their words, integers in decimal, other numbers in
        // their shortest round-trip form, which keeps a ".0" on whole values.
        return QString::fromStdString(value.dump());
    }
}

} // namespace

QString jsonText(const nlohmann::ordered_json& value)
{
    return textOf(value);
}

QString jsonText(const nlohmann::json& value)
{
    return textOf(value);
}

bool jsonDepthWithin(const QByteArray& utf8, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    const char* p = utf8.constData();
    const char* const end = p + utf8.size();
    for (; p < end; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\')
                ++p;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

nlohmann::ordered_json parseJson(const QByteArray& utf8)
{
    // The parser keeps a stack of its own, but what is done with a value
    // afterwards (text forms, copies, dumps) recurses once per level.
    if (!jsonDepthWithin(utf8))
        return nullptr;
    auto parsed = nlohmann::ordered_json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (parsed.is_discarded())
        return nullptr;
    return parsed;
}

nlohmann::ordered_json parseJson(const QString& text)
{
    return parseJson(text.toUtf8());
}

bool jsonTrue(const nlohmann::ordered_json& object, const char* key)
{
    if (!object.is_object())
        return false;
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->template get<bool>();
}

QString jsonMemberText(const nlohmann::ordered_json& object, const char* key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return jsonText(*it);
}
