#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// An update server for tests on 127.0.0.1 (random port, own thread): every
// path answers what was put for it (status and body, after an optional
// delay), anything else 404. It records the paths asked for.
class FakeUpdateServer {
public:
    FakeUpdateServer();
    ~FakeUpdateServer();

    QString baseUrl() const;
    void put(const std::string& path, QByteArray body, int status = 200, int delayMs = 0);
    void remove(const std::string& path);
    std::vector<std::string> requests() const;

private:
    struct Entry {
        QByteArray body;
        int status = 200;
        int delayMs = 0;
    };

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
    std::vector<std::string> m_requests;
};

// An Ed25519 key pair made for one test, and the signatures the release
// tool would make with it.
struct TestSigningKey {
    TestSigningKey();
    QString publicKeyHex() const;
    QByteArray sign(const QByteArray& content) const;

    unsigned char publicKey[32];
    unsigned char secretKey[64];
};
