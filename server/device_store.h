#pragma once

#include <optional>
#include <string>
#include <vector>

class PgConnection;

// The computers of each company: one row per computer with its own key (in
// api_keys, hashed), its name, its receipt series and its last sync; the
// one-time join codes that let a new computer in; and the enrolment of a
// new company with the deployment's enrolment secret.
class DeviceStore {
public:
    struct Device {
        long long id = 0;
        std::string companyId;
        std::string name;
        std::string receiptSeries;
        // Milliseconds since the epoch; 0 when it never synchronised.
        long long lastSyncMs = 0;
        bool revoked = false;
    };

    // A computer let in: its key (shown once, stored only hashed), its row,
    // and how many changes the company holds (the size of its first pull).
    struct Admission {
        std::string key;
        Device device;
        long long totalChanges = 0;
    };

    enum class JoinRefusal { none, wrong, used, expired };

    // Letters and digits that cannot be taken for one another (no 0/O,
    // 1/I/L), in the order codes are drawn from.
    static const std::string& codeAlphabet();
    static constexpr size_t codeLength = 8;
    // Upper case, spaces and dashes dropped; empty when it cannot be a code.
    static std::string normalizeCode(const std::string& typed);
    // 1 to 10 capital letters or digits, after trimming and upper-casing;
    // empty when not a series.
    static std::string normalizeSeries(const std::string& typed);
    // Trimmed, at most 80 bytes of printable text (cut on a character).
    static std::string cleanName(const std::string& typed);
    // Texts that may stand for a company id: 1 to 512 bytes, no NUL.
    static bool acceptableCompanyId(const std::string& id);

    // A new company and its first computer. None when the company is
    // already known to the server (it has rows, keys or computers) and the
    // request is not a repeat of its own enrolment (same token): a repeat
    // gets the same computer a fresh key, the old one revoked.
    static std::optional<Admission> enrol(PgConnection& conn, const std::string& companyId, const std::string& name,
                                          const std::string& enrolToken);

    // A new one-time code for the company, valid ttlSeconds; the code
    // itself is returned once and stored only as its hash. Sets expiresMs.
    static std::string createJoinCode(PgConnection& conn, const std::string& companyId, const std::string& madeByKeyHash,
                                      long long ttlSeconds, long long* expiresMs);
    // Uses the code: a new computer of its company with the next free
    // series. Refused (nothing written) when the code is unknown, used or
    // expired.
    static std::optional<Admission> join(PgConnection& conn, const std::string& code, const std::string& name,
                                         JoinRefusal* refusal);

    static std::vector<Device> list(PgConnection& conn, const std::string& companyId);
    // The active computer whose key has this hash, if any.
    static std::optional<Device> byKeyHash(PgConnection& conn, const std::string& keyHash);
    // Revokes the computer of the company and its key; false when there is
    // no such active computer.
    static bool revoke(PgConnection& conn, const std::string& companyId, long long deviceId);
    // Gives the computer the series; false when another computer of its
    // company holds or held it (its receipts exist, revoked or not).
    static bool changeSeries(PgConnection& conn, long long deviceId, const std::string& series);
    // The computer with this key synchronised now.
    static void touch(PgConnection& conn, const std::string& keyHash);
};
