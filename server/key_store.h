#pragma once

#include <string>
#include <vector>

class PgConnection;

// API keys: 48 lowercase hexadecimal characters, kept only as their SHA-256
// hash, each allowed a set of companies.
class KeyStore {
public:
    enum class Access { unknownKey, revoked, otherCompany, allowed };

    struct KeyInfo {
        long long id = 0;
        std::string label;
        std::string createdAt;
        bool revoked = false;
        bool allCompanies = false;
        std::vector<std::string> companies;
    };

    static bool wellFormed(const std::string& key);
    static std::string hash(const std::string& key);

    // A new random key allowed the companies (or every company, for a
    // deployment where one key serves all of them); returns the key itself,
    // which is shown once and stored nowhere.
    static std::string add(PgConnection& conn, const std::vector<std::string>& companies, const std::string& label,
                           long long* id = nullptr, bool allCompanies = false);
    // The same for one company, inside the caller's transaction.
    static std::string insert(PgConnection& conn, const std::string& company, const std::string& label,
                              long long* id = nullptr);
    static std::vector<KeyInfo> list(PgConnection& conn);
    // False when no such key is active.
    static bool revoke(PgConnection& conn, long long id);

    // Whether the key is active (and allowed the company, when one is given);
    // revoked for a key that was revoked (a computer taken out of its company).
    static Access check(PgConnection& conn, const std::string& key, const std::string* companyId);
};
