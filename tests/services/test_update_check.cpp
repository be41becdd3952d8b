// The update check against a local update server over real HTTP, with a key
// pair made for the test: what is offered, and what never is.

#include "platform/code_signature.h"
#include "services/update/update_check.h"
#include "support/fake_update_server.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {

// These are paths on the fake server. The feed names the installer by such a path, and the address
// of the server is put in front of it.
const std::string feedPath = "/update/latest.json";
const std::string installerPath = "/files/Kalmora_Update.deb";

// Gives the same bytes for the same size, so the signed copy and the served copy agree. Byte i is
// i x 7919 modulo 251, which starts 0, 138, 25, so neighbouring bytes differ and a shifted or cut
// file would not compare equal.
QByteArray installerOf(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919) % 251);
    return bytes;
}

// The build is pasted into the JSON as it stands, so a caller can pass 18, 18.9 or a quoted "18"
// and so choose the type the check will see. The member name is the system the release is for.
QByteArray feedFor(const QByteArray& build, const std::string& url = installerPath, const char* member = "linux")
{
    return QByteArray("{\"") + member + "\":{\"build\":" + build + ",\"version\":\"1.1.0\",\"url\":\""
        + QByteArray::fromStdString(url) + "\"}}";
}

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

    QTemporaryDir m_temp;

    // The publisher key comes from the test's own key pair, so a signature made with that key is
    // the one the check should accept.
    UpdateSettings settingsFor(const FakeUpdateServer& server, const TestSigningKey& key) const
    {
        UpdateSettings settings;
        settings.baseUrl = server.baseUrl();
        settings.publisherKey = key.publicKeyHex();
        settings.feedMember = QStringLiteral("linux");
        // This is where the download is written on this computer. It is not the constant of the
        // same name, which is a path on the server.
        settings.installerPath = m_temp.filePath(QStringLiteral("Kalmora_Update.deb"));
        return settings;
    }

    // An empty result stands for no offer, whatever the reason. Tests that care about the reason
    // therefore look at the requests the server received as well.
    static std::optional<ReadyUpdate> check(UpdateSettings settings)
    {
        return runTask(UpdateCheck::run(std::move(settings)));
    }

private slots:
    // The two flags separate the stages. A feed that is unusable or not newer must stop the check
    // before the installer is requested, while a bad size or signature can be noticed after the
    // download.
    void offers_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<int>("feedStatus");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("signature"); // valid, other key, missing, altered, file altered
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("downloaded");

        QTest::newRow("build 18 signed") << feedFor("18") << 200 << 1'000'000 << "valid" << true << true;
        QTest::newRow("build 17 is this one") << feedFor("17") << 200 << 1'000'000 << "valid" << false << false;
        // A build with a fraction is cut down, not rounded: 18.9 counts as 18 and is newer than
        // 17, while 17.9 counts as 17 and is not.
        QTest::newRow("build 18.9 truncates to 18") << feedFor("18.9") << 200 << 1'000'000 << "valid" << true << true;
        QTest::newRow("build 17.9 truncates to 17") << feedFor("17.9") << 200 << 1'000'000 << "valid" << false << false;
        // One byte below the smallest accepted size of 1,000,000. The signature is valid, so the
        // size alone causes the refusal.
        QTest::newRow("999,999 bytes") << feedFor("18") << 200 << 999'999 << "valid" << false << true;
        QTest::newRow("no release member") << QByteArray("{\"other\":{}}") << 200 << 1'000'000 << "valid" << false << false;
        QTest::newRow("only the other system's release")
            << feedFor("18", installerPath, "windows") << 200 << 1'000'000 << "valid" << false << false;
        QTest::newRow("invalid JSON") << QByteArray("{\"linux\": {") << 200 << 1'000'000 << "valid" << false << false;
        QTest::newRow("a list") << QByteArray("[1,2]") << 200 << 1'000'000 << "valid" << false << false;
        QTest::newRow("build as text") << feedFor("\"18\"") << 200 << 1'000'000 << "valid" << false << false;
        QTest::newRow("feed 404") << feedFor("18") << 404 << 1'000'000 << "valid" << false << false;
        // The body opens 30,000 brackets inside one another. A parser that recursed without a
        // limit could run out of stack here; the check must simply find no release.
        QTest::newRow("deeply nested body")
            << (QByteArray(30000, '[') + QByteArray(30000, ']')) << 200 << 1'000'000 << "valid" << false << false;
        QTest::newRow("signature of another key") << feedFor("18") << 200 << 1'000'000 << "other key" << false << true;
        QTest::newRow("no signature file") << feedFor("18") << 200 << 1'000'000 << "missing" << false << true;
        QTest::newRow("signature altered by one byte") << feedFor("18") << 200 << 1'000'000 << "altered" << false << true;
        QTest::newRow("installer altered after signing")
            << feedFor("18") << 200 << 1'000'000 << "file altered" << false << true;
    }

    void offers()
    {
        QFETCH(QByteArray, feed);
        QFETCH(int, feedStatus);
        QFETCH(int, size);
        QFETCH(QString, signature);
        QFETCH(bool, offered);
        QFETCH(bool, downloaded);

        FakeUpdateServer server;
        TestSigningKey key;
        TestSigningKey otherKey;
        QByteArray installer = installerOf(size);
        // The signature is made over the unaltered installer. The changes below come afterwards on
        // purpose, since signing an altered file would make it valid again.
        QByteArray sig = (signature == "other key" ? otherKey : key).sign(installer);
        // Flipping the lowest bit of one byte is the smallest change possible, and it leaves the
        // length of the signature as it was.
        if (signature == "altered")
            sig[10] = static_cast<char>(sig[10] ^ 0x01);
        if (signature == "file altered")
            installer[size / 2] = static_cast<char>(installer[size / 2] ^ 0x01);
        server.put(feedPath, feed, feedStatus);
        server.put(installerPath, installer);
        if (signature != "missing")
            server.put(installerPath + ".sig", sig);

        const UpdateSettings settings = settingsFor(server, key);
        // The rows share one temporary folder, so a file left by an earlier row must go before
        // this one starts.
        QFile::remove(settings.installerPath);
        const auto ready = check(settings);
        QCOMPARE(ready.has_value(), offered);
        const auto asked = server.requests();
        // Paths are compared whole, so a request for the .sig file is not counted as one for the
        // installer. A second download would fail a row that expects one.
        QCOMPARE(std::count(asked.begin(), asked.end(), installerPath) == 1, downloaded);
        if (offered) {
            QCOMPARE(ready->version, QStringLiteral("1.1.0"));
            QCOMPARE(ready->installerPath, settings.installerPath);
            QFile written(settings.installerPath);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), installer);
            // The group and other users get no read permission on the downloaded installer.
            QCOMPARE(written.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        }
    }

    // The empty request list is the real proof. No installer is served, so the check would come
    // back without an offer even if it had asked for the feed.
    void nothingIsAskedWithoutAnAddressOrAKey()
    {
        FakeUpdateServer server;
        TestSigningKey key;
        server.put(feedPath, feedFor("18"));
        UpdateSettings noAddress = settingsFor(server, key);
        noAddress.baseUrl.clear();
        QVERIFY(!check(noAddress));
        UpdateSettings noKey = settingsFor(server, key);
        noKey.publisherKey.clear();
        QVERIFY(!check(noKey));
        QVERIFY(server.requests().empty());
    }

    void installerNeverComesFromAnotherOrigin()
    {
        FakeUpdateServer server;
        FakeUpdateServer other;
        TestSigningKey key;
        const QByteArray installer = installerOf(1'000'000);
        other.put(installerPath, installer);
        // The other server holds a complete and correctly signed installer. If it were reached the
        // signature would match, so the refusal has to come from the change of host.
        other.put(installerPath + ".sig", key.sign(installer));
        // "@host:port/path" appended to the base address names another host.
        const QString otherHostPort = other.baseUrl().mid(QStringLiteral("http://").size());
        server.put(feedPath, feedFor("18", "@" + otherHostPort.toStdString() + installerPath));
        QVERIFY(!check(settingsFor(server, key)));
        QVERIFY(other.requests().empty());
    }

    // Names ending in .invalid are reserved and do not resolve, so this test cannot reach a real
    // host.
    void plainHttpOnlyToLoopback()
    {
        TestSigningKey key;
        UpdateSettings settings;
        settings.baseUrl = QStringLiteral("http://updates.example.invalid");
        settings.publisherKey = key.publicKeyHex();
        settings.feedMember = QStringLiteral("linux");
        settings.installerPath = m_temp.filePath(QStringLiteral("never.deb"));
        QVERIFY(!check(settings));
        QVERIFY(!QFile::exists(settings.installerPath));
    }

    // The download is asked over plain http only of this computer. A proxy
    // that would answer for any host stands between: a feed of another host
    // reached it if the rule were not kept.
    void plainHttpToAnotherHostNeverAsks_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("a name") << QStringLiteral("http://updates.example.com");
        QTest::newRow("a private address") << QStringLiteral("http://10.0.0.5:8080");
        QTest::newRow("an address of the internet") << QStringLiteral("http://203.0.113.7");
    }

    void plainHttpToAnotherHostNeverAsks()
    {
        QFETCH(QString, base);
        FakeUpdateServer proxy;
        TestSigningKey key;
        const QByteArray installer = installerOf(1'000'000);
        // The proxy can answer with a newer build, an installer and a matching signature, so an
        // update would be offered if any of the requests got through.
        proxy.put(feedPath, feedFor("18"));
        proxy.put(installerPath, installer);
        proxy.put(installerPath + ".sig", key.sign(installer));
        const QUrl proxyUrl(proxy.baseUrl());
        // The application proxy applies to the whole process, so it also catches requests for
        // hosts that this computer could not reach.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, proxyUrl.host(), quint16(proxyUrl.port())));
        UpdateSettings settings = settingsFor(proxy, key);
        settings.baseUrl = base;
        settings.installerPath = m_temp.filePath(QStringLiteral("through-a-proxy.deb"));
        const bool offered = check(settings).has_value();
        // The proxy is taken away before the checks, because a failing QVERIFY leaves the function
        // at once and later tests would still be sent through it.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QVERIFY(!offered);
        // No offer alone could also mean a failed download. An empty request list shows that the
        // address was turned down before anything was sent.
        QVERIFY(proxy.requests().empty());
        QVERIFY(!QFile::exists(settings.installerPath));
    }

    // A file that fails half way through its reading is not the file that
    // was signed, even where the part read matches the signature.
    void anUnreadableFileIsNeverTakenAsSigned()
    {
        TestSigningKey key;
        const QString unreadable = QStringLiteral("/proc/self/mem"); // the first read fails (EIO)
        QFile probe(unreadable);
        QVERIFY2(probe.open(QIODevice::ReadOnly), "the test needs a file that opens but cannot be read");
        // Confirms the condition the test rests on: the file opens, but reading gives nothing.
        QVERIFY(probe.read(16).isEmpty());
        // The signature is made over empty content. Code that took the failed read for the end of
        // the file would have hashed nothing, and this signature would match.
        QVERIFY(!CodeSignature::verifyDetached(unreadable, key.sign(QByteArray()), key.publicKeyHex()));
    }

    void aFeedThatDoesNotAnswerInTime()
    {
        FakeUpdateServer server;
        TestSigningKey key;
        // The answer is held back for 1500 ms while the check waits 200 ms. Running out of time
        // has to end as no offer and not as an exception.
        server.put(feedPath, feedFor("18"), 200, 1500);
        UpdateSettings settings = settingsFor(server, key);
        settings.feedTimeoutMs = 200;
        QVERIFY(!check(settings));
    }

    // Takes a release through the real command line tool: make the keys, sign the installer, write
    // the feed, then serve the results to the check. A change of format on one side alone shows up
    // here.
    void releaseToolMakesWhatTheCheckAccepts()
    {
        const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/kalmora-release");
        QVERIFY2(QFile::exists(tool), "build the kalmora-release target first");
        QTemporaryDir keys;
        // Returns the exit code with the standard output, because keygen prints the public key
        // there and feed prints the JSON.
        auto run = [&](const QStringList& arguments) {
            QProcess process;
            process.start(tool, arguments);
            process.waitForFinished(30000);
            return std::make_pair(process.exitCode(), process.readAllStandardOutput());
        };
        const auto [keygenCode, publicKey] = run({QStringLiteral("keygen"), QStringLiteral("--dir"), keys.path()});
        QCOMPARE(keygenCode, 0);
        const QString secret = keys.filePath(QStringLiteral("kalmora-release.secret"));
        // On Unix Qt reports the rights of the current user beside those of the owner. Those are
        // masked out, and what is left must be exactly read and write for the owner, so a right
        // for the group or others fails the test.
        QCOMPARE(QFile::permissions(secret) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A second keygen never overwrites the publisher's key.
        QCOMPARE(run({QStringLiteral("keygen"), QStringLiteral("--dir"), keys.path()}).first, 1);

        const QString installerFile = keys.filePath(QStringLiteral("Kalmora_Update.deb"));
        QFile out(installerFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The size lies above the minimum of 1,000,000 bytes, below which the check would refuse
        // the release.
        out.write(installerOf(1'200'000));
        out.close();
        QCOMPARE(run({QStringLiteral("sign"), installerFile, QStringLiteral("--key"), secret}).first, 0);
        const auto [feedCode, feed] = run({QStringLiteral("feed"), QStringLiteral("--build"), QStringLiteral("18"),
                                           QStringLiteral("--version"), QStringLiteral("1.2.0"), QStringLiteral("--url"),
                                           QString::fromStdString(installerPath)});
        QCOMPARE(feedCode, 0);

        auto read = [](const QString& path) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        };
        FakeUpdateServer server;
        server.put(feedPath, feed);
        server.put(installerPath, read(installerFile));
        // Signing leaves its result beside the installer under the same name with .sig added,
        // which is also how the check asks the server for it.
        server.put(installerPath + ".sig", read(installerFile + QStringLiteral(".sig")));
        UpdateSettings settings;
        settings.baseUrl = server.baseUrl();
        // The key is taken from printed output, so surrounding white space such as the line end
        // has to be removed first.
        settings.publisherKey = QString::fromLatin1(publicKey.trimmed());
        settings.feedMember = QStringLiteral("linux");
        settings.installerPath = m_temp.filePath(QStringLiteral("from_tool.deb"));
        const auto ready = check(settings);
        QVERIFY(ready);
        QCOMPARE(ready->version, QStringLiteral("1.2.0"));

        // The same release signed by another key is refused.
        TestSigningKey other;
        // Server, feed and files stay as they were and just the expected key changes, so the
        // refusal comes from the signature.
        settings.publisherKey = other.publicKeyHex();
        QVERIFY(!check(settings));
    }

    void signatureCheckRefusesMalformedKeys()
    {
        TestSigningKey key;
        const QString file = m_temp.filePath(QStringLiteral("signed.bin"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("content");
        out.close();
        const QByteArray sig = key.sign("content");
        // The unchanged inputs must pass first. Without this, the refusals below would prove
        // nothing, as a function that always said no would satisfy them.
        QVERIFY(CodeSignature::verifyDetached(file, sig, key.publicKeyHex()));
        // The key is cut to 62 characters, so it still consists of valid hex digits but is one
        // byte short.
        QVERIFY(!CodeSignature::verifyDetached(file, sig, key.publicKeyHex().left(62)));
        // The length is right this time, but 'zz' is not hexadecimal. It must be refused and not
        // read as some other key.
        QVERIFY(!CodeSignature::verifyDetached(file, sig, QStringLiteral("zz") + key.publicKeyHex().mid(2)));
        // The signature loses what follows its 63rd byte. A length that does not fit has to give
        // false before the bytes are used.
        QVERIFY(!CodeSignature::verifyDetached(file, sig.left(63), key.publicKeyHex()));
        // A file that does not exist gives false like a wrong signature, so the caller has one
        // result to handle.
        QVERIFY(!CodeSignature::verifyDetached(m_temp.filePath(QStringLiteral("absent")), sig, key.publicKeyHex()));
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
