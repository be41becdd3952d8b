/*
 * Reads typed cells from the current row of a SQLite statement. Each cell() call moves the cursor
 * to the next remembered slot, and positionOf() keeps that slot, checks it once for a new result,
 * or searches the column names again. The slots belong to the caller and outlive this object, so
 * later runs start with them filled. Asking in another order still gives the right cells, but
 * repeats the search.
 */
#include "data/column_row.h"

#include <QAnyStringView>
#include <QUtf8StringView>
#include <sqlite3.h>

ColumnRow::ColumnRow(sqlite3_stmt* stmt, std::vector<Position>& positions, quint64 result)
    : m_stmt(stmt), m_positions(positions), m_result(result), m_columnCount(sqlite3_column_count(stmt))
{
}

RowCell ColumnRow::cell(const QString& column) const
{
    RowCell cell;
    Position* position = positionOf(column);
    // A missing column and an SQL NULL both give the cell as it was constructed.
    if (!position)
        return cell;
    const int c = position->index;
    switch (sqlite3_column_type(m_stmt, c)) {
    case SQLITE_INTEGER:
        cell.kind = RowCell::Kind::Integer;
        cell.integer = sqlite3_column_int64(m_stmt, c);
        break;
    case SQLITE_FLOAT:
        cell.kind = RowCell::Kind::Real;
        cell.real = sqlite3_column_double(m_stmt, c);
        break;
    case SQLITE_TEXT: {
        cell.kind = RowCell::Kind::Text;
        const QUtf8StringView utf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c)),
                                   sqlite3_column_bytes(m_stmt, c));
        // Never a null string, even for '': it would be bound as NULL.
        if (position->lastText.isNull() || !QAnyStringView::equal(utf8, position->lastText))
            position->lastText = utf8.isEmpty() ? QStringLiteral("") : utf8.toString();
        cell.text = position->lastText;
        break;
    }
    case SQLITE_BLOB:
        cell.kind = RowCell::Kind::Other;
        break;
    default:
        break;
    }
    return cell;
}

ColumnRow::Position* ColumnRow::positionOf(const QString& column) const
{
    const std::size_t at = m_cursor++;
    // Growing the vector may move its slots, so a returned pointer holds only until the next call.
    if (at >= m_positions.size())
        m_positions.resize(at + 1);
    Position& position = m_positions[at];
    // For example, a slot with "name" at index 5 survives into a new result if column 5 is still
    // called "name".
    if (position.column != column || (position.result != m_result && !stillHolds(position))) {
        position.column = column;
        position.index = find(column);
        position.columnCount = m_columnCount;
        position.lastText = QString();
    }
    position.result = m_result;
    return position.index < 0 ? nullptr : &position;
}

bool ColumnRow::stillHolds(const Position& position) const
{
    // A remembered miss has no index to compare, so a changed column count is what triggers a new
    // search.
    if (position.index < 0)
        return position.columnCount == m_columnCount;
    return position.index < m_columnCount && named(position.index, position.column);
}

bool ColumnRow::named(int index, const QString& column) const
{
    return QAnyStringView::equal(QUtf8StringView(sqlite3_column_name(m_stmt, index)), column);
}

int ColumnRow::find(const QString& column) const
{
    // Of several columns of the same name the last one counts, as in a row
    // map built from the same result.
    for (int c = m_columnCount - 1; c >= 0; --c) {
        if (named(c, column))
            return c;
    }
    return -1;
}
