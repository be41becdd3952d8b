/*
 * Moves rows between the local tables and the JSON changes exchanged with a sync server. For an
 * upload, readBatch turns queue entries into changes and markUploaded later flags those rows and
 * clears their entries. For a download, applyPull checks each change against the table's real
 * columns and writes it, unless a newer or equally recent local edit is still waiting. The static
 * overloads work on a given SqlExecutor, and the coroutine overloads of the same names pass them
 * to AppDatabase. The synced flag and the sync_queue rows are the state both directions share.
 */
#include "data/sync_store.h"

#include "data/app_database.h"

#include <QHash>
#include <QSet>
#include <QVariant>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

// Table and column names cannot be bound as parameters, so they are written as quoted identifiers
// with inner quotes doubled: a"b becomes "a""b".
QString quoted(const QString& identifier)
{
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

Json toJson(const QVariant& value)
{
    // The null comes first so that an empty column travels as JSON null and not as an empty text
    // or a zero.
    if (!value.isValid() || value.isNull())
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return value.toString().toStdString();
    }
}

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// What a column accepts, from its declared type (SQLite's affinity rules).
enum class Kind { integer, real, text, any };

struct Column {
    Kind kind = Kind::any;
    bool nullable = true;
    qsizetype maxChars = 0; // for text
};

// The order of the tests matters, as in SQLite: a type containing both CHAR and INT counts as
// integer. VARCHAR(20) gives text, while NUMERIC, BOOLEAN or no type at all gives any.
Kind kindOf(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Kind::integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Kind::text;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Kind::real;
    return Kind::any;
}

// The longest text a pulled column may hold, in characters: what the
// repositories accept for it.
qsizetype textLimit(const QString& column)
{
    if (column == QLatin1String("logo"))
        return SyncStore::maxLogoChars; // Base64 of a PNG
    if (column == QLatin1String("description") || column == QLatin1String("notes")
        || column == QLatin1String("note") || column == QLatin1String("receipt_footer")
        || column == QLatin1String("address"))
        return SyncStore::maxLongTextChars;
    return SyncStore::maxTextChars;
}

// A server's text inside one of our messages: short and on one line.
QString cut(const QString& text)
{
    QString one = text.simplified();
    // A longer text keeps 60 characters plus the ellipsis, 61 in total.
    if (one.size() > 60)
        one = one.left(60) + QChar(0x2026);
    return one;
}

// The columns of a synchronised table, read from the schema once per pull.
class Columns {
public:
    explicit Columns(SqlExecutor& ex) : m_ex(ex) {}

    // Reads a table's columns on first use and answers from the cache afterwards. The reference
    // holds until a call that adds another table, since growing the hash may move its values.
    const QHash<QString, Column>& of(const QString& table)
    {
        auto it = m_columns.find(table);
        if (it != m_columns.end())
            return it.value();
        QHash<QString, Column> columns;
        // table is one of the fixed entity names, never outside input.
        const auto rows = m_ex.select(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
        for (const auto& row : rows) {
            const QString name = row.value(QStringLiteral("name")).toString();
            Column c;
            c.kind = kindOf(row.value(QStringLiteral("type")).toString());
            c.nullable = row.value(QStringLiteral("notnull")).toInt() == 0;
            c.maxChars = textLimit(name);
            columns.insert(name, c);
        }
        return m_columns.insert(table, columns).value();
    }

private:
    SqlExecutor& m_ex;
    QHash<QString, QHash<QString, Column>> m_columns;
};

// Throws out of applyPull's transaction, so one unfit change undoes the whole pull, including the
// rows already written.
[[noreturn]] void misfit(const QString& entity, const QString& id, const QString& why)
{
    throw SyncDataError(QStringLiteral("Cambio no válido del servidor (%1 %2): %3").arg(entity, cut(id), why));
}

// A pulled value as the column's declared type accepts it: an integer column
// takes a whole number (a real with no fraction too), a real column any
// number, a text column a text within its limit, null only a column that
// allows it. None when it does not fit; why says how.
std::optional<QVariant> valueFor(const Column& column, const Json& value, QString& why)
{
    switch (value.type()) {
    case Json::value_t::null:
        if (column.nullable)
            return QVariant();
        why = QStringLiteral("no puede ser nulo");
        return std::nullopt;
    case Json::value_t::string: {
        // A text is refused here even when it reads as a number, such as "12"; left to SQLite, it
        // would be converted or stored as text depending on its content.
        if (column.kind == Kind::integer || column.kind == Kind::real) {
            why = QStringLiteral("debe ser un número");
            return std::nullopt;
        }
        const QString t = text(value.get<std::string>());
        // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji,
        // counts as two.
        if (column.kind == Kind::text && t.size() > column.maxChars) {
            why = QStringLiteral("el texto pasa de %1 caracteres").arg(column.maxChars);
            return std::nullopt;
        }
        return QVariant(t);
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        if (column.kind == Kind::text) {
            why = QStringLiteral("debe ser un texto");
            return std::nullopt;
        }
        // is_number_integer() is also true for unsigned values, hence the second test. The JSON
        // parser stores non-negative whole numbers as unsigned, so this branch serves mainly
        // negative ones.
        if (value.is_number_integer() && !value.is_number_unsigned())
            return column.kind == Kind::real ? QVariant(double(value.get<std::int64_t>()))
                                             : QVariant(qint64(value.get<std::int64_t>()));
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            // Up to 9223372036854775807 the value fits a qint64. Above that an integer column
            // refuses it and the remaining kinds take the nearest double.
            if (u <= std::uint64_t(std::numeric_limits<qint64>::max()))
                return column.kind == Kind::real ? QVariant(double(u)) : QVariant(qint64(u));
            if (column.kind == Kind::integer) {
                why = QStringLiteral("el número no cabe en la columna");
                return std::nullopt;
            }
            return QVariant(double(u));
        }
        const double d = value.get<double>();
        // For an integer column 5.0 becomes 5 and 5.5 is refused. The range is tested before the
        // cast because converting a double outside it to qint64 is undefined. The lower limit,
        // -2^63, is itself a valid qint64, so only the upper comparison excludes equality.
        if (column.kind == Kind::integer) {
            // 2^63 is the first double above every qint64.
            if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
                why = QStringLiteral("debe ser un número entero");
                return std::nullopt;
            }
            return QVariant(qint64(d));
        }
        return QVariant(d);
    }
    default:
        why = QStringLiteral("no es texto, número ni nulo");
        return std::nullopt;
    }
}

// Reads a stored number leniently, for comparing flags and times: null gives 0, the text "12"
// gives 12, the text "12.7" fails as an integer and is cut to 12 through the double, and
// unreadable text gives 0.
qint64 whole(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (ok)
        return n;
    const double d = value.toDouble(&ok);
    return ok ? qint64(d) : 0;
}

// Applies one change of a synchronised table for the synced company; false
// when a local change not yet uploaded wins over it. A row of another
// company, or that would overwrite a row of another company, does not fit.
bool applyChange(SqlExecutor& ex, Columns& columns, const QString& entity, const QString& companyId,
                 const Json& change)
{
    // The shape of the change is checked before its fields are used; an id of the wrong type is
    // reported with an empty id, since there is none to show.
    const auto idIt = change.find("id");
    if (idIt == change.end() || !idIt->is_string())
        misfit(entity, QString(), QStringLiteral("el id no es texto"));
    const QString id = text(idIt->get<std::string>());
    if (id.isEmpty() || id.size() > SyncStore::maxTextChars)
        misfit(entity, id, QStringLiteral("el id está vacío o es demasiado largo"));
    const auto dataIt = change.find("data");
    if (dataIt == change.end() || !dataIt->is_object())
        misfit(entity, id, QStringLiteral("los datos no son un objeto"));

    const bool isCompany = entity == QLatin1String("companies");
    // A company row has no owner column to compare, so its own id must be the synced company.
    if (isCompany && id != companyId)
        misfit(entity, id, QStringLiteral("no es la empresa que se sincroniza"));

    const QHash<QString, Column>& known = columns.of(entity);
    QVariantMap row;
    for (auto it = dataIt->begin(); it != dataIt->end(); ++it) {
        const QString column = text(it.key());
        const auto col = known.constFind(column);
        // An unknown column stops the pull instead of being dropped. It also means that the column
        // names put into the INSERT below are names the schema has.
        if (col == known.constEnd())
            misfit(entity, id, QStringLiteral("la columna \"%1\" no existe").arg(cut(column)));
        QString why;
        std::optional<QVariant> value = valueFor(*col, it.value(), why);
        if (!value)
            misfit(entity, id, QStringLiteral("el valor de \"%1\" %2").arg(column, why));
        row.insert(column, *value);
    }
    if (!isCompany) {
        // A missing company_id reads as an invalid QVariant and is refused. The type is compared
        // as well because toString() would make a number 7 equal to the text "7".
        const QVariant owner = row.value(QStringLiteral("company_id"));
        if (owner.typeId() != QMetaType::QString || owner.toString() != companyId)
            misfit(entity, id, QStringLiteral("la fila no es de la empresa que se sincroniza"));
    }
    // Set after the loop so that they replace an id or a synced value carried in the data: the row
    // is stored under the id that was checked, and as already uploaded.
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("synced"), qint64(1));

    const QString table = quoted(entity);
    const auto local = ex.selectOne(
        QStringLiteral("SELECT * FROM %1 WHERE id = ? LIMIT 1").arg(table), {id});
    if (local) {
        // The incoming owner was checked above, but the id may already be in use by another
        // company, whose row the INSERT OR REPLACE would overwrite.
        if (!isCompany && local->value(QStringLiteral("company_id")).toString() != companyId)
            misfit(entity, id, QStringLiteral("el id es de una fila de otra empresa"));
        const QVariant synced = local->value(QStringLiteral("synced"));
        // A null flag counts as uploaded, so such a row does not hold back an incoming change.
        const bool uploaded = synced.isNull() ? true : whole(synced) != 0;
        const qint64 localUpdated = whole(local->value(QStringLiteral("updated_at")));
        const qint64 incomingUpdated = whole(row.value(QStringLiteral("updated_at")));
        // With a waiting local change of time 200, an incoming 200 is skipped and 201 is written.
        // A local row already uploaded gives way whatever its time, so an incoming 100 replaces
        // it.
        if (!uploaded && localUpdated >= incomingUpdated)
            return false;
    }

    QStringList names;
    QStringList marks;
    QVariantList values;
    // Names, marks and values are filled in the same pass, so the position of each value matches
    // its column.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        names << quoted(it.key());
        marks << QStringLiteral("?");
        values << it.value();
    }
    // REPLACE deletes the old row and inserts a new one: a column missing from the change takes
    // its default and does not keep the local value.
    ex.exec(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
    return true;
}

} // namespace

const QStringList& SyncStore::entities()
{
    // The order is also the order in which applyPull writes, so companies come first and a sale is
    // in place before its items. A new table belongs after those its rows refer to.
    static const QStringList names = {
        QStringLiteral("companies"),      QStringLiteral("users"),      QStringLiteral("branches"),
        QStringLiteral("categories"),     QStringLiteral("suppliers"),  QStringLiteral("products"),
        QStringLiteral("product_stocks"), QStringLiteral("customers"),  QStringLiteral("sales"),
        QStringLiteral("sale_items"),     QStringLiteral("inventory_movements"),
    };
    return names;
}

bool SyncStore::isEntity(const QString& name)
{
    return entities().contains(name);
}

SyncStore::SyncStore()
{
    AppDatabase::instance().checkOpen();
}

// Takes the oldest entries first, up to batchSize, and reads each row as it is now, not as it was
// when queued. entries counts the queue rows read, which can exceed the number of changes because
// some entries yield none.
SyncBatch SyncStore::readBatch(SqlExecutor& ex, const QString& companyId)
{
    SyncBatch batch;
    const auto queue = ex.select(QStringLiteral("SELECT seq, entity, entity_id FROM sync_queue "
                                                "WHERE company_id = ? ORDER BY seq ASC LIMIT ?"),
                                 {companyId, batchSize});
    batch.entries = int(queue.size());
    for (const auto& entry : queue) {
        const qint64 seq = entry.value(QStringLiteral("seq")).toLongLong();
        const QString entity = entry.value(QStringLiteral("entity")).toString();
        const QString id = entry.value(QStringLiteral("entity_id")).toString();
        // Recorded before the skips below, so that markUploaded also clears entries with nothing
        // to send; otherwise they would fill the front of each later batch.
        batch.seqs << seq;
        // The table name comes from the fixed list, never from the queue text.
        const qsizetype index = entities().indexOf(entity);
        if (index < 0)
            continue;
        const auto row = ex.selectOne(
            QStringLiteral("SELECT * FROM %1 WHERE id = ? LIMIT 1").arg(quoted(entities().at(index))), {id});
        // Only a row physically gone lands here. A soft-deleted one is still found and goes up
        // with its deleted flag.
        if (!row)
            continue;
        Json data = Json::object();
        for (auto it = row->cbegin(); it != row->cend(); ++it) {
            // synced describes this copy of the data only; applyChange sets its own value on the
            // way in.
            if (it.key() == QLatin1String("synced"))
                continue;
            data[it.key().toStdString()] = toJson(it.value());
        }
        Json change = Json::object();
        change["entity"] = entity.toStdString();
        change["id"] = id.toStdString();
        change["data"] = std::move(data);
        batch.changes.push_back(std::move(change));
        // Keeps the queue number beside the row, so markUploaded can tell whether that very entry
        // is still waiting.
        batch.rows << SyncUpload{seq, entities().at(index), id};
    }
    return batch;
}

void SyncStore::markUploaded(SqlExecutor& ex, const SyncBatch& batch)
{
    // One transaction, with the flags first and the deletions after: the UPDATE looks for the
    // queue entry, which would no longer exist in the reverse order. If it fails midway, the
    // entries stay and the batch can be sent again.
    ex.transaction([&]() {
        for (const auto& row : batch.rows) {
            // A row written again while its upload was on the way was queued
            // anew (its old entry is gone); it stays unsynced so that a pull
            // cannot overwrite the newer local change.
            ex.exec(QStringLiteral("UPDATE %1 SET synced = 1 WHERE id = ? "
                                   "AND EXISTS (SELECT 1 FROM sync_queue WHERE seq = ?)")
                        .arg(quoted(row.entity)),
                    {row.id, row.seq});
        }
        for (const qint64 seq : batch.seqs)
            ex.exec(QStringLiteral("DELETE FROM sync_queue WHERE seq = ?"), {seq});
    });
}

// Returns how many rows were written. Something other than an array gives 0, and elements that are
// not objects or name an unknown entity are passed over, while a known entity with unfit data
// throws and undoes the lot.
int SyncStore::applyPull(SqlExecutor& ex, const QString& companyId, const nlohmann::ordered_json& changes)
{
    if (!changes.is_array())
        return 0;
    return ex.transaction([&]() {
        Columns columns(ex);
        int written = 0;
        // Goes through the whole list once per entity, so the server's order between tables does
        // not matter: with a sale item listed before its sale, the sale is still written first.
        // Within one table the received order is kept.
        for (const QString& entity : entities()) {
            const std::string name = entity.toStdString();
            for (const auto& change : changes) {
                if (!change.is_object())
                    continue;
                const auto it = change.find("entity");
                if (it == change.end() || !it->is_string() || it->get<std::string>() != name)
                    continue;
                // A change that lost to a waiting local edit is not counted.
                if (applyChange(ex, columns, entity, companyId, change))
                    ++written;
            }
        }
        return written;
    });
}

QCoro::Task<SyncBatch> SyncStore::readBatch(QString companyId) const
{
    auto work = [companyId](SqlExecutor& ex) { return readBatch(ex, companyId); };
    co_return co_await AppDatabase::instance().run(std::move(work));
}

QCoro::Task<void> SyncStore::markUploaded(SyncBatch batch) const
{
    // run is enough here because the static overload opens the transaction itself.
    auto work = [batch = std::move(batch)](SqlExecutor& ex) { markUploaded(ex, batch); };
    co_await AppDatabase::instance().run(std::move(work));
}

// Counts queue entries, including those readBatch would clear without sending a change.
QCoro::Task<int> SyncStore::pendingCount(QString companyId) const
{
    auto work = [companyId](SqlExecutor& ex) {
        return ex.scalar(QStringLiteral("SELECT COUNT(*) c FROM sync_queue WHERE company_id = ?"), {companyId})
            .toInt();
    };
    co_return co_await AppDatabase::instance().run(std::move(work));
}

QCoro::Task<int> SyncStore::applyPull(QString companyId, nlohmann::ordered_json changes) const
{
    // The changes are moved into the closure, which keeps them alive until the database work is
    // done.
    auto work = [companyId, changes = std::move(changes)](SqlExecutor& ex) {
        return applyPull(ex, companyId, changes);
    };
    co_return co_await AppDatabase::instance().run(std::move(work));
}

// The pull position is kept for each company as a text preference. A missing or unreadable value
// gives 0, so " 42 " gives 42 and "abc" gives 0.
QCoro::Task<qint64> SyncStore::pullMark(QString companyId) const
{
    QString key = pullMarkKey(companyId);
    const std::optional<QString> value = co_await AppDatabase::instance().getPref(std::move(key));
    if (!value)
        co_return 0;
    bool ok = false;
    const qint64 mark = value->trimmed().toLongLong(&ok);
    co_return ok ? mark : 0;
}

QCoro::Task<void> SyncStore::setPullMark(QString companyId, qint64 mark) const
{
    QString key = pullMarkKey(companyId);
    // Plain decimal digits, the form that toLongLong in pullMark reads back.
    QString value = QString::number(mark);
    co_await AppDatabase::instance().setPref(std::move(key), std::move(value));
}
