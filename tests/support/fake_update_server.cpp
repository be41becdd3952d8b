/*
 * Serves byte bodies by exact path to an update client and makes the signatures that go with them.
 * A test fills the entries with put() and may change them while the server runs; the request
 * callback looks up a copy under m_mutex and answers from that copy. TestSigningKey is independent
 * of the server: its signatures have to be put as entries like any other content.
 */
#include "support/fake_update_server.h"

#include <httplib.h>
#include <sodium.h>

#include <chrono>

FakeUpdateServer::FakeUpdateServer() : m_server(std::make_unique<httplib::Server>())
{
    m_server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        // The entry is copied out so that the delay and the answer need no lock, and a put() or
        // remove() meanwhile cannot disturb them.
        Entry entry;
        bool found = false;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the lookup, so paths that end in 404 are listed too.
            m_requests.push_back(req.path);
            auto it = m_entries.find(req.path);
            if (it != m_entries.end()) {
                entry = it->second;
                found = true;
            }
        }
        if (!found) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        if (entry.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(entry.delayMs));
        res.status = entry.status;
        // The explicit size keeps zero bytes inside a binary body.
        res.set_content(std::string(entry.body.constData(), static_cast<std::size_t>(entry.body.size())),
                        "application/octet-stream");
    });
    // One request per connection, so that stopping never waits for an idle
    // keep-alive connection of the client.
    m_server->set_keep_alive_max_count(1);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this]() { m_server->listen_after_bind(); });
    // A stop() that comes before the loop runs would be lost.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeUpdateServer::~FakeUpdateServer()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString FakeUpdateServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakeUpdateServer::put(const std::string& path, QByteArray body, int status, int delayMs)
{
    std::lock_guard lock(m_mutex);
    // Replaces an earlier entry of the same path, so a test can change an answer between two
    // requests.
    m_entries[path] = Entry{std::move(body), status, delayMs};
}

void FakeUpdateServer::remove(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(path);
}

std::vector<std::string> FakeUpdateServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

TestSigningKey::TestSigningKey()
{
    // A result of 1 means that the library was already initialised, which is fine; only a negative
    // one is a failure.
    if (sodium_init() < 0)
        abort();
    crypto_sign_keypair(publicKey, secretKey);
}

QString TestSigningKey::publicKeyHex() const
{
    // 32 key bytes make 64 hex digits, plus the closing zero that sodium_bin2hex writes.
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, publicKey, sizeof publicKey);
    return QString::fromLatin1(hex);
}

QByteArray TestSigningKey::sign(const QByteArray& content) const
{
    // The multi-part calls sign a hash of the content (Ed25519ph). Such a signature verifies only
    // through crypto_sign_final_verify, not through the single-call crypto_sign_verify_detached.
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(content.constData()),
                       static_cast<unsigned long long>(content.size()));
    unsigned char signature[64];
    crypto_sign_final_create(&state, signature, nullptr, secretKey);
    return QByteArray(reinterpret_cast<const char*>(signature), sizeof signature);
}
