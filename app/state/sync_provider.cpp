#include "state/sync_provider.h"

SyncProvider::SyncProvider(QObject* parent) : QObject(parent) {}

void SyncProvider::runInBackground(const QString& companyId)
{
    Q_UNUSED(companyId);
}
