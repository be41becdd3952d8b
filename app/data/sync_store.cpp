#include "data/sync_store.h"

#include "data/app_database.h"
#include "data/schema.h"
#include "data/search_fold.h"

#include "core/column_rules.h"

#include <QHash>
#include <QSet>
#include <QVariant>
#include <cmath>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <vector>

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

std::string columnText(sqlite3_stmt* stmt, int column)
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    return bytes ? std::string(bytes, size_t(sqlite3_column_bytes(stmt, column))) : std::string();
}

// A column as the change's JSON value: integers and reals as numbers, text
// (and a blob's bytes) as text, NULL as null.
Json columnJson(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return std::int64_t(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_NULL:
        return nullptr;
    default:
        // Through QString, as every other text of ours: bytes that are not
        // UTF-8 go as replacement characters, never as text JSON refuses.
        return QString::fromUtf8(columnText(stmt, column)).toStdString();
    }
}

QString text(const std::string& s)
{
    return QString::fromStdString(s);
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

// Throws out of applyPull's transaction, so one unfit change undoes the whole pull, including the
// rows already written.
[[noreturn]] void misfit(const QString& entity, const QString& id, const QString& why)
{
    throw SyncDataError(QStringLiteral("Cambio no válido del servidor (%1 %2): %3").arg(entity, cut(id), why));
}

// A pulled value as its column's rule takes it, converted for binding; none
// when the rule refuses it (why says how).
std::optional<QVariant> valueFor(const ColumnRules::Rule& rule, const Json& value, QString& why)
{
    using ColumnRules::Kind;
    using ColumnRules::Value;
    Value v = Value::other();
    std::string text;
    switch (value.type()) {
    case Json::value_t::null:
        v = Value::null();
        break;
    case Json::value_t::string:
        text = value.get<std::string>();
        v = Value::of(std::string_view(text));
        break;
    case Json::value_t::number_integer:
        v = Value::of(std::int64_t(value.get<std::int64_t>()));
        break;
    case Json::value_t::number_unsigned:
        v = Value::ofUnsigned(value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float:
        v = Value::of(value.get<double>());
        break;
    default:
        break;
    }
    const ColumnRules::Fault fault = ColumnRules::check(rule, v);
    if (fault != ColumnRules::Fault::none) {
        why = QString::fromStdString(ColumnRules::faultText(rule, fault));
        return std::nullopt;
    }
    switch (v.type) {
    case Value::Type::null:
        return QVariant();
    case Value::Type::text:
        return QVariant(QString::fromStdString(text));
    default:
        break;
    }
    const double d = v.type == Value::Type::real ? v.real
                   : v.type == Value::Type::integer ? double(v.integer)
                                                    : double(v.unsignedInteger);
    const bool whole = rule.kind == Kind::integer || rule.kind == Kind::time || rule.kind == Kind::boolean;
    if (!whole)
        return QVariant(d);
    if (v.type == Value::Type::integer)
        return QVariant(qint64(v.integer));
    if (v.type == Value::Type::unsignedInteger)
        return QVariant(qint64(v.unsignedInteger)); // the rule took it: within qint64
    return QVariant(qint64(d));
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
// A product row that a pulled change replaced or wrote: its earlier rowid
// (0 when the product is new) and its id.
struct WrittenProduct {
    qint64 oldRowid = 0;
    QString id;
};

bool applyChange(SqlExecutor& ex, const QString& entity, const QString& companyId, const Json& change,
                 QList<WrittenProduct>* written = nullptr)
{
    const auto idIt = change.find("id");
    if (idIt == change.end() || !idIt->is_string())
        misfit(entity, QString(), QStringLiteral("el id no es texto"));
    const QString id = text(idIt->get<std::string>());
    const std::string entityName = entity.toStdString();
    {
        QString why;
        if (!valueFor(*ColumnRules::find(entityName, "id", AppDatabase::schemaVersion), *idIt, why))
            misfit(entity, id, why);
    }
    const auto dataIt = change.find("data");
    if (dataIt == change.end() || !dataIt->is_object())
        misfit(entity, id, QStringLiteral("los datos no son un objeto"));

    const bool isCompany = entity == QLatin1String("companies");
    if (isCompany && id != companyId)
        misfit(entity, id, QStringLiteral("no es la empresa que se sincroniza"));

    if (dataIt->size() > ColumnRules::maxColumns() + 1)
        misfit(entity, id, QStringLiteral("la fila tiene demasiadas columnas"));
    QVariantMap row;
    for (auto it = dataIt->begin(); it != dataIt->end(); ++it) {
        // The local flag, whatever a row carries: a pulled row is synced.
        if (it.key() == "synced")
            continue;
        const QString column = text(it.key());
        // Only the columns this version's tables have, each within its rule.
        const ColumnRules::Rule* rule = ColumnRules::find(entityName, it.key(), AppDatabase::schemaVersion);
        if (!rule)
            misfit(entity, id, QStringLiteral("la columna \"%1\" no existe").arg(cut(column)));
        QString why;
        std::optional<QVariant> value = valueFor(*rule, it.value(), why);
        if (!value)
            misfit(entity, id, QStringLiteral("\"%1\": %2").arg(column, why));
        row.insert(column, *value);
    }
    if (!isCompany) {
        const QVariant owner = row.value(QStringLiteral("company_id"));
        if (owner.typeId() != QMetaType::QString || owner.toString() != companyId)
            misfit(entity, id, QStringLiteral("la fila no es de la empresa que se sincroniza"));
    }
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("synced"), qint64(1));

    const QString table = quoted(entity);
    // Only what the merge looks at (the companies table has no company_id).
    static const QString localRowid = QStringLiteral("local_rowid_");
    // A till's status too: a closed one is final.
    const auto local = ex.selectOne(
        QStringLiteral("SELECT rowid AS %2, %3 AS company_id, synced, updated_at, %4 AS status FROM %1 WHERE id = ? "
                       "LIMIT 1")
            .arg(table, localRowid, isCompany ? QStringLiteral("NULL") : QStringLiteral("company_id"),
                 entity == QLatin1String("cash_sessions") ? QStringLiteral("status") : QStringLiteral("NULL")),
        {id});
    if (local) {
        if (!isCompany && local->value(QStringLiteral("company_id")).toString() != companyId)
            misfit(entity, id, QStringLiteral("el id es de una fila de otra empresa"));
        // A closed till, the movements of a drawer and its openings are
        // final: no pulled copy changes them.
        if (entity == QLatin1String("cash_movements") || entity == QLatin1String("drawer_openings")
            || (entity == QLatin1String("cash_sessions")
                && local->value(QStringLiteral("status")).toString() == QLatin1String("cerrada")))
            return false;
        const QVariant synced = local->value(QStringLiteral("synced"));
        const bool uploaded = synced.isNull() ? true : whole(synced) != 0;
        const qint64 localUpdated = whole(local->value(QStringLiteral("updated_at")));
        const qint64 incomingUpdated = whole(row.value(QStringLiteral("updated_at")));
        if (!uploaded && localUpdated >= incomingUpdated)
            return false;
    }

    QStringList names;
    QStringList marks;
    QVariantList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        names << quoted(it.key());
        marks << QStringLiteral("?");
        values << it.value();
    }
    ex.exec(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
    if (written)
        *written << WrittenProduct{local ? local->value(localRowid).toLongLong() : 0, id};
    return true;
}

// While many pulled products are merged, the word index is not kept row by
// row: its insert triggers are taken out inside the pull's transaction, and
// once the rows are written the entries of the replaced rows are removed and
// those of the written rows put in, two statements in all. The triggers come
// back as they were (their stored text), before the transaction commits;
// a failure rolls all of it back together.
class SearchIndexHold {
public:
    explicit SearchIndexHold(SqlExecutor& ex) : m_ex(ex)
    {
        for (const auto& trigger : ex.select(QStringLiteral(
                 "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'products' "
                 "AND name IN ('products_fts_before_insert', 'products_fts_after_insert') ORDER BY name"))) {
            m_triggers << trigger.value(QStringLiteral("sql")).toString();
            m_ex.execScript(QStringLiteral("DROP TRIGGER %1;").arg(quoted(trigger.value(QStringLiteral("name")).toString())));
        }
    }

    void finish(const QList<WrittenProduct>& written)
    {
        Json oldRowids = Json::array();
        Json ids = Json::array();
        for (const WrittenProduct& p : written) {
            if (p.oldRowid != 0)
                oldRowids.push_back(p.oldRowid);
            ids.push_back(p.id.toStdString());
        }
        m_ex.exec(QStringLiteral("DELETE FROM products_fts WHERE rowid IN (SELECT value FROM json_each(?))"),
                  {QString::fromStdString(oldRowids.dump())});
        static const QString fill =
            Schema::searchEntriesOf(QStringLiteral("products WHERE id IN (SELECT value FROM json_each(?))"));
        m_ex.exec(fill, {QString::fromStdString(ids.dump())});
        for (const QString& sql : m_triggers)
            m_ex.execScript(sql + QLatin1Char(';'));
    }

private:
    SqlExecutor& m_ex;
    QStringList m_triggers;
};

} // namespace

const QStringList& SyncStore::entities()
{
    static const QStringList names = {
        QStringLiteral("companies"),      QStringLiteral("users"),      QStringLiteral("branches"),
        QStringLiteral("categories"),     QStringLiteral("suppliers"),  QStringLiteral("products"),
        QStringLiteral("product_stocks"), QStringLiteral("customers"),  QStringLiteral("sales"),
        QStringLiteral("sale_items"),     QStringLiteral("inventory_movements"), QStringLiteral("sale_returns"),
        QStringLiteral("sale_return_items"), QStringLiteral("sale_payments"), QStringLiteral("customer_payments"),
        QStringLiteral("cash_sessions"),  QStringLiteral("cash_movements"),
        QStringLiteral("goods_receipts"), QStringLiteral("goods_receipt_items"),
        QStringLiteral("drawer_openings"),
    };
    return names;
}

bool SyncStore::isEntity(const QString& name)
{
    return entities().contains(name);
}

SyncStore::SyncStore(AppDatabase& db) : m_db(db)
{
    m_db.checkOpen();
}

namespace {

// A JSON array of whole numbers, bound as one text to json_each: a batch's
// rows are read and marked with one statement per table, not one per row.
QString numberList(const QList<qint64>& numbers)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += QString::number(numbers.at(i));
    }
    return out + QLatin1Char(']');
}

} // namespace

SyncBatch SyncStore::readBatch(SqlExecutor& ex, const QString& companyId, qint64 afterSeq)
{
    SyncBatch batch;
    // The seqs of each table's entries, in queue order.
    QList<QList<qint64>> seqsOf(entities().size());
    ex.eachRow(QStringLiteral("SELECT seq, entity FROM sync_queue WHERE company_id = ? AND seq > ? "
                              "ORDER BY seq ASC LIMIT ?"),
               {companyId, afterSeq, batchSize}, [&](const ColumnRow& row) {
                   const qint64 seq = row.cell(QStringLiteral("seq")).integer;
                   batch.seqs << seq;
                   // The table name comes from the fixed list, never from the queue text.
                   const qsizetype index = entities().indexOf(row.cell(QStringLiteral("entity")).text);
                   if (index >= 0)
                       seqsOf[index] << seq;
               });
    batch.entries = int(batch.seqs.size());

    // seq -> its change and upload, for the rows that exist. The columns go
    // straight from the statement into the change, in name order.
    QHash<qint64, std::pair<Json, SyncUpload>> found;
    for (qsizetype index = 0; index < entities().size(); ++index) {
        if (seqsOf.at(index).isEmpty())
            continue;
        const QString& entity = entities().at(index);
        const std::string entityName = entity.toStdString();
        std::vector<std::pair<std::string, int>> columns; // name, position; synced left out
        int idColumn = -1;
        ex.eachStatementRow(
            QStringLiteral("SELECT q.seq, t.* FROM sync_queue q CROSS JOIN %1 t ON t.id = q.entity_id "
                           "WHERE q.seq IN (SELECT value FROM json_each(?)) AND q.entity = ?")
                .arg(quoted(entity)),
            {numberList(seqsOf.at(index)), entity}, [&](sqlite3_stmt* stmt) {
                if (idColumn < 0) {
                    const int count = sqlite3_column_count(stmt);
                    for (int c = 1; c < count; ++c) {
                        std::string name = sqlite3_column_name(stmt, c);
                        if (name == "id")
                            idColumn = c;
                        if (name != "synced")
                            columns.emplace_back(std::move(name), c);
                    }
                    std::sort(columns.begin(), columns.end());
                    if (idColumn < 0)
                        throw SyncDataError(QStringLiteral("La tabla %1 no tiene id.").arg(entity));
                }
                const qint64 seq = sqlite3_column_int64(stmt, 0);
                Json data = Json::object();
                auto& object = data.get_ref<Json::object_t&>();
                object.reserve(columns.size());
                for (const auto& [name, c] : columns)
                    object.emplace_back(name, columnJson(stmt, c));
                const std::string id = columnText(stmt, idColumn);
                Json change = Json::object();
                change["entity"] = entityName;
                change["id"] = id;
                change["data"] = std::move(data);
                found.insert(seq, {std::move(change), SyncUpload{seq, entity, QString::fromStdString(id)}});
            });
    }
    for (const qint64 seq : batch.seqs) {
        auto it = found.find(seq);
        if (it == found.end())
            continue;
        batch.changes.push_back(std::move(it->first));
        batch.rows << it->second;
    }
    return batch;
}

void SyncStore::markUploaded(SqlExecutor& ex, const SyncBatch& batch)
{
    QList<QList<qint64>> seqsOf(entities().size());
    for (const auto& row : batch.rows) {
        const qsizetype index = entities().indexOf(row.entity);
        if (index >= 0)
            seqsOf[index] << row.seq;
    }
    // The marks are written without waiting for the disk: lost to a power
    // cut, they only make the same rows go up again (the server keeps one
    // copy of a row it already has), and the next commit that does wait
    // takes them to the disk with it. Every other write keeps its wait.
    const bool alone = !ex.inTransaction();
    if (alone)
        ex.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    try {
        writeMarks(ex, batch, seqsOf);
    } catch (...) {
        if (alone)
            ex.exec(QStringLiteral("PRAGMA synchronous = FULL"));
        throw;
    }
    if (alone)
        ex.exec(QStringLiteral("PRAGMA synchronous = FULL"));
}

void SyncStore::writeMarks(SqlExecutor& ex, const SyncBatch& batch, const QList<QList<qint64>>& seqsOf)
{
    ex.transaction([&]() {
        for (qsizetype index = 0; index < entities().size(); ++index) {
            if (seqsOf.at(index).isEmpty())
                continue;
            // A row written again while its upload was on the way was queued
            // anew (its old entry is gone); it stays unsynced so that a pull
            // cannot overwrite the newer local change.
            ex.exec(QStringLiteral("UPDATE %1 SET synced = 1 WHERE id IN (SELECT entity_id FROM sync_queue "
                                   "WHERE seq IN (SELECT value FROM json_each(?)) AND entity = ?)")
                        .arg(quoted(entities().at(index))),
                    {numberList(seqsOf.at(index)), entities().at(index)});
        }
        if (!batch.seqs.isEmpty())
            ex.exec(QStringLiteral("DELETE FROM sync_queue WHERE seq IN (SELECT value FROM json_each(?))"),
                    {numberList(batch.seqs)});
    });
}

int SyncStore::applyPull(SqlExecutor& ex, const QString& companyId, const nlohmann::ordered_json& changes)
{
    if (!changes.is_array())
        return 0;
    qsizetype products = 0;
    for (const auto& change : changes) {
        if (!change.is_object())
            continue;
        const auto it = change.find("entity");
        if (it != change.end() && it->is_string() && it->get<std::string>() == "products")
            ++products;
    }
    return ex.transaction([&]() {
        std::optional<SearchIndexHold> hold;
        QList<WrittenProduct> writtenProducts;
        if (products >= bulkIndexRows)
            hold.emplace(ex);
        int written = 0;
        for (const QString& entity : entities()) {
            const std::string name = entity.toStdString();
            const bool product = hold && entity == QLatin1String("products");
            for (const auto& change : changes) {
                if (!change.is_object())
                    continue;
                const auto it = change.find("entity");
                if (it == change.end() || !it->is_string() || it->get<std::string>() != name)
                    continue;
                if (applyChange(ex, entity, companyId, change, product ? &writtenProducts : nullptr))
                    ++written;
            }
        }
        if (hold)
            hold->finish(writtenProducts);
        return written;
    });
}

QCoro::Task<SyncBatch> SyncStore::readBatch(QString companyId, qint64 afterSeq) const
{
    auto work = [companyId, afterSeq](SqlExecutor& ex) { return readBatch(ex, companyId, afterSeq); };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<void> SyncStore::markUploaded(SyncBatch batch) const
{
    auto work = [batch = std::move(batch)](SqlExecutor& ex) { markUploaded(ex, batch); };
    co_await m_db.run(std::move(work));
}

QCoro::Task<int> SyncStore::pendingCount(QString companyId) const
{
    auto work = [companyId](SqlExecutor& ex) {
        return ex.scalar(QStringLiteral("SELECT COUNT(*) c FROM sync_queue WHERE company_id = ?"), {companyId})
            .toInt();
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<int> SyncStore::applyPull(QString companyId, nlohmann::ordered_json changes) const
{
    auto work = [companyId, changes = std::move(changes)](SqlExecutor& ex) {
        return applyPull(ex, companyId, changes);
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<qint64> SyncStore::pullMark(QString companyId) const
{
    QString key = pullMarkKey(companyId);
    const std::optional<QString> value = co_await m_db.getPref(std::move(key));
    if (!value)
        co_return 0;
    bool ok = false;
    const qint64 mark = value->trimmed().toLongLong(&ok);
    co_return ok ? mark : 0;
}

QCoro::Task<void> SyncStore::setPullMark(QString companyId, qint64 mark) const
{
    QString key = pullMarkKey(companyId);
    QString value = QString::number(mark);
    co_await m_db.setPref(std::move(key), std::move(value));
}
