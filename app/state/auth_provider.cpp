#include "state/auth_provider.h"

#include "data/app_database.h"

AuthProvider::AuthProvider(QObject* parent) : QObject(parent)
{
    AppDatabase::instance().checkOpen();
}
