#pragma once

#include <QString>

// Settings fixed per deployment, never built into the code: read from
// kalmora.ini (beside the executable, else in the data folder), each
// overridable by an environment variable KALMORA_<KEY> in upper case.
//
// Keys: sync_url, sync_api_key, update_url, update_publisher_key,
// lookup_url, lookup_token, sunat_url.
class DeploymentSettings {
public:
    static QString value(const QString& key);

    static QString syncUrl() { return value(QStringLiteral("sync_url")); }
    static QString syncApiKey() { return value(QStringLiteral("sync_api_key")); }
    static QString updateUrl() { return value(QStringLiteral("update_url")); }
    static QString updatePublisherKey() { return value(QStringLiteral("update_publisher_key")); }
    static QString lookupUrl() { return value(QStringLiteral("lookup_url")); }
    static QString lookupToken() { return value(QStringLiteral("lookup_token")); }
    static QString sunatUrl() { return value(QStringLiteral("sunat_url")); }
};
