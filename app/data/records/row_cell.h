#pragma once

#include <QString>
#include <QtGlobal>

// One column's value in a row, as a record's reader sees it: the same for a
// row held in a map and for the current row of a running statement.
struct RowCell {
    enum class Kind {
        Absent, // the column is missing or NULL
        Integer,
        Real,
        Text,
        Other, // a blob, or a map value of another kind
    };

    Kind kind = Kind::Absent;
    qint64 integer = 0;
    double real = 0.0;
    QString text{};
};
