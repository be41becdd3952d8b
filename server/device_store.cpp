/*
 * Stores companies' computers, their receipt series and one-time join codes in PostgreSQL; no
 * state is kept here between calls. Enrolling and joining both go through admit, which writes the
 * key, the computer and its series inside the caller's transaction. Whatever hands out or changes
 * a series first takes the company's lock and keeps it to the end of the transaction, so that
 * looking up taken series and claiming one cannot interleave with another request. Refusals return
 * before commit. Keys, codes and enrolment tokens are looked up or compared by their hashes.
 */
#include "device_store.h"

#include "key_store.h"
#include "pg_connection.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace {

// Holds the company's computers still until the transaction ends: series
// are handed out one at a time.
void lockCompany(PgConnection& conn, const std::string& companyId)
{
    // PostgreSQL releases this lock itself at commit or rollback, so it needs an open transaction.
    // The name is hashed to 64 bits; two companies that collide merely wait for each other.
    // Processes running with a different prefix or seed would not exclude one another.
    conn.exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 4721063552))", {"devices:" + companyId});
}

std::string seriesFor(int n)
{
    // %02d pads but does not cut: 7 gives "NV07", 100 gives "NV100". The longest int takes 11
    // characters, so 14 bytes with "NV" and the final NUL are enough.
    char text[16];
    std::snprintf(text, sizeof text, "NV%02d", n);
    return text;
}

// The first "NVnn" no computer of the company holds or held: receipts of
// a series once given exist, so it is never given to another computer.
std::string nextSeries(PgConnection& conn, const std::string& companyId)
{
    // Reads device_series rather than devices, because changeSeries leaves a computer's earlier
    // series there. The caller must hold lockCompany, or two requests could find the same series
    // free.
    PgResult held = conn.exec("SELECT receipt_series FROM device_series WHERE company_id = $1", {companyId});
    std::set<std::string> taken;
    for (int r = 0; r < held.rows(); ++r)
        taken.emplace(held.text(r, 0));
    // With "NV01" and "NV03" taken this returns "NV02". The loop ends because the set is finite.
    for (int n = 1;; ++n)
        if (!taken.count(seriesFor(n)))
            return seriesFor(n);
}

// deviceAt reads these columns by position, so the two must change together, and queries using
// them must name the devices table d. A sync time of NULL becomes 0.
const char* const deviceColumns =
    "d.id, d.company_id, d.name, d.receipt_series, "
    "coalesce((extract(epoch FROM d.last_sync_at) * 1000)::bigint, 0), d.revoked_at IS NOT NULL";

DeviceStore::Device deviceAt(const PgResult& rows, int r)
{
    DeviceStore::Device d;
    d.id = rows.integer(r, 0);
    d.companyId = std::string(rows.text(r, 1));
    d.name = std::string(rows.text(r, 2));
    d.receiptSeries = std::string(rows.text(r, 3));
    d.lastSyncMs = rows.integer(r, 4);
    // Booleans arrive in PostgreSQL's text form, "t" or "f".
    d.revoked = rows.text(r, 5) == "t";
    return d;
}

long long countChanges(PgConnection& conn, const std::string& companyId)
{
    // count(*) gives one row even for a company without changes, so row 0 exists.
    return conn.exec("SELECT count(*) FROM changes WHERE company_id = $1", {companyId}).integer(0, 0);
}

// The caller must have an open transaction and hold lockCompany. totalChanges is left at 0 for the
// caller to fill in.
DeviceStore::Admission admit(PgConnection& conn, const std::string& companyId, const std::string& name)
{
    DeviceStore::Admission a;
    long long keyId = 0;
    // The key comes first because the computer's row refers to it by id.
    a.key = KeyStore::insert(conn, companyId, "equipo: " + name, &keyId);
    const std::string series = nextSeries(conn, companyId);
    PgResult made = conn.exec("INSERT INTO devices (company_id, key_id, name, receipt_series) VALUES ($1, $2, $3, $4) "
                              "RETURNING id",
                              {companyId, std::to_string(keyId), name, series});
    a.device.id = made.integer(0, 0);
    // Claims the series for this computer. The row stays when the computer changes series, which
    // keeps nextSeries from giving it out again.
    conn.exec("INSERT INTO device_series (company_id, receipt_series, device_id) VALUES ($1, $2, $3)",
              {companyId, series, std::string(made.text(0, 0))});
    a.device.companyId = companyId;
    a.device.name = name;
    a.device.receiptSeries = series;
    return a;
}

} // namespace

const std::string& DeviceStore::codeAlphabet()
{
    // 31 characters, so a code of eight is one of about 850 thousand million. createJoinCode draws
    // from this text and normalizeCode checks against it, so removing a character would make
    // unexpired codes that contain it unusable.
    static const std::string alphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
    return alphabet;
}

std::string DeviceStore::normalizeCode(const std::string& typed)
{
    if (typed.size() > 64)
        return {};
    std::string code;
    for (char c : typed) {
        // "abcd-2345" becomes "ABCD2345". A character outside the alphabet, such as O or 0, makes
        // the whole text invalid rather than being replaced by a similar one.
        if (c == ' ' || c == '-')
            continue;
        // Changes ASCII letters alone, whatever the locale; the bytes of an accented letter pass
        // unchanged and then fail the alphabet test.
        const char up = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (codeAlphabet().find(up) == std::string::npos)
            return {};
        code += up;
    }
    return code.size() == codeLength ? code : std::string();
}

std::string DeviceStore::normalizeSeries(const std::string& typed)
{
    size_t begin = typed.find_first_not_of(' ');
    size_t end = typed.find_last_not_of(' ');
    // Empty or all spaces; end would be npos as well and the loop below would run past the text.
    if (begin == std::string::npos)
        return {};
    std::string series;
    for (size_t i = begin; i <= end; ++i) {
        const char c = typed[i];
        const char up = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        // Spaces are trimmed at the ends but refused inside: " nv7 " gives "NV7", "NV 7" gives "".
        if (!((up >= 'A' && up <= 'Z') || (up >= '0' && up <= '9')))
            return {};
        series += up;
    }
    return series.size() <= 10 ? series : std::string();
}

std::string DeviceStore::cleanName(const std::string& typed)
{
    std::string name;
    // Control characters become spaces, so those at the ends are trimmed below. The unsigned type
    // matters: as negative chars, the bytes of UTF-8 letters would count as below 0x20 and be
    // blanked.
    for (unsigned char c : typed)
        name += (c < 0x20 || c == 0x7f) ? ' ' : char(c);
    const size_t begin = name.find_first_not_of(' ');
    if (begin == std::string::npos)
        return {};
    name = name.substr(begin, name.find_last_not_of(' ') - begin + 1);
    if (name.size() > 80) {
        // Steps back over UTF-8 continuation bytes (binary 10xxxxxx). If a two-byte letter
        // occupies bytes 79 and 80, byte 80 is a continuation, so cut moves to 79 and the letter
        // is dropped whole.
        size_t cut = 80;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name;
}

bool DeviceStore::acceptableCompanyId(const std::string& id)
{
    // The size is in bytes, not characters. PostgreSQL text cannot hold a NUL.
    return !id.empty() && id.size() <= 512 && id.find('\0') == std::string::npos;
}

std::optional<DeviceStore::Admission> DeviceStore::enrol(PgConnection& conn, const std::string& companyId,
                                                         const std::string& name, const std::string& enrolToken)
{
    PgTransaction tx(conn);
    // Two enrolments of one company run one after the other, so the second sees the first one's
    // row instead of creating the company twice.
    lockCompany(conn, companyId);
    const std::string tokenHash = enrolToken.empty() ? std::string() : KeyStore::hash(enrolToken);
    // The third column is true while the first computer is neither revoked nor synchronised, the
    // one state in which its key may be replaced.
    PgResult before = conn.exec("SELECT e.token_hash, e.device_id, d.revoked_at IS NULL AND d.last_sync_at IS NULL "
                                "FROM enrolments e JOIN devices d ON d.id = e.device_id WHERE e.company_id = $1",
                                {companyId});
    if (before.rows() == 1) {
        // The same computer asking again (its answer was lost on the way):
        // a fresh key for its row, as long as it never used the first.
        if (tokenHash.empty() || before.text(0, 0) != tokenHash || before.text(0, 2) != "t")
            return std::nullopt;
        const std::string deviceId = std::string(before.text(0, 1));
        PgResult old = conn.exec("SELECT key_id, name, receipt_series FROM devices WHERE id = $1", {deviceId});
        // Revokes the key whose answer was lost, so the computer is left with the new one alone.
        // The stored name and series are kept; the name sent with the repeat is not used.
        conn.exec("UPDATE api_keys SET revoked_at = now() WHERE id = $1", {std::string(old.text(0, 0))});
        Admission a;
        long long keyId = 0;
        a.key = KeyStore::insert(conn, companyId, "equipo: " + std::string(old.text(0, 1)), &keyId);
        conn.exec("UPDATE devices SET key_id = $2 WHERE id = $1", {deviceId, std::to_string(keyId)});
        a.device.id = std::stoll(deviceId);
        a.device.companyId = companyId;
        a.device.name = std::string(old.text(0, 1));
        a.device.receiptSeries = std::string(old.text(0, 2));
        a.totalChanges = countChanges(conn, companyId);
        tx.commit();
        return a;
    }
    // A trace in any one of these tables makes the company known, which keeps the enrolment secret
    // from opening a company that already exists.
    PgResult known = conn.exec("SELECT EXISTS (SELECT 1 FROM company_marks WHERE company_id = $1) "
                               "OR EXISTS (SELECT 1 FROM api_key_companies WHERE company_id = $1) "
                               "OR EXISTS (SELECT 1 FROM devices WHERE company_id = $1) "
                               "OR EXISTS (SELECT 1 FROM enrolments WHERE company_id = $1)",
                               {companyId});
    if (known.text(0, 0) == "t")
        return std::nullopt;
    Admission a = admit(conn, companyId, name);
    // Stored in the same transaction as the computer, so a repeat finds either both or neither.
    conn.exec("INSERT INTO enrolments (company_id, token_hash, device_id) VALUES ($1, $2, $3)",
              {companyId, tokenHash, std::to_string(a.device.id)});
    tx.commit();
    return a;
}

std::string DeviceStore::createJoinCode(PgConnection& conn, const std::string& companyId,
                                        const std::string& madeByKeyHash, long long ttlSeconds, long long* expiresMs)
{
    // sodium_init returns 1 when it was already initialised, so only a negative result is a
    // failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    const std::string& alphabet = codeAlphabet();
    // A new code is drawn when the hash already exists: ON CONFLICT DO NOTHING then returns no
    // row. After five such collisions it gives up with an exception.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string code;
        // randombytes_uniform picks each of the 31 positions equally often, which a plain
        // remainder of a random number would not.
        for (size_t i = 0; i < codeLength; ++i)
            code += alphabet[randombytes_uniform(uint32_t(alphabet.size()))];
        // The expiry is worked out by the database's clock, the same one join compares it with.
        // made_by becomes NULL when no key has the given hash.
        PgResult made = conn.exec(
            "INSERT INTO join_codes (code_hash, company_id, made_by, expires_at) "
            "SELECT $1, $2, (SELECT id FROM api_keys WHERE key_hash = $3), now() + make_interval(secs => $4::bigint) "
            "ON CONFLICT (code_hash) DO NOTHING "
            "RETURNING (extract(epoch FROM expires_at) * 1000)::bigint",
            {KeyStore::hash(code), companyId, madeByKeyHash, std::to_string(ttlSeconds)});
        if (made.rows() == 1) {
            if (expiresMs)
                *expiresMs = made.integer(0, 0);
            return code;
        }
    }
    throw std::runtime_error("no free join code");
}

std::optional<DeviceStore::Admission> DeviceStore::join(PgConnection& conn, const std::string& code,
                                                        const std::string& name, JoinRefusal* refusal)
{
    *refusal = JoinRefusal::wrong;
    const std::string normalized = normalizeCode(code);
    if (normalized.empty())
        return std::nullopt;
    PgTransaction tx(conn);
    // Locked to the commit: two computers typing the same code at once get
    // one computer in, the other a used code.
    PgResult found = conn.exec("SELECT company_id, used_at IS NOT NULL, expires_at <= now() FROM join_codes "
                               "WHERE code_hash = $1 FOR UPDATE",
                               {KeyStore::hash(normalized)});
    if (found.rows() == 0)
        return std::nullopt;
    // Tested before expiry, so a code that was used and has since run out is reported as used.
    if (found.text(0, 1) == "t") {
        *refusal = JoinRefusal::used;
        return std::nullopt;
    }
    if (found.text(0, 2) == "t") {
        *refusal = JoinRefusal::expired;
        return std::nullopt;
    }
    const std::string companyId = std::string(found.text(0, 0));
    // The code's row is locked first, then the company. Two different codes of one company
    // therefore wait for each other here, before either looks for a free series.
    lockCompany(conn, companyId);
    Admission a = admit(conn, companyId, name);
    // Marked in the same transaction as the admission: a failure before commit leaves no computer
    // and the code still unused.
    conn.exec("UPDATE join_codes SET used_at = now() WHERE code_hash = $1", {KeyStore::hash(normalized)});
    a.totalChanges = countChanges(conn, companyId);
    tx.commit();
    *refusal = JoinRefusal::none;
    return a;
}

std::vector<DeviceStore::Device> DeviceStore::list(PgConnection& conn, const std::string& companyId)
{
    // Revoked computers are listed too, in the order they were created.
    PgResult rows = conn.exec(std::string("SELECT ").append(deviceColumns)
                                  .append(" FROM devices d WHERE d.company_id = $1 ORDER BY d.id")
                                  .c_str(),
                              {companyId});
    std::vector<Device> devices;
    for (int r = 0; r < rows.rows(); ++r)
        devices.push_back(deviceAt(rows, r));
    return devices;
}

std::optional<DeviceStore::Device> DeviceStore::byKeyHash(PgConnection& conn, const std::string& keyHash)
{
    // Both the key and the computer must be unrevoked. A key that belongs to no computer finds
    // nothing because of the join.
    PgResult rows = conn.exec(std::string("SELECT ").append(deviceColumns)
                                  .append(" FROM devices d JOIN api_keys k ON k.id = d.key_id "
                                          "WHERE k.key_hash = $1 AND k.revoked_at IS NULL AND d.revoked_at IS NULL")
                                  .c_str(),
                              {keyHash});
    if (rows.rows() == 0)
        return std::nullopt;
    return deviceAt(rows, 0);
}

bool DeviceStore::revoke(PgConnection& conn, const std::string& companyId, long long deviceId)
{
    PgTransaction tx(conn);
    // An id of another company matches no row, and neither does a computer already revoked, whose
    // first revocation time is kept.
    PgResult done = conn.exec("UPDATE devices SET revoked_at = now() WHERE id = $1 AND company_id = $2 "
                              "AND revoked_at IS NULL RETURNING key_id",
                              {std::to_string(deviceId), companyId});
    if (done.rows() == 0)
        return false;
    conn.exec("UPDATE api_keys SET revoked_at = now() WHERE id = $1 AND revoked_at IS NULL",
              {std::string(done.text(0, 0))});
    tx.commit();
    return true;
}

bool DeviceStore::changeSeries(PgConnection& conn, long long deviceId, const std::string& series)
{
    PgTransaction tx(conn);
    // The company to lock is read from the computer's own row, not taken from the caller.
    PgResult company = conn.exec("SELECT company_id FROM devices WHERE id = $1", {std::to_string(deviceId)});
    if (company.rows() == 0)
        return false;
    lockCompany(conn, std::string(company.text(0, 0)));
    PgResult held = conn.exec("SELECT device_id FROM device_series WHERE company_id = $1 AND receipt_series = $2",
                              {std::string(company.text(0, 0)), series});
    // A series the same computer held before is allowed. If computer 5 goes from "NV01" to "A1",
    // both rows carry 5, so it may return to "NV01" while the others may use neither.
    if (held.rows() > 0 && held.integer(0, 0) != deviceId)
        return false;
    // Adds the claim without deleting the earlier one; the UPDATE below changes only which series
    // is current.
    if (held.rows() == 0)
        conn.exec("INSERT INTO device_series (company_id, receipt_series, device_id) VALUES ($1, $2, $3)",
                  {std::string(company.text(0, 0)), series, std::to_string(deviceId)});
    conn.exec("UPDATE devices SET receipt_series = $2 WHERE id = $1", {std::to_string(deviceId), series});
    tx.commit();
    return true;
}

void DeviceStore::touch(PgConnection& conn, const std::string& keyHash)
{
    // An unknown hash or a revoked computer updates nothing and raises no error. Once this has set
    // a time, enrol no longer accepts a repeat for that computer.
    conn.exec("UPDATE devices SET last_sync_at = now() WHERE key_id = "
              "(SELECT id FROM api_keys WHERE key_hash = $1) AND revoked_at IS NULL",
              {keyHash});
}
