#pragma once

#include "data/records/company.h"
#include "data/sync_store.h"
#include "services/sync/sync_api_client.h"

#include <QCoro/QCoroTask>
#include <QString>

class AppDatabase;

// Runs one synchronisation of a company with the sync server: push the rows
// its queue names, in batches of 200, then pull and merge every change the
// server has seen since the last pull, page after page while the server's
// answer says "more" (each page merged in its own transaction and the mark
// advanced after it). No state is kept between runs beyond
// the database; a client is built from the deployment settings for each run.
class SyncService {
public:
    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    explicit SyncService(AppDatabase& db);

    // Request deadlines of the clients this service builds.
    SyncTimeouts timeouts;

    // Push then pull; the first failure ends the run and is rethrown. Throws
    // StateError "No hay servidor de sincronizacion configurado." when no
    // server address is set.
    QCoro::Task<void> synchronize(Company company);
    QCoro::Task<void> synchronizeCompany(QString companyId);
    QCoro::Task<int> pendingCount(QString companyId);

    // Whether the deployment settings name a sync server.
    static bool serverConfigured();

    QCoro::Task<void> _push(const SyncApiClient& client, QString companyId);
    QCoro::Task<void> _pull(const SyncApiClient& client, QString companyId);

private:
    AppDatabase& m_db;
    SyncStore m_store;
};
