/*
 * Creates the server's PostgreSQL tables and raises them one version at a time. The steps array
 * holds one SQL script per version, and upgrade() runs those that the version stored in
 * kalmora_schema still lacks. Reading that version, running the scripts and storing the new number
 * share one transaction and one advisory lock, so a step that fails commits nothing. Scripts are
 * picked by position: a new one goes at the end, together with a higher currentVersion.
 */
#include "server_schema.h"

#include "pg_connection.h"

#include <stdexcept>
#include <string>

namespace {

// Any number that no other program uses as its advisory lock.
constexpr const char* lockKey = "4721063551";

// Step n brings version n - 1 to n.
const char* const steps[] = {
    R"(
CREATE TABLE api_keys (
  id bigserial PRIMARY KEY,
  key_hash text NOT NULL UNIQUE,
  label text NOT NULL DEFAULT '',
  all_companies boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT now(),
  revoked_at timestamptz
);
CREATE TABLE api_key_companies (
  key_id bigint NOT NULL REFERENCES api_keys(id) ON DELETE CASCADE,
  company_id text NOT NULL,
  PRIMARY KEY (key_id, company_id)
);
CREATE TABLE company_marks (
  company_id text PRIMARY KEY,
  last_mark bigint NOT NULL DEFAULT 0
);
CREATE TABLE changes (
  company_id text NOT NULL,
  entity text NOT NULL,
  id text NOT NULL,
  data text NOT NULL,
  updated_at bigint NOT NULL,
  mark bigint NOT NULL,
  deleted boolean NOT NULL DEFAULT false,
  stock_key text,
  quantity double precision,
  PRIMARY KEY (id, entity, company_id)
);
CREATE UNIQUE INDEX changes_company_mark ON changes (company_id, mark);
CREATE INDEX changes_stock_movements ON changes (stock_key) WHERE entity = 'inventory_movements';
CREATE TABLE stock_bases (
  company_id text NOT NULL,
  stock_id text NOT NULL,
  base double precision NOT NULL,
  PRIMARY KEY (company_id, stock_id)
);
)",
    R"(
CREATE TABLE devices (
  id bigserial PRIMARY KEY,
  company_id text NOT NULL,
  key_id bigint NOT NULL UNIQUE REFERENCES api_keys(id),
  name text NOT NULL DEFAULT '',
  receipt_series text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  last_sync_at timestamptz,
  revoked_at timestamptz,
  UNIQUE (company_id, receipt_series)
);
CREATE TABLE device_series (
  company_id text NOT NULL,
  receipt_series text NOT NULL,
  device_id bigint NOT NULL REFERENCES devices(id),
  PRIMARY KEY (company_id, receipt_series)
);
CREATE TABLE join_codes (
  code_hash text PRIMARY KEY,
  company_id text NOT NULL,
  made_by bigint REFERENCES api_keys(id),
  expires_at timestamptz NOT NULL,
  used_at timestamptz
);
CREATE TABLE enrolments (
  company_id text PRIMARY KEY,
  token_hash text NOT NULL,
  device_id bigint NOT NULL REFERENCES devices(id),
  enrolled_at timestamptz NOT NULL DEFAULT now()
);
)",
};

} // namespace

int ServerSchema::upgrade(PgConnection& conn)
{
    // The lock below belongs to this transaction too: PostgreSQL frees it at commit or rollback.
    PgTransaction tx(conn);
    // Taken before the version is read, so a second process waits here and then finds the version
    // the first one committed. IF NOT EXISTS alone does not keep two sessions from colliding over
    // the same new table.
    conn.exec("SELECT pg_advisory_xact_lock($1::bigint)", {std::string(lockKey)});
    conn.exec("CREATE TABLE IF NOT EXISTS kalmora_schema (version integer NOT NULL)");
    PgResult found = conn.exec("SELECT version FROM kalmora_schema");
    int version = 0;
    // A fresh table has no row; this one gives the UPDATE below something to change.
    if (found.rows() == 0)
        conn.exec("INSERT INTO kalmora_schema (version) VALUES (0)");
    else
        version = int(found.integer(0, 0));
    if (version > currentVersion)
        throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                 ", newer than this server's " + std::to_string(currentVersion));
    // steps[v] leads from v to v + 1: version 0 runs steps[0] and steps[1], version 1 only
    // steps[1].
    for (int v = version; v < currentVersion; ++v)
        conn.execScript(steps[v]);
    if (version != currentVersion)
        conn.exec("UPDATE kalmora_schema SET version = $1", {std::to_string(currentVersion)});
    tx.commit();
    // The version found, not the one reached: 0 for a new database, 2 when nothing had to run.
    return version;
}
