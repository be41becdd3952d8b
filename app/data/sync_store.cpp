#include "data/sync_store.h"

#include "data/app_database.h"

#include "core/column_rules.h"

#include <QHash>
#include <QSet>
#include <QVariant>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

QString quoted(const QString& identifier)
{
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

Json toJson(const QVariant& value)
{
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

// A server's text inside one of our messages: short and on one line.
QString cut(const QString& text)
{
    QString one = text.simplified();
    if (one.size() > 60)
        one = one.left(60) + QChar(0x2026);
    return one;
}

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
bool applyChange(SqlExecutor& ex, const QString& entity, const QString& companyId, const Json& change)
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
    const auto local = ex.selectOne(
        QStringLiteral("SELECT * FROM %1 WHERE id = ? LIMIT 1").arg(table), {id});
    if (local) {
        if (!isCompany && local->value(QStringLiteral("company_id")).toString() != companyId)
            misfit(entity, id, QStringLiteral("el id es de una fila de otra empresa"));
        // A closed till and the movements of a drawer are final: no pulled
        // copy changes them.
        if (entity == QLatin1String("cash_movements")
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
    return true;
}

} // namespace

const QStringList& SyncStore::entities()
{
    static const QStringList names = {
        QStringLiteral("companies"),      QStringLiteral("users"),      QStringLiteral("branches"),
        QStringLiteral("categories"),     QStringLiteral("suppliers"),  QStringLiteral("products"),
        QStringLiteral("product_stocks"), QStringLiteral("customers"),  QStringLiteral("sales"),
        QStringLiteral("sale_items"),     QStringLiteral("inventory_movements"), QStringLiteral("cash_sessions"),
        QStringLiteral("cash_movements"),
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
        batch.seqs << seq;
        // The table name comes from the fixed list, never from the queue text.
        const qsizetype index = entities().indexOf(entity);
        if (index < 0)
            continue;
        const auto row = ex.selectOne(
            QStringLiteral("SELECT * FROM %1 WHERE id = ? LIMIT 1").arg(quoted(entities().at(index))), {id});
        if (!row)
            continue;
        Json data = Json::object();
        for (auto it = row->cbegin(); it != row->cend(); ++it) {
            if (it.key() == QLatin1String("synced"))
                continue;
            data[it.key().toStdString()] = toJson(it.value());
        }
        Json change = Json::object();
        change["entity"] = entity.toStdString();
        change["id"] = id.toStdString();
        change["data"] = std::move(data);
        batch.changes.push_back(std::move(change));
        batch.rows << SyncUpload{seq, entities().at(index), id};
    }
    return batch;
}

void SyncStore::markUploaded(SqlExecutor& ex, const SyncBatch& batch)
{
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

int SyncStore::applyPull(SqlExecutor& ex, const QString& companyId, const nlohmann::ordered_json& changes)
{
    if (!changes.is_array())
        return 0;
    return ex.transaction([&]() {
        int written = 0;
        for (const QString& entity : entities()) {
            const std::string name = entity.toStdString();
            for (const auto& change : changes) {
                if (!change.is_object())
                    continue;
                const auto it = change.find("entity");
                if (it == change.end() || !it->is_string() || it->get<std::string>() != name)
                    continue;
                if (applyChange(ex, entity, companyId, change))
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
    auto work = [batch = std::move(batch)](SqlExecutor& ex) { markUploaded(ex, batch); };
    co_await AppDatabase::instance().run(std::move(work));
}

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
    auto work = [companyId, changes = std::move(changes)](SqlExecutor& ex) {
        return applyPull(ex, companyId, changes);
    };
    co_return co_await AppDatabase::instance().run(std::move(work));
}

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
    QString value = QString::number(mark);
    co_await AppDatabase::instance().setPref(std::move(key), std::move(value));
}
