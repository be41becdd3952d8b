/*
 * Counts cash by denomination in an array whose slots run parallel to the denominations list, and
 * turns that into a total, a stored text or a label. Lookups go through indexOf, and setPieces is
 * the one place that writes a slot, so fromText gets its range checks by calling it. Slots start
 * at zero, so a new object is an empty count.
 */
#include "core/cash_count.h"

#include <QStringList>
#include <algorithm>

namespace {

int indexOf(qint64 denomination)
{
    const auto& list = CashCount::denominations;
    const auto it = std::find(list.begin(), list.end(), denomination);
    return it == list.end() ? -1 : int(it - list.begin());
}

} // namespace

int CashCount::pieces(qint64 denomination) const
{
    const int i = indexOf(denomination);
    return i < 0 ? 0 : m_pieces[size_t(i)];
}

bool CashCount::setPieces(qint64 denomination, int count)
{
    const int i = indexOf(denomination);
    if (i < 0 || count < 0 || count > maxPieces)
        return false;
    m_pieces[size_t(i)] = count;
    return true;
}

Cents CashCount::total() const
{
    qint64 cents = 0;
    for (size_t i = 0; i < denominations.size(); ++i)
        cents += denominations[i] * m_pieces[i];
    return Cents::fromCents(cents);
}

bool CashCount::isEmpty() const
{
    return std::all_of(m_pieces.begin(), m_pieces.end(), [](int n) { return n == 0; });
}

QString CashCount::toText() const
{
    QStringList parts;
    for (size_t i = 0; i < denominations.size(); ++i)
        if (m_pieces[i] > 0)
            parts << QStringLiteral("%1:%2").arg(denominations[i]).arg(m_pieces[i]);
    return parts.join(u';');
}

std::optional<CashCount> CashCount::fromText(const QString& text)
{
    CashCount count;
    if (text.trimmed().isEmpty())
        return count;
    std::array<bool, denominations.size()> seen{};
    for (const QString& part : text.split(u';')) {
        const QStringList pair = part.split(u':');
        if (pair.size() != 2)
            return std::nullopt;
        bool okKind = false;
        bool okCount = false;
        const qint64 kind = pair[0].toLongLong(&okKind);
        const int pieces = pair[1].toInt(&okCount);
        const int i = indexOf(kind);
        // The order matters: i < 0 is tested before seen is indexed, and setPieces comes last, so
        // "500:3;500:1" is refused at its second part instead of overwriting the 3.
        if (!okKind || !okCount || i < 0 || seen[size_t(i)] || !count.setPieces(kind, pieces))
            return std::nullopt;
        seen[size_t(i)] = true;
    }
    return count;
}

QString CashCount::label(qint64 denomination)
{
    // 20000 gives "S/ 200"; 50 leaves a remainder and keeps its decimals, "S/ 0.50".
    if (denomination % 100 == 0)
        return QStringLiteral("S/ %1").arg(denomination / 100);
    return QStringLiteral("S/ %1").arg(Cents::fromCents(denomination).inputText());
}
