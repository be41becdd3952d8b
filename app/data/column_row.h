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
// after a schema change. A text equal to the one the same column gave on
// the previous row is handed out as that same string, not a new one: many
// columns repeat (the company, the branch, the seller, the status), and
// every string saved is an allocation on this thread and a release on the
// thread that drops the records.
class ColumnRow {
public:
    struct Position {
        QString column{};
        int index = -1;       // -1: the result has no such column
        int columnCount = 0;  // of the result the position was found in
        quint64 result = 0;   // the result it was last checked in
        QString lastText{};   // the text it gave last, shared when repeated
    };

    // positions: what earlier rows of the statement found; result numbers the
    // runs of the statement, every run a new one.
    ColumnRow(sqlite3_stmt* stmt, std::vector<Position>& positions, quint64 result);

    RowCell cell(const QString& column) const;

    // Before each row: the reader starts again from its first column.
    void rewind() { m_cursor = 0; }

private:
    // The position for column, or nullptr when the result has no such column.
    Position* positionOf(const QString& column) const;
    int find(const QString& column) const;
    bool stillHolds(const Position& position) const;
    bool named(int index, const QString& column) const;

    sqlite3_stmt* m_stmt;
    std::vector<Position>& m_positions;
    quint64 m_result;
    int m_columnCount;
    mutable std::size_t m_cursor = 0;
};
