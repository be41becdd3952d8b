#include "services/invoicing/json_text.h"

#include <QStringList>

namespace {

template <typename J>
QString textOf(const J& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return QString::fromStdString(value.template get<std::string>());
    case nlohmann::json::value_t::null:
        return QStringLiteral("null");
    case nlohmann::json::value_t::array: {
        QStringList parts;
        for (const auto& element : value)
            parts << textOf(element);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case nlohmann::json::value_t::object: {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it)
            parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + textOf(it.value());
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

nlohmann::ordered_json parseJson(const QByteArray& utf8)
{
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
