#pragma once

class PgConnection;

// The server's tables, created and upgraded by the server itself. The
// version lives in kalmora_schema; an advisory lock makes processes that
// start together upgrade one after the other.
class ServerSchema {
public:
    static constexpr int currentVersion = 2;
    // Brings the database to currentVersion; returns the version found.
    // Throws PgError, and std::runtime_error when the database is newer.
    static int upgrade(PgConnection& conn);
};
