#pragma once

#include "data/records/row_cell.h"

#include <QString>
#include <cstddef>
#include <vector>

struct sqlite3_stmt;

// The current row of a running statement, read by column name without a map
// per row. A reader asks for the same columns in the same order on every
// row, so the position each name stands for is remembered per statement in
// that order (its positions): after the first row, a field costs one comparison
// of the name. A remembered position is checked against the statement's
// column name once per result, because SQLite prepares a statement again
// after a schema change.
class ColumnRow {
public:
    struct Position {
        QString column{};
        int index = -1;       // -1: the result has no such column
        int columnCount = 0;  // of the result the position was found in
        quint64 result = 0;   // the result it was last checked in
    };

    // positions: what earlier rows of the statement found; result numbers the
    // runs of the statement, every run a new one.
    ColumnRow(sqlite3_stmt* stmt, std::vector<Position>& positions, quint64 result);

    RowCell cell(const QString& column) const;

    // Before each row: the reader starts again from its first column.
    void rewind() { m_cursor = 0; }

private:
    int indexOf(const QString& column) const;
    int find(const QString& column) const;
    bool stillHolds(const Position& position) const;
    bool named(int index, const QString& column) const;

    sqlite3_stmt* m_stmt;
    std::vector<Position>& m_positions;
    quint64 m_result;
    int m_columnCount;
    mutable std::size_t m_cursor = 0;
};
