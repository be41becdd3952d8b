// kalmora-sync-server: the cloud sync server of Kalmora on PostgreSQL.
//
//   kalmora-sync-server [serve] [--db CONNINFO] [--host H] [--port N] [--threads N]
//                       [--cert FILE --key FILE] [--max-changes N] [--max-body BYTES]
//                       [--max-held-bytes BYTES] [--header-timeout SECONDS] [--body-timeout SECONDS]
//                       [--max-connections N] [--max-connections-per-address N]
//                       [--enrol-secret-file FILE] [--join-code-seconds N]
//   kalmora-sync-server key add (--company ID [--company ID ...] | --all-companies) [--label TEXT]
//                                   [--db CONNINFO]
//   kalmora-sync-server key list [--db CONNINFO]
//   kalmora-sync-server key revoke KEY_ID [--db CONNINFO]
//
// CONNINFO is a libpq connection string; without --db, KALMORA_SYNC_DB, and
// without that the PG* environment variables. The enrolment secret (which
// lets a shop's computer create its company) comes from the first line of
// --enrol-secret-file, else KALMORA_SYNC_ENROL_SECRET; never from the
// command line, where every user of the machine could read it.

#include "key_store.h"
#include "pg_connection.h"
#include "server_schema.h"
#include "sync_http_server.h"

#include <algorithm>
#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: kalmora-sync-server [serve] [--db CONNINFO] [--host H] [--port N] [--threads N]\n"
                 "                           [--cert FILE --key FILE] [--max-changes N] [--max-body BYTES]\n"
                 "                           [--max-held-bytes BYTES] [--header-timeout SECONDS]\n"
                 "                           [--body-timeout SECONDS] [--max-connections N]\n"
                 "                           [--max-connections-per-address N]\n"
                 "                           [--enrol-secret-file FILE] [--join-code-seconds N]\n"
                 "       kalmora-sync-server key add (--company ID [--company ID ...] | --all-companies)\n"
                 "                               [--label TEXT]\n"
                 "       kalmora-sync-server key list\n"
                 "       kalmora-sync-server key revoke KEY_ID\n");
    return 2;
}

// Accepts text only when strtoll reads it to its end and the value is at least min: with min 1,
// "12" passes while "12x", "0" and "" do not. *out is written only on success.
bool wholeNumber(const std::string& text, long long min, long long* out)
{
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < min)
        return false;
    *out = v;
    return true;
}

struct Arguments {
    std::vector<std::string> words;
    std::string enrolSecretFile;
    std::vector<std::string> companies;
    std::string label;
    bool allCompanies = false;
    ServerConfig config;
    bool ok = true;
};

Arguments parse(int argc, char** argv)
{
    Arguments a;
    if (const char* db = std::getenv("KALMORA_SYNC_DB"))
        a.config.conninfo = db;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* into) {
            if (i + 1 >= argc) {
                a.ok = false;
                return false;
            }
            *into = argv[++i];
            return true;
        };
        auto number = [&](long long min, long long* into) {
            std::string text;
            if (!value(&text) || !wholeNumber(text, min, into))
                a.ok = false;
        };
        long long n = 0;
        if (arg == "--db") {
            value(&a.config.conninfo);
        } else if (arg == "--host") {
            value(&a.config.host);
        } else if (arg == "--port") {
            number(0, &n);
            a.config.port = int(n);
        } else if (arg == "--threads") {
            number(1, &n);
            a.config.threads = int(n);
        } else if (arg == "--cert") {
            value(&a.config.certFile);
        } else if (arg == "--key") {
            value(&a.config.keyFile);
        } else if (arg == "--max-changes") {
            number(1, &n);
            a.config.maxChanges = size_t(n);
        } else if (arg == "--max-body") {
            number(1024, &n);
            a.config.maxBody = size_t(n);
        } else if (arg == "--max-held-bytes") {
            number(1024, &n);
            a.config.maxHeldBytes = size_t(n);
        } else if (arg == "--header-timeout") {
            number(1, &n);
            a.config.headerTimeout = std::chrono::seconds(std::min(n, 3600LL));
        } else if (arg == "--body-timeout") {
            number(1, &n);
            a.config.bodyTimeout = std::chrono::seconds(std::min(n, 3600LL));
        } else if (arg == "--max-connections") {
            number(1, &n);
            a.config.maxConnections = int(std::min(n, 1000000LL));
        } else if (arg == "--max-connections-per-address") {
            number(1, &n);
            a.config.maxConnectionsPerAddress = int(std::min(n, 1000000LL));
        } else if (arg == "--enrol-secret-file") {
            value(&a.enrolSecretFile);
        } else if (arg == "--join-code-seconds") {
            number(1, &n);
            a.config.joinCodeSeconds = n;
        } else if (arg == "--company") {
            std::string c;
            if (value(&c))
                a.companies.push_back(c);
        } else if (arg == "--all-companies") {
            a.allCompanies = true;
        } else if (arg == "--label") {
            value(&a.label);
        } else if (arg.rfind("--", 0) == 0) {
            a.ok = false;
        } else {
            a.words.push_back(arg);
        }
    }
    if (a.config.port > 65535 || a.config.certFile.empty() != a.config.keyFile.empty())
        a.ok = false;
    return a;
}

int keyCommand(const Arguments& a)
{
    // Connecting and upgrading the schema come before the subcommand is looked at, so even a
    // mistyped one needs the database.
    PgConnection conn(a.config.conninfo);
    ServerSchema::upgrade(conn);
    const std::string& what = a.words.size() > 1 ? a.words[1] : std::string();
    if (what == "add" && a.words.size() == 2) {
        // True when both or neither are given: no company and no --all-companies compares true
        // with true, both given compares false with false. Exactly one of them must be chosen.
        if (a.companies.empty() == !a.allCompanies)
            return usage();
        long long id = 0;
        const std::string key = KeyStore::add(conn, a.companies, a.label, &id, a.allCompanies);
        // The key goes to stdout and the notice to stderr, so redirected output holds the key line
        // alone.
        std::printf("key %lld: %s\n", id, key.c_str());
        std::fprintf(stderr, "This key is shown only now; keep it where the computers' settings are kept.\n");
        return 0;
    }
    if (what == "list" && a.words.size() == 2) {
        for (const KeyStore::KeyInfo& k : KeyStore::list(conn)) {
            // Companies are joined by commas, as in "a,b"; a key for all companies shows "*",
            // followed by any companies it also has rows for.
            std::string companies = k.allCompanies ? "*" : "";
            for (const std::string& c : k.companies)
                companies += (companies.empty() ? "" : ",") + c;
            std::printf("%lld\t%s\t%s\t%s\t%s\n", k.id, k.revoked ? "revoked" : "active", k.createdAt.c_str(),
                        companies.c_str(), k.label.c_str());
        }
        return 0;
    }
    long long id = 0;
    if (what == "revoke" && a.words.size() == 3 && wholeNumber(a.words[2], 1, &id)) {
        if (!KeyStore::revoke(conn, id)) {
            std::fprintf(stderr, "no active key %lld\n", id);
            return 1;
        }
        std::printf("key %lld revoked\n", id);
        return 0;
    }
    return usage();
}

// The secret's first line, without the line end; false when the file
// cannot be read or holds too short a secret.
bool readSecret(const std::string& file, std::string* secret)
{
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (!f)
        return false;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read)
        return false;
    *secret = line;
    while (!secret->empty() && (secret->back() == '\n' || secret->back() == '\r'))
        secret->pop_back();
    return true;
}

int serve(Arguments a)
{
    if (!a.enrolSecretFile.empty()) {
        if (!readSecret(a.enrolSecretFile, &a.config.enrolSecret)) {
            std::fprintf(stderr, "kalmora-sync-server: the enrolment secret file cannot be read\n");
            return 1;
        }
    } else if (const char* secret = std::getenv("KALMORA_SYNC_ENROL_SECRET")) {
        a.config.enrolSecret = secret;
    }
    if (!a.config.enrolSecret.empty() && a.config.enrolSecret.size() < 16) {
        std::fprintf(stderr, "kalmora-sync-server: the enrolment secret must have at least 16 characters\n");
        return 1;
    }
    {
        PgConnection conn(a.config.conninfo);
        ServerSchema::upgrade(conn);
    }
    // SIGINT and SIGTERM end the serving; every thread started from here on
    // inherits the blocked mask, and one thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    SyncHttpServer server(a.config);
    const int port = server.bind();
    if (port < 0)
        return 1;
    std::printf("kalmora-sync-server listening on %s://%s:%d%s\n", server.tls() ? "https" : "http",
                a.config.host.c_str(), port, a.config.enrolSecret.empty() ? "" : " (enrolment open)");
    std::fflush(stdout);

    std::thread waiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    server.run();
    // run() also ends when the socket fails: wake the waiter then.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Answers of a few megabytes are made and freed all the time: keep such
    // blocks in the heap rather than mapping fresh, zeroed pages for each.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    const Arguments a = parse(argc, argv);
    if (!a.ok)
        return usage();
    try {
        if (!a.words.empty() && a.words[0] == "key")
            return keyCommand(a);
        // No words at all also means serve, so options alone start the server.
        if (a.words.empty() || (a.words.size() == 1 && a.words[0] == "serve"))
            return serve(a);
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalmora-sync-server: %s\n", e.what());
        return 1;
    }
}
