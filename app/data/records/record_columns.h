#pragma once

#include "data/records/row_fields.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <initializer_list>
#include <optional>
#include <variant>
#include <vector>

// One table of columns per record drives both directions: reading a row into
// the record (fromMap, fromRow) and writing the record as a row (toMap).
//
// A column names the member it fills. A column that is missing or NULL leaves
// the member at the record's own default (its member initialiser), unless it
// is Required, which throws as RowFields does; a value of the wrong kind
// always throws. A column without member (Checked) must be present text but
// is not kept, and is not written.
template <typename Record>
class RecordColumns {
public:
    enum class Need { Optional, Required, Checked };

    struct Column {
        using Member = std::variant<std::monostate, QString Record::*, std::optional<QString> Record::*,
                                    bool Record::*, double Record::*, qint64 Record::*, QDateTime Record::*,
                                    std::optional<double> Record::*>;
        QString name;
        Member member;
        Need need = Need::Optional;
    };

    RecordColumns(std::initializer_list<Column> columns) : m_columns(columns) {}

    template <typename Row>
    Record read(const Row& row) const
    {
        Record r;
        for (const Column& c : m_columns)
            readColumn(c, row, r);
        return r;
    }

    // Text left as a null QString is written as "" (see RowFields::written);
    // an absent optional text is written as NULL, a flag as 0 or 1, a date
    // and time as milliseconds since the epoch, an absent optional number as NULL.
    QVariantMap write(const Record& r) const
    {
        QVariantMap row;
        for (const Column& c : m_columns) {
            if (c.need == Need::Checked)
                continue;
            row.insert(c.name, valueOf(c, r));
        }
        return RowFields::written(std::move(row));
    }

private:
    template <typename Row>
    static void readColumn(const Column& c, const Row& row, Record& r)
    {
        using namespace RowFields;
        const bool required = c.need != Need::Optional;
        if (std::holds_alternative<std::monostate>(c.member)) {
            requiredText(row, c.name);
        } else if (auto m = std::get_if<QString Record::*>(&c.member)) {
            r.**m = required ? requiredText(row, c.name) : text(row, c.name, r.**m);
        } else if (auto m = std::get_if<std::optional<QString> Record::*>(&c.member)) {
            r.**m = optionalText(row, c.name);
        } else if (auto m = std::get_if<bool Record::*>(&c.member)) {
            r.**m = flag(row, c.name, r.**m);
        } else if (auto m = std::get_if<double Record::*>(&c.member)) {
            r.**m = real(row, c.name, r.**m);
        } else if (auto m = std::get_if<qint64 Record::*>(&c.member)) {
            r.**m = required ? wholeRequired(row, c.name) : whole(row, c.name, r.**m);
        } else if (auto m = std::get_if<QDateTime Record::*>(&c.member)) {
            r.**m = dateTime(row, c.name);
        } else if (auto m = std::get_if<std::optional<double> Record::*>(&c.member)) {
            // Missing or NULL: none.
            if (cellOf(row, c.name).kind == RowCell::Kind::Absent)
                r.**m = std::nullopt;
            else
                r.**m = real(row, c.name, 0.0);
        }
    }

    static QVariant valueOf(const Column& c, const Record& r)
    {
        if (auto m = std::get_if<QString Record::*>(&c.member))
            return r.**m;
        if (auto m = std::get_if<std::optional<QString> Record::*>(&c.member))
            return RowFields::nullable(r.**m);
        if (auto m = std::get_if<bool Record::*>(&c.member))
            return r.**m ? 1 : 0;
        if (auto m = std::get_if<double Record::*>(&c.member))
            return r.**m;
        if (auto m = std::get_if<qint64 Record::*>(&c.member))
            return r.**m;
        if (auto m = std::get_if<QDateTime Record::*>(&c.member))
            return (r.**m).toMSecsSinceEpoch();
        if (auto m = std::get_if<std::optional<double> Record::*>(&c.member))
            return (r.**m) ? QVariant(*(r.**m)) : QVariant(QMetaType(QMetaType::Double));
        return {};
    }

    std::vector<Column> m_columns;
};
