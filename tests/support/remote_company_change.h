#pragma once

#include "support/fake_sync_server.h"

#include <QString>

// Puts on the sync server the company row as it stands in the open
// database, with one column changed and a newer updated_at, as if an
// administrator had saved it on another computer: the next pull brings it.
void putRemoteCompanyChange(FakeSyncServer& server, const QString& companyId, const std::string& column,
                            const FakeSyncServer::Json& value);
