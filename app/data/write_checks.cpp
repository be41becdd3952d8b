/*
 * Refuses unfit values by throwing an ArgumentError with a Spanish message built around the
 * caller's field name. Column checks (text, value, row) look up the rule for an entity and column,
 * convert the QVariant to the rules' own value type and turn a fault into that message. The
 * amount, quantity and percentage checks carry their limits here, and the last two functions query
 * the database through the caller's executor. No state is kept between calls, and the first
 * failing check ends the call.
 */
#include "data/write_checks.h"

#include "core/documento_id.h"
#include "core/errors.h"
#include "data/sql_executor.h"

#include <cmath>

namespace {

QString capitalised(const QString& text)
{
    // The empty case returns early because at(0) needs at least one character.
    return text.isEmpty() ? text : text.at(0).toUpper() + text.mid(1);
}

// Being noreturn, it lets callers go on after a failed test without an else: ruleOf dereferences
// its pointer and amount its optional right after the check.
[[noreturn]] void refuse(const QString& message)
{
    throw ArgumentError(message);
}

void checkLength(const QString& text, const QString& what, int maxLength)
{
    if (text.contains(QChar(0)))
        refuse(QStringLiteral("%1 no puede contener el carácter nulo.").arg(capitalised(what)));
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, uses
    // two of maxLength.
    if (text.size() > maxLength)
        refuse(QStringLiteral("%1 no puede tener más de %2 caracteres.").arg(capitalised(what)).arg(maxLength));
}

void checkFinite(double value, const QString& what)
{
    // Has to run before any range test: NaN compares false with everything, so "value < 0" and
    // "value > limit" would both let it through.
    if (!std::isfinite(value))
        refuse(QStringLiteral("%1 no es un número válido.").arg(capitalised(what)));
}

// Quantities beyond this are typing or data errors (and would overflow the
// cents of a line).
constexpr double maxQuantity = ColumnRules::maxQuantity;

// A QVariant as the column rules read values; text keeps a text's bytes.
ColumnRules::Value ruleValue(const QVariant& v, QByteArray& text)
{
    using ColumnRules::Value;
    if (!v.isValid() || v.isNull())
        return Value::null();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return Value::of(std::int64_t(v.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return Value::of(std::int64_t(v.toLongLong()));
    // Kept apart from the signed cases because a number above the int64 maximum would turn
    // negative in the cast.
    case QMetaType::ULongLong:
        return Value::ofUnsigned(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Value::of(v.toDouble());
    case QMetaType::QString:
        // The returned Value only views these bytes, so the caller's buffer must outlive it.
        text = v.toString().toUtf8();
        return Value::of(std::string_view(text.constData(), std::size_t(text.size())));
    default:
        return Value::other();
    }
}

QString fromView(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

const ColumnRules::Rule& ruleOf(std::string_view entity, std::string_view column)
{
    // Rules are taken at their newest version; a column without one is refused by name.
    const ColumnRules::Rule* rule = ColumnRules::find(entity, column, ColumnRules::newestVersion());
    if (!rule)
        refuse(QStringLiteral("La columna «%1» no existe en «%2».").arg(fromView(column), fromView(entity)));
    return *rule;
}

void checkRule(const ColumnRules::Rule& rule, const QVariant& value, std::string_view what)
{
    QByteArray bytes;
    const ColumnRules::Fault fault = ColumnRules::check(rule, ruleValue(value, bytes));
    if (fault == ColumnRules::Fault::none)
        return;
    // The rule found is shared and const, so the caller's field name goes into a copy used just
    // for the message.
    ColumnRules::Rule named = rule;
    named.what = what;
    refuse(QString::fromStdString(ColumnRules::faultText(named, fault)));
}

void checkMagnitude(double value, const QString& what)
{
    // fabs applies one limit to both signs; NaN would pass here, so callers run checkFinite first.
    if (std::fabs(value) > maxQuantity)
        refuse(QStringLiteral("%1 es demasiado grande.").arg(capitalised(what)));
}

} // namespace

namespace WriteChecks {

QString requiredText(const QString& text, const QString& what, int maxLength)
{
    const QString trimmed = text.trimmed();
    // Tested after trimming, so a text of spaces counts as missing.
    if (trimmed.isEmpty())
        refuse(QStringLiteral("Falta %1.").arg(what));
    checkLength(trimmed, what, maxLength);
    return trimmed;
}

QString scaleCode(const QString& text, const QString& what)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    // Compares with ASCII '0' to '9', so digits of other scripts are refused.
    for (const QChar c : trimmed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            refuse(QStringLiteral("%1 solo admite dígitos.").arg(capitalised(what)));
    // Length is measured before zeros are dropped: "000000012" has nine digits and is refused,
    // although it would shorten to "12".
    checkLength(trimmed, what, 8);
    qsizetype first = 0;
    // Stops before the last digit, so "000" gives "0" and not an empty text, which would mean no
    // code.
    while (first < trimmed.size() - 1 && trimmed.at(first) == QLatin1Char('0'))
        ++first;
    return trimmed.mid(first);
}

QString optionalText(const QString& text, const QString& what, int maxLength)
{
    const QString trimmed = text.trimmed();
    checkLength(trimmed, what, maxLength);
    return trimmed;
}

QString documentNumber(const QString& type, const QString& number, const QString& what)
{
    const QString trimmed = optionalText(number, what);
    // An empty answer means the number is acceptable for its type; otherwise the answer is itself
    // the message.
    const QString problem = problemaDocumento(type, trimmed);
    if (!problem.isEmpty())
        refuse(problem);
    return trimmed;
}

Cents amount(double value, const QString& what)
{
    checkFinite(value, what);
    if (value < 0)
        refuse(QStringLiteral("%1 no puede ser menor que cero.").arg(capitalised(what)));
    // Comes back empty when the value does not fit Cents, which is reported as too large.
    const std::optional<Cents> cents = Cents::tryFromDouble(value);
    if (!cents)
        refuse(QStringLiteral("%1 es demasiado grande.").arg(capitalised(what)));
    return *cents;
}

QString text(std::string_view entity, std::string_view column, const QString& value, const QString& what)
{
    const QString trimmed = value.trimmed();
    // Qualified because the parameter named value hides the function.
    WriteChecks::value(entity, column, trimmed, what);
    return trimmed;
}

void value(std::string_view entity, std::string_view column, const QVariant& value, const QString& what)
{
    const QByteArray name = what.toUtf8();
    checkRule(ruleOf(entity, column), value, std::string_view(name.constData(), std::size_t(name.size())));
}

void row(std::string_view entity, const QVariantMap& row)
{
    // Checks just the columns present in the map; a missing one is not reported.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key() == QLatin1String("synced"))
            continue;
        const QByteArray column = it.key().toUtf8();
        const ColumnRules::Rule& rule = ruleOf(entity, std::string_view(column.constData(), std::size_t(column.size())));
        // There is no caller's name for the field here, so the rule's own is used.
        checkRule(rule, it.value(), rule.what);
    }
}

double positiveQuantity(double value, const QString& what)
{
    checkFinite(value, what);
    if (value <= 0)
        refuse(QStringLiteral("%1 debe ser mayor que cero.").arg(capitalised(what)));
    checkMagnitude(value, what);
    return value;
}

double nonNegativeQuantity(double value, const QString& what)
{
    checkFinite(value, what);
    if (value < 0)
        refuse(QStringLiteral("%1 no puede ser menor que cero.").arg(capitalised(what)));
    checkMagnitude(value, what);
    return value;
}

double finiteQuantity(double value, const QString& what)
{
    checkFinite(value, what);
    checkMagnitude(value, what);
    return value;
}

double taxRate(double value)
{
    // The finite test catches NaN, which neither comparison would.
    if (!std::isfinite(value) || value < 0 || value > 100)
        refuse(QStringLiteral("La tasa del impuesto debe estar entre 0 y 100."));
    return value;
}

double percent(double value, const QString& what)
{
    if (!std::isfinite(value) || value < 0 || value > 100) {
        QString field = what;
        if (!field.isEmpty())
            field[0] = field[0].toUpper();
        refuse(QStringLiteral("%1 debe estar entre 0 y 100 %.").arg(field));
    }
    return value;
}

void existsInCompany(SqlExecutor& ex, const QString& table, const QString& id, const QString& companyId,
                     const QString& what)
{
    // An empty id is refused without a query. The table name is pasted into the SQL because a
    // placeholder cannot stand for an identifier, so it must never come from input.
    const bool found = !id.isEmpty()
        && ex.selectOne(QStringLiteral("SELECT 1 AS found FROM %1 WHERE id = ? AND company_id = ? LIMIT 1").arg(table),
                        {id, companyId})
               .has_value();
    if (!found)
        refuse(QStringLiteral("%1 no existe en esta empresa.").arg(capitalised(what)));
}

void ownedOrNew(SqlExecutor& ex, const QString& table, const QString& id, const QString& recordCompanyId,
                const QString& companyId, const QString& what)
{
    if (id.trimmed().isEmpty())
        refuse(QStringLiteral("%1 no tiene identificador.").arg(capitalised(what)));
    // Searches by id alone: adding the company to the condition would hide another company's row
    // and make its id look new.
    const std::optional<QVariantMap> row =
        ex.selectOne(QStringLiteral("SELECT company_id FROM %1 WHERE id = ? LIMIT 1").arg(table), {id});
    // With no row found, only the record's company counts. If company A saves a record marked A
    // whose id already belongs to B, the second test refuses it.
    const bool foreign = recordCompanyId != companyId
        || (row && row->value(QStringLiteral("company_id")).toString() != companyId);
    if (foreign)
        refuse(QStringLiteral("%1 no pertenece a esta empresa.").arg(capitalised(what)));
}

} // namespace WriteChecks
