#pragma once

#include <QString>

// Settings fixed per deployment, never built into the code: read from
// kalmora.ini (beside the executable, else in the data folder), each
// overridable by an environment variable KALMORA_<KEY> in upper case.
//
// Keys: sync_url, enrol_secret, sync_api_key (older setups: one key for
// every computer), update_url, update_publisher_key, lookup_url,
// lookup_token, sunat_url.
class DeploymentSettings {
public:
    static QString value(const QString& key);

    static QString syncUrl() { return value(QStringLiteral("sync_url")); }
    static QString syncApiKey() { return value(QStringLiteral("sync_api_key")); }
    // Lets this computer create its company on the sync server; it reads
    // nothing there. A secret: never shown or logged.
    // KALMORA_SYNC_ENROL_SECRET overrides enrol_secret of kalmora.ini.
    static QString enrolSecret();
    static QString updateUrl() { return value(QStringLiteral("update_url")); }
    static QString updatePublisherKey() { return value(QStringLiteral("update_publisher_key")); }
    static QString lookupUrl() { return value(QStringLiteral("lookup_url")); }
    static QString lookupToken() { return value(QStringLiteral("lookup_token")); }
    static QString sunatUrl() { return value(QStringLiteral("sunat_url")); }
};
