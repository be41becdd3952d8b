/*
 * Works out the cash a drawer should hold and stores a session's figures as compact JSON that is
 * read back strictly. The text from toText passes through fromText only if its numbers satisfy
 * wholeOf or centsOf and both line lists match paymentMethods and documentKinds in size and order,
 * which makes those two lists part of the stored format. The figures are copied into the result
 * after the checks have passed, so a caller gets a whole summary or none.
 */
#include "core/cash_summary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// The largest text a stored summary may be.
constexpr qsizetype maxTextChars = 4000;

// JSON numbers arrive as doubles: 3.0 gives 3, while 3.5, -1, a string or a missing member gives
// none. The range test stands before the cast because casting a double outside the qint64 range is
// undefined.
std::optional<qint64> wholeOf(const QJsonValue& value, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < 0 || d > double(max))
        return std::nullopt;
    return qint64(d);
}

std::optional<Cents> centsOf(const QJsonValue& value)
{
    const std::optional<qint64> n = wholeOf(value, Cents::maxCents);
    if (!n)
        return std::nullopt;
    return Cents::fromCents(*n);
}

// Each line becomes [key, count, cents], such as ["Yape",2,1550]. linesOf reads the same three
// positions, so the two must change together.
QJsonArray linesJson(const QList<CashSummary::Line>& lines)
{
    QJsonArray list;
    for (const CashSummary::Line& line : lines)
        list.append(QJsonArray{line.key, line.count, double(line.total.cents())});
    return list;
}

// The lines of a stored list, in the order of `keys` (each once).
std::optional<QList<CashSummary::Line>> linesOf(const QJsonValue& value, const QStringList& keys)
{
    // Equal sizes are what make keys.at(i) valid in the loop.
    if (!value.isArray() || value.toArray().size() != keys.size())
        return std::nullopt;
    QList<CashSummary::Line> lines;
    const QJsonArray list = value.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // An item that is no array reads as an empty one, which the size test then refuses.
        const QJsonArray item = list.at(i).toArray();
        if (item.size() != 3 || item.at(0).toString() != keys.at(i))
            return std::nullopt;
        // This bound fits an int, so the cast below cannot overflow.
        const std::optional<qint64> count = wholeOf(item.at(1), 100'000'000);
        const std::optional<Cents> total = centsOf(item.at(2));
        if (!count || !total)
            return std::nullopt;
        lines << CashSummary::Line{keys.at(i), int(*count), *total};
    }
    return lines;
}

} // namespace

Cents CashSummary::expectedCash() const
{
    // Float 100, sales 250, voided 20, refunded 10, collected 30, in 50 and out 150 leave 250.
    return openingFloat + cashSales - voidedCash - refundedCash + collectedCash + cashIn - cashOut;
}

const QStringList& CashSummary::paymentMethods()
{
    // Adding, renaming or reordering an entry makes fromText refuse texts stored earlier, because
    // linesOf compares the keys position by position.
    static const QStringList list{QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"), QStringLiteral("Yape"),
                                  QStringLiteral("Plin"), QStringLiteral("Transferencia"),
                                  QStringLiteral("Crédito (fiado)")};
    return list;
}

const QStringList& CashSummary::documentKinds()
{
    static const QStringList list{QStringLiteral("nv"), QStringLiteral("03"), QStringLiteral("01")};
    return list;
}

QString CashSummary::documentLabel(const QString& kind)
{
    if (kind == QLatin1String("03"))
        return QStringLiteral("Boleta");
    if (kind == QLatin1String("01"))
        return QStringLiteral("Factura");
    // Every kind but "03" and "01" ends here, unknown ones included.
    return QStringLiteral("Nota de venta");
}

CashSummary CashSummary::empty(Cents openingFloat)
{
    CashSummary s;
    s.openingFloat = openingFloat;
    for (const QString& m : paymentMethods())
        s.byMethod << Line{m, 0, Cents()};
    for (const QString& k : documentKinds())
        s.byDocument << Line{k, 0, Cents()};
    return s;
}

QString CashSummary::toText() const
{
    QJsonObject o;
    // Cents go out as doubles, which hold whole numbers exactly up to 2^53, well above
    // Cents::maxCents.
    o[QStringLiteral("float")] = double(openingFloat.cents());
    o[QStringLiteral("cash_sales")] = double(cashSales.cents());
    o[QStringLiteral("voided_cash")] = double(voidedCash.cents());
    o[QStringLiteral("cash_in")] = double(cashIn.cents());
    o[QStringLiteral("cash_out")] = double(cashOut.cents());
    o[QStringLiteral("refunded_cash")] = double(refundedCash.cents());
    o[QStringLiteral("refunds")] = refundsCount;
    o[QStringLiteral("collected_cash")] = double(collectedCash.cents());
    o[QStringLiteral("sales")] = salesCount;
    o[QStringLiteral("sales_total")] = double(salesTotal.cents());
    o[QStringLiteral("voids")] = voidsCount;
    o[QStringLiteral("voids_total")] = double(voidsTotal.cents());
    o[QStringLiteral("methods")] = linesJson(byMethod);
    o[QStringLiteral("documents")] = linesJson(byDocument);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<CashSummary> CashSummary::fromText(const QString& text)
{
    if (text.size() > maxTextChars)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    CashSummary s;
    // The positions here are the indexes 0 to 8 used below and follow neither toText nor the
    // struct, so a new amount is best added at the end.
    const std::optional<Cents> amounts[] = {
        centsOf(o.value(QStringLiteral("float"))),       centsOf(o.value(QStringLiteral("cash_sales"))),
        centsOf(o.value(QStringLiteral("voided_cash"))), centsOf(o.value(QStringLiteral("cash_in"))),
        centsOf(o.value(QStringLiteral("cash_out"))),    centsOf(o.value(QStringLiteral("sales_total"))),
        centsOf(o.value(QStringLiteral("voids_total"))), centsOf(o.value(QStringLiteral("refunded_cash"))),
        centsOf(o.value(QStringLiteral("collected_cash")))};
    for (const auto& a : amounts)
        if (!a)
            return std::nullopt;
    const std::optional<qint64> sales = wholeOf(o.value(QStringLiteral("sales")), 100'000'000);
    const std::optional<qint64> voids = wholeOf(o.value(QStringLiteral("voids")), 100'000'000);
    const std::optional<qint64> refunds = wholeOf(o.value(QStringLiteral("refunds")), 100'000'000);
    auto methods = linesOf(o.value(QStringLiteral("methods")), paymentMethods());
    auto documents = linesOf(o.value(QStringLiteral("documents")), documentKinds());
    if (!sales || !voids || !refunds || !methods || !documents)
        return std::nullopt;
    s.openingFloat = *amounts[0];
    s.cashSales = *amounts[1];
    s.voidedCash = *amounts[2];
    s.cashIn = *amounts[3];
    s.cashOut = *amounts[4];
    s.salesTotal = *amounts[5];
    s.voidsTotal = *amounts[6];
    s.refundedCash = *amounts[7];
    s.collectedCash = *amounts[8];
    s.refundsCount = int(*refunds);
    s.salesCount = int(*sales);
    s.voidsCount = int(*voids);
    s.byMethod = std::move(*methods);
    s.byDocument = std::move(*documents);
    return s;
}

QString cashDifferenceText(Cents counted, Cents expected, const QString& symbol)
{
    // 99.50 counted against 100.00 expected is -0.50; the word carries the sign, so the amount is
    // negated before it is formatted.
    const Cents difference = counted - expected;
    if (difference.isZero())
        return QStringLiteral("Cuadra");
    if (difference.isNegative())
        return QStringLiteral("Faltante ") + (-difference).format(symbol);
    return QStringLiteral("Sobrante ") + difference.format(symbol);
}
