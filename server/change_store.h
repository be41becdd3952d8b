#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class PgConnection;

// A request that cannot be stored: answered 400 with the message, nothing
// of it stored.
class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One change of a push, checked.
struct Change {
    std::string entity;
    std::string id;
    // The row as stored and sent back on pull: the JSON text of "data" with
    // its keys in sorted order, so that equal rows have equal texts.
    std::string data;
    long long updatedAt = 0;
    bool deleted = false;
    // Movements: the stock row they move (product id ":" branch id), the
    // quantity and the stock after it on the computer that wrote it.
    std::string stockKey;
    std::optional<double> quantity;
    std::optional<double> stockAfter;
};

struct PushRequest {
    std::string companyId;
    std::vector<Change> changes;
    // The sender's local schema version (PushRules::senderVersion).
    int version = 0;

    // Throws BadRequest: invalid JSON, no company, an unknown entity, an id
    // that is not text, data that is not an object or holds a value that is
    // not text, number or null, a row of another company, a column the
    // sender's version does not have or a value outside its rule, a row too
    // large. version 0: the newest.
    static PushRequest parse(const std::string& body, int version = 0);
    static PushRequest parse(const nlohmann::json& doc, int version = 0);
    // Only "company_id" (for the access check before the rest is read).
    static std::string companyOf(const nlohmann::json& body);
};

struct PullAnswer {
    // {"server_time", "changes"[, "more": true]}
    std::string body;
    size_t changes = 0;
    bool more = false;
};

// The company's changes in PostgreSQL. Every stored change gets a mark that
// grows with each one stored for the company; a push locks the company's
// row of company_marks in the statement that gives its marks and holds it to
// its commit, right after, so marks become visible in the order they were
// given and a pull that reads up to a mark has seen every change at or below
// it.
class ChangeStore {
public:
    static const std::vector<std::string>& entities();

    struct PushResult {
        // False when the key may not write the company: nothing was stored.
        bool allowed = true;
        size_t received = 0;
        size_t stored = 0;
    };

    // One transaction, stored only when the key whose hash is given is
    // active and allowed the company (checked in the transaction's first
    // round trip). The newest version by updated_at wins (ties: the
    // greater row text), a losing or older push gets the stored winner a new
    // mark so its sender receives it, and stock rows follow the movements.
    static PushResult push(PgConnection& conn, const PushRequest& request, const std::string& keyHash);
    // At most limit changes stored after since, in mark order, each row with
    // only the columns a program of that version has (0: the newest).
    static PullAnswer pull(PgConnection& conn, const std::string& companyId, long long since, size_t limit,
                           int version = 0);
};
