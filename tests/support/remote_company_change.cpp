/*
 * Puts a copy of the local company row on the fake server with one column changed, as if another
 * device had edited it. The company should already be stored locally, otherwise only that column
 * and the time are sent.
 */
#include "support/remote_company_change.h"

#include "support/sync_fixture.h"

#include <QDateTime>
#include <QVariantMap>

void putRemoteCompanyChange(FakeSyncServer& server, const QString& companyId, const std::string& column,
                            const FakeSyncServer::Json& value)
{
    const QVariantMap row =
        SyncRows::select(QStringLiteral("SELECT * FROM companies WHERE id = ?"), {companyId}).value(0);
    FakeSyncServer::Json data = FakeSyncServer::Json::object();
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QVariant& v = it.value();
        const std::string key = it.key().toStdString();
        // Checked first, since a null value would otherwise become 0 or "".
        if (v.isNull())
            data[key] = nullptr;
        else if (v.typeId() == QMetaType::LongLong)
            data[key] = v.toLongLong();
        else if (v.typeId() == QMetaType::Double)
            data[key] = v.toDouble();
        else
            data[key] = v.toString().toStdString();
    }
    data[column] = value;
    // One second ahead, so it is newer than a row just saved here.
    data["updated_at"] = QDateTime::currentMSecsSinceEpoch() + 1000;
    server.putRow(companyId.toStdString(), "companies", companyId.toStdString(), data);
}
