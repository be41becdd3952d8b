/*
 * Turns a list of cash sessions into the rows and columns of a read-only table. setSessions
 * replaces the whole list, and data reads one session through sessionAt and formats it according
 * to the column and role. Amounts and the closing time are replaced by a dash while a session is
 * open.
 */
#include "ui/cash/cash_sessions_model.h"

#include "core/cash_summary.h"
#include "ui/theme/theme.h"

namespace {

QString when(const QDateTime& t)
{
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("—");
}

} // namespace

CashSessionsModel::CashSessionsModel(QString symbol, QObject* parent)
    : QAbstractTableModel(parent), m_symbol(std::move(symbol))
{
}

// Replaces everything within a model reset, so views drop their indexes and selection. Pointers
// obtained earlier from sessionAt must not be kept across this call.
void CashSessionsModel::setSessions(QList<CashSession> sessions)
{
    beginResetModel();
    m_sessions = std::move(sessions);
    endResetModel();
}

// Accepts any row: -1, which an invalid index gives, or a row past the end returns null.
const CashSession* CashSessionsModel::sessionAt(int row) const
{
    return row >= 0 && row < m_sessions.size() ? &m_sessions.at(row) : nullptr;
}

// A table has no child rows, so a valid parent has zero.
int CashSessionsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_sessions.size());
}

int CashSessionsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(Column::columns);
}

QVariant CashSessionsModel::data(const QModelIndex& index, int role) const
{
    const CashSession* s = sessionAt(index.row());
    if (!s)
        return {};
    const bool open = s->isOpen();
    const Cents expectedCash = Cents::orZero(s->expectedCash);
    const Cents countedCash = Cents::orZero(s->countedCash);
    // A range test that relies on the enum's order: expected, counted and difference must stay
    // next to each other.
    if (role == Qt::TextAlignmentRole && index.column() >= expected && index.column() <= difference)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && index.column() == difference && !open) {
        // Counted minus expected: 98.00 counted against 100.00 expected gives -2.00, shown in the
        // error colour. An exact count gets the success colour and a surplus, say 103.00, the
        // warning colour.
        const Cents d = countedCash - expectedCash;
        return d.isNegative() ? Theme::error : d.isZero() ? Theme::success : Theme::warning;
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case opened:
        return when(s->openedAt);
    case closed:
        return open ? QStringLiteral("—") : when(s->closedAt);
    case user:
        return s->userName;
    case computer:
        return s->computerName;
    case expected:
        return open ? QStringLiteral("—") : expectedCash.format(m_symbol);
    case counted:
        return open ? QStringLiteral("—") : countedCash.format(m_symbol);
    case difference:
        return open ? QStringLiteral("—") : cashDifferenceText(countedCash, expectedCash, m_symbol);
    case state:
        return open ? QStringLiteral("Abierta") : QStringLiteral("Cerrada");
    default:
        return {};
    }
}

QVariant CashSessionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles follow the order of the Column enum, and a column added there needs its title in
    // the same place. value() returns an empty string for a section outside the list.
    static const QStringList titles{QStringLiteral("Apertura"), QStringLiteral("Cierre"),   QStringLiteral("Usuario"),
                                    QStringLiteral("Caja"),     QStringLiteral("Esperado"), QStringLiteral("Contado"),
                                    QStringLiteral("Diferencia"), QStringLiteral("Estado")};
    return titles.value(section);
}
