/*
 * Creates, looks up and withdraws random access keys, with the database as the only state. add()
 * and insert() draw a key, write its hash and its company rows, and hand back the plain text;
 * check() hashes a presented key the same way and finds its row by equality. Both directions must
 * therefore share hash(): changing it would make every stored key unknown.
 */
#include "key_store.h"

#include "pg_connection.h"

#include <sodium.h>

#include <stdexcept>

namespace {

// Writes the high half of a byte first, so 0x3f becomes "3f". The digits must stay lowercase,
// because wellFormed() refuses capitals and hashes are compared as text.
std::string hex(const unsigned char* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// sodium_init() returns 1 when the library is already running, so calling this before each use is
// fine; only a negative result is a failure.
void ensureSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
}

// 24 random bytes give 192 bits and 48 characters, the length wellFormed() demands, so the two
// numbers must change together.
std::string newKey()
{
    ensureSodium();
    unsigned char random[24];
    randombytes_buf(random, sizeof random);
    std::string key = hex(random, sizeof random);
    sodium_memzero(random, sizeof random);
    return key;
}

} // namespace

bool KeyStore::wellFormed(const std::string& key)
{
    if (key.size() != 48)
        return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Hashes the characters of the key, not the bytes they spell. No salt is mixed in, so a key gives
// the same 64 digits each time and can be found by equality.
std::string KeyStore::hash(const std::string& key)
{
    ensureSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    return hex(digest, sizeof digest);
}

std::string KeyStore::add(PgConnection& conn, const std::vector<std::string>& companies, const std::string& label,
                          long long* id, bool allCompanies)
{
    if (companies.empty() && !allCompanies)
        throw std::invalid_argument("a key needs at least one company");
    const std::string key = newKey();
    // The key and its companies appear together or not at all: an exception before commit() rolls
    // both back, and the caller receives no key.
    PgTransaction tx(conn);
    PgResult made = conn.exec("INSERT INTO api_keys (key_hash, label, all_companies) VALUES ($1, $2, $3) RETURNING id",
                              {hash(key), label, allCompanies ? "t" : "f"});
    const std::string keyId = std::string(made.text(0, 0));
    for (const std::string& company : companies)
        conn.exec("INSERT INTO api_key_companies (key_id, company_id) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                  {keyId, company});
    tx.commit();
    if (id)
        *id = made.integer(0, 0);
    return key;
}

// Opens no transaction itself. The returned key and *id count only once the caller commits; after
// a rollback the key matches no row.
std::string KeyStore::insert(PgConnection& conn, const std::string& company, const std::string& label, long long* id)
{
    const std::string key = newKey();
    PgResult made = conn.exec("INSERT INTO api_keys (key_hash, label) VALUES ($1, $2) RETURNING id", {hash(key), label});
    conn.exec("INSERT INTO api_key_companies (key_id, company_id) VALUES ($1, $2)",
              {std::string(made.text(0, 0)), company});
    if (id)
        *id = made.integer(0, 0);
    return key;
}

std::vector<KeyStore::KeyInfo> KeyStore::list(PgConnection& conn)
{
    PgResult rows = conn.exec(
        "SELECT k.id, k.label, to_char(k.created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS') || ' UTC', "
        "k.revoked_at IS NOT NULL, c.company_id, k.all_companies FROM api_keys k "
        "LEFT JOIN api_key_companies c ON c.key_id = k.id ORDER BY k.id, c.company_id");
    std::vector<KeyInfo> keys;
    for (int r = 0; r < rows.rows(); ++r) {
        const long long id = rows.integer(r, 0);
        // The join gives one row per key and company, so a key with three companies spans three
        // rows. ORDER BY k.id keeps them adjacent, which lets a comparison with the last entry
        // fold them into one.
        if (keys.empty() || keys.back().id != id) {
            KeyInfo info;
            info.id = id;
            info.label = std::string(rows.text(r, 1));
            info.createdAt = std::string(rows.text(r, 2));
            info.revoked = rows.text(r, 3) == "t";
            info.allCompanies = rows.text(r, 5) == "t";
            keys.push_back(std::move(info));
        }
        // The left join keeps a key without company rows and gives it a NULL company, which must
        // not become an entry.
        if (!rows.isNull(r, 4))
            keys.back().companies.emplace_back(rows.text(r, 4));
    }
    return keys;
}

// The revoked_at IS NULL condition keeps the time of the first revocation: a second call updates
// no row and returns false, as an unknown id does.
bool KeyStore::revoke(PgConnection& conn, long long id)
{
    PgResult done = conn.exec("UPDATE api_keys SET revoked_at = now() WHERE id = $1 AND revoked_at IS NULL RETURNING id",
                              {std::to_string(id)});
    return done.rows() == 1;
}

KeyStore::Access KeyStore::check(PgConnection& conn, const std::string& key, const std::string* companyId)
{
    if (!wellFormed(key))
        return Access::unknownKey;
    PgResult found = conn.exec(
        "SELECT k.all_companies OR EXISTS (SELECT 1 FROM api_key_companies c "
        "WHERE c.key_id = k.id AND c.company_id = $2), k.revoked_at IS NOT NULL "
        "FROM api_keys k WHERE k.key_hash = $1",
        {hash(key), companyId ? *companyId : std::string()});
    if (found.rows() == 0)
        return Access::unknownKey;
    // Revocation is tested before the company, so a revoked key is reported as revoked even when
    // it asks for a company it never had.
    if (found.text(0, 1) == "t")
        return Access::revoked;
    if (!companyId || found.text(0, 0) == "t")
        return Access::allowed;
    return Access::otherCompany;
}
