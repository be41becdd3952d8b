/*
 * Answers the HTTP requests by which computers enter a company, are listed, retired or given
 * another receipt series. Each handler checks the texts of a JSON body or query, runs DeviceStore
 * work through withDatabase and answers JSON; bad input leaves as a BadRequest exception for the
 * guarded wrapper, while refusals are written straight into the response. Routes that need a key
 * check it twice with keyFor: first without a company, before the body or query is looked at, then
 * against the company named there. The store is asked to act for a company after that second
 * check.
 */
#include "device_routes.h"

#include "change_store.h"
#include "device_store.h"
#include "http_front.h"
#include "key_store.h"
#include "pg_connection.h"
#include "sync_http_server.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <charconv>

using nlohmann::json;

namespace {

const char* const jsonType = "application/json; charset=utf-8";
// The bodies of these routes are a few short texts.
constexpr size_t maxBodyBytes = 64 * 1024;

// A refusal reads like {"error": "El código venció.", "reason": "expired"}: the message is for
// people, the reason a fixed word a program can test. Without a reason the member is left out
// rather than sent as null.
void refuse(HttpResponse& res, int status, const std::string& message, const char* reason = nullptr)
{
    json body{{"error", message}};
    if (reason)
        body["reason"] = reason;
    res.status = status;
    res.setContent(body.dump(), jsonType);
}

json bodyOf(HttpRequest& req)
{
    // The last argument turns parse exceptions off, so bad syntax comes back as a discarded value
    // and gets the same BadRequest as an array or a bare number. body() itself can still throw,
    // for instance 413 past the limit.
    json doc = json::parse(req.body(maxBodyBytes), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw BadRequest("El cuerpo no es JSON válido.");
    return doc;
}

// A text member, "" when missing; anything else is refused.
std::string textOf(const json& doc, const char* name)
{
    const auto it = doc.find(name);
    // An explicit null counts as missing: {"code": null} and {} both give "".
    if (it == doc.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw BadRequest(std::string("\"") + name + "\" debe ser un texto.");
    return it->get<std::string>();
}

std::string companyOf(const json& doc)
{
    // A missing member arrives here as "" and is refused by the same test as an id that is too
    // long, so callers can rely on an acceptable id.
    const std::string company = textOf(doc, "company_id");
    if (!DeviceStore::acceptableCompanyId(company))
        throw BadRequest("Falta \"company_id\".");
    return company;
}

// Compared as hashes, in constant time: the time taken tells nothing of
// how much of a guess was right.
bool sameSecret(const std::string& given, const std::string& expected)
{
    // With no secret configured nothing matches; otherwise a request without the header, which
    // reads as "", would be equal to it.
    if (expected.empty())
        return false;
    // sodium_memcmp reads a.size() bytes from both texts, so this relies on KeyStore::hash giving
    // texts of one length whatever the input.
    const std::string a = KeyStore::hash(given);
    const std::string b = KeyStore::hash(expected);
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Shared by /enrol and /devices/join so both answer the same shape. total_changes is 0 after a
// first enrolment, because DeviceStore::enrol leaves the default there.
json admissionJson(const DeviceStore::Admission& a)
{
    return json{{"company_id", a.device.companyId},
                {"device_id", a.device.id},
                {"device_key", a.key},
                {"receipt_series", a.device.receiptSeries},
                {"total_changes", a.totalChanges}};
}

} // namespace

void DeviceRoutes::add(HttpFront& server, const ServerConfig& config) const
{
    // The server keeps the handlers after add returns, so they capture copies of these values and
    // hold no reference to config or to this object.
    const auto db = withDatabase;
    const std::string enrolSecret = config.enrolSecret;
    const long long codeSeconds = config.joinCodeSeconds;

    // The key of the request, allowed the company (any active key without
    // one: checked before a body is read); otherwise answered here (401
    // unknown or revoked, 403 another company's) and false.
    auto keyFor = [db](HttpRequest& req, HttpResponse& res, const std::string* company, std::string* keyHash) {
        const std::string key = req.header("x-api-key");
        // A malformed key is refused without asking the database.
        if (!KeyStore::wellFormed(key)) {
            refuse(res, 401, "Clave de API no válida.");
            return false;
        }
        // Starts at a refusing value, so access comes solely from what check returns.
        KeyStore::Access access = KeyStore::Access::unknownKey;
        db([&](PgConnection& conn) { access = KeyStore::check(conn, key, company); });
        // Both this and an unknown key are 401; the reason lets a retired computer be told apart
        // from a mistyped key.
        if (access == KeyStore::Access::revoked) {
            refuse(res, 401, "Este equipo fue retirado de la empresa.", "revoked");
            return false;
        }
        if (access == KeyStore::Access::unknownKey) {
            refuse(res, 401, "Clave de API no válida.");
            return false;
        }
        if (access == KeyStore::Access::otherCompany) {
            refuse(res, 403, "Esta clave no tiene acceso a esa empresa.");
            return false;
        }
        *keyHash = KeyStore::hash(key);
        // The hash is set on success alone. On false the response is already filled, so callers
        // must return at once without touching it.
        return true;
    };

    // A new company and its first computer. The secret opens nothing else:
    // it is no key, so every other route answers it 401.
    server.route("POST", "/enrol", guarded([db, enrolSecret](HttpRequest& req, HttpResponse& res) {
        if (enrolSecret.empty())
            return refuse(res, 403, "Este servidor no admite altas de empresas.", "disabled");
        // Checked before the body is read. A request refused here leaves its body unread, and
        // HttpFront then does not keep the connection for another request.
        if (!sameSecret(req.header("x-enrol-secret"), enrolSecret))
            return refuse(res, 401, "Clave de alta no válida.");
        const json doc = bodyOf(req);
        const std::string company = companyOf(doc);
        const std::string name = DeviceStore::cleanName(textOf(doc, "device_name"));
        const std::string token = textOf(doc, "enrol_token");
        // Counted in bytes: 256 pass, 257 are refused. An empty token is accepted, but
        // DeviceStore::enrol will not treat a later request without a token as a repeat.
        if (token.size() > 256)
            throw BadRequest("\"enrol_token\" es demasiado largo.");
        std::optional<DeviceStore::Admission> admitted;
        db([&](PgConnection& conn) { admitted = DeviceStore::enrol(conn, company, name, token); });
        if (!admitted)
            return refuse(res, 409, "La empresa ya existe en el servidor.", "company_exists");
        res.setContent(admissionJson(*admitted).dump(), jsonType);
    }));

    server.route("POST", "/devices/join-code",
                guarded([db, keyFor, codeSeconds](HttpRequest& req, HttpResponse& res) {
        std::string keyHash;
        if (!keyFor(req, res, nullptr, &keyHash))
            return;
        const json doc = bodyOf(req);
        const std::string company = companyOf(doc);
        // The first check only proved the key active. A code lets a computer into the company
        // named in the body, so the key must be allowed that very company.
        if (!keyFor(req, res, &company, &keyHash))
            return;
        long long expires = 0;
        std::string code;
        db([&](PgConnection& conn) { code = DeviceStore::createJoinCode(conn, company, keyHash, codeSeconds, &expires); });
        // expires_at is a moment in milliseconds taken from the database's clock; valid_seconds is
        // a duration, which does not depend on the two clocks agreeing.
        res.setContent(json{{"code", code}, {"expires_at", expires}, {"valid_seconds", codeSeconds}}.dump(), jsonType);
    }));

    // No key: the code is the proof. Wrong, used and expired codes are told
    // apart (the computer says what to do) and leave nothing behind.
    server.route("POST", "/devices/join", guarded([db](HttpRequest& req, HttpResponse& res) {
        const json doc = bodyOf(req);
        const std::string code = textOf(doc, "code");
        const std::string name = DeviceStore::cleanName(textOf(doc, "device_name"));
        std::optional<DeviceStore::Admission> admitted;
        DeviceStore::JoinRefusal refusal = DeviceStore::JoinRefusal::wrong;
        db([&](PgConnection& conn) { admitted = DeviceStore::join(conn, code, name, &refusal); });
        if (admitted)
            return res.setContent(admissionJson(*admitted).dump(), jsonType);
        switch (refusal) {
        case DeviceStore::JoinRefusal::used:
            return refuse(res, 403, "El código ya se usó.", "used");
        case DeviceStore::JoinRefusal::expired:
            return refuse(res, 403, "El código venció.", "expired");
        // Also covers a text that cannot be a code at all, which join refuses as wrong before it
        // reaches the database.
        default:
            return refuse(res, 403, "El código no es válido.", "wrong");
        }
    }));

    server.route("GET", "/devices", guarded([db, keyFor](HttpRequest& req, HttpResponse& res) {
        std::string keyHash;
        if (!keyFor(req, res, nullptr, &keyHash))
            return;
        const std::string company = req.param("company_id");
        if (!DeviceStore::acceptableCompanyId(company))
            throw BadRequest("Falta \"company_id\".");
        if (!keyFor(req, res, &company, &keyHash))
            return;
        std::vector<DeviceStore::Device> devices;
        std::optional<DeviceStore::Device> self;
        // self stays empty when the key belongs to no active computer; the list is still answered,
        // with "current" false on each entry.
        db([&](PgConnection& conn) {
            devices = DeviceStore::list(conn, company);
            self = DeviceStore::byKeyHash(conn, keyHash);
        });
        json list = json::array();
        // A lastSyncMs of 0 stands for no sync yet and is sent as null, so that it is not shown as
        // a date in 1970.
        for (const DeviceStore::Device& d : devices)
            list.push_back(json{{"id", d.id},
                                {"name", d.name},
                                {"receipt_series", d.receiptSeries},
                                {"last_sync", d.lastSyncMs > 0 ? json(d.lastSyncMs) : json(nullptr)},
                                {"revoked", d.revoked},
                                {"current", self && self->id == d.id}});
        res.setContent(json{{"devices", list}}.dump(), jsonType);
    }));

    server.route("POST", "/devices/revoke", guarded([db, keyFor](HttpRequest& req, HttpResponse& res) {
        std::string keyHash;
        if (!keyFor(req, res, nullptr, &keyHash))
            return;
        const json doc = bodyOf(req);
        const std::string company = companyOf(doc);
        const auto id = doc.find("device_id");
        // The JSON type must be integer: 12 passes, while "12" and 12.0 are refused.
        if (id == doc.end() || !id->is_number_integer())
            throw BadRequest("Falta \"device_id\".");
        if (!keyFor(req, res, &company, &keyHash))
            return;
        bool done = false;
        db([&](PgConnection& conn) { done = DeviceStore::revoke(conn, company, id->get<long long>()); });
        // Unknown ids, computers of another company and computers already revoked all end here, so
        // repeating a successful revoke answers 404.
        if (!done)
            return refuse(res, 404, "No hay tal equipo activo en la empresa.", "no_device");
        res.setContent(json{{"ok", true}}.dump(), jsonType);
    }));

    // The computer of the key takes another series, unless another
    // computer of its company holds it.
    server.route("POST", "/devices/series", guarded([db, keyFor](HttpRequest& req, HttpResponse& res) {
        std::string keyHash;
        if (!keyFor(req, res, nullptr, &keyHash))
            return;
        const json doc = bodyOf(req);
        const std::string company = companyOf(doc);
        const std::string series = DeviceStore::normalizeSeries(textOf(doc, "receipt_series"));
        if (series.empty())
            throw BadRequest("La serie debe tener de 1 a 10 letras o números.");
        if (!keyFor(req, res, &company, &keyHash))
            return;
        std::optional<DeviceStore::Device> self;
        bool changed = false;
        db([&](PgConnection& conn) {
            // The computer is found from the key, not named in the body, so a request can change
            // no series but its own computer's. keyFor says the key may use the company; the
            // comparison below says the computer belongs to it.
            self = DeviceStore::byKeyHash(conn, keyHash);
            if (self && self->companyId == company)
                changed = DeviceStore::changeSeries(conn, self->id, series);
        });
        // Must come before the test of changed, which is false in this case too and would report
        // the series as taken.
        if (!self || self->companyId != company)
            return refuse(res, 403, "Esta clave no es la de un equipo de la empresa.", "not_a_device");
        if (!changed)
            return refuse(res, 409, "Otro equipo de la empresa ya usa esa serie.", "series_taken");
        // Sends back the normalized series, the form that was stored: " a1 " is answered as "A1".
        res.setContent(json{{"receipt_series", series}}.dump(), jsonType);
    }));
}
