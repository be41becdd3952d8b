/*
 * Checks DataProtection::protect and unprotect against a real key file. A round trip must return
 * the input, the protected text must hide it, and a value that cannot be opened must give an empty
 * optional, not wrong bytes. Each test starts with its own TempDataFolder, where the first protect
 * call is expected to leave the key file, so which folder is in place when a value is made decides
 * whether it can be opened later.
 */
#include "platform/app_folders.h"
#include "platform/data_protection.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestDataProtection : public QObject {
    Q_OBJECT
private slots:
    void roundTripHidesTheSecret()
    {
        TempDataFolder folder;
        // The two escaped bytes are one UTF-8 letter, so the round trip also covers bytes outside
        // ASCII.
        const QByteArray secret = "tok-\xc3\xb1-12345";
        const QByteArray a = DataProtection::protect(secret);
        const QByteArray b = DataProtection::protect(secret);
        QVERIFY(!a.isEmpty());
        QVERIFY(!a.contains("tok-"));
        QVERIFY(a != b); // a fresh nonce each time
        QCOMPARE(DataProtection::unprotect(a), std::optional<QByteArray>(secret));
        QCOMPARE(DataProtection::unprotect(b), std::optional<QByteArray>(secret));
        // Empty input must come back as a present but empty value, distinct from the nullopt that
        // a failure gives.
        QCOMPARE(DataProtection::unprotect(DataProtection::protect(QByteArray())), std::optional<QByteArray>(QByteArray()));
        // Text safe for a preference: a short prefix, then Base64.
        const qsizetype colon = a.indexOf(':');
        QVERIFY(colon > 0);
        QVERIFY(QByteArray::fromBase64Encoding(a.mid(colon + 1), QByteArray::AbortOnBase64DecodingErrors));
    }

    void keyFileIsPrivateToItsOwner()
    {
        TempDataFolder folder;
        DataProtection::protect("x");
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        // Exactly one file, so files.first() below can only be the key file.
        QCOMPARE(files.size(), 1);
        const QFile::Permissions p = QFile::permissions(folder.file(files.first()));
        QVERIFY(p & QFileDevice::ReadOwner);
        QVERIFY(p & QFileDevice::WriteOwner);
        QVERIFY(!(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                       | QFileDevice::WriteOther | QFileDevice::ExeOwner)));
        // The same key serves later values.
        const QByteArray v = DataProtection::protect("y");
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), files);
        QCOMPARE(DataProtection::unprotect(v), std::optional<QByteArray>("y"));
    }

    void valuesThatCannotBeOpenedGiveNone()
    {
        TempDataFolder folder;
        const QByteArray good = DataProtection::protect("secret");
        QByteArray altered = good;
        const qsizetype middle = altered.size() / 2; // well inside the Base64 text, never a padding bit
        // Writing 'A' alone would change nothing where an 'A' already stands; the swap to 'B'
        // makes the value differ in every case.
        altered[middle] = altered[middle] == 'A' ? 'B' : 'A';
        QCOMPARE(DataProtection::unprotect(altered), std::nullopt);
        QCOMPARE(DataProtection::unprotect("secret"), std::nullopt); // a token kept in the clear
        QCOMPARE(DataProtection::unprotect(""), std::nullopt);
        QCOMPARE(DataProtection::unprotect(good.left(good.indexOf(':') + 1) + "@@not base64@@"), std::nullopt);
        // Keeps the prefix, the colon and four Base64 characters, which decode to just three
        // bytes.
        QCOMPARE(DataProtection::unprotect(good.left(good.indexOf(':') + 5)), std::nullopt); // too short

        // Made with another user's key (another data folder).
        QByteArray elsewhere;
        {
            TempDataFolder other;
            elsewhere = DataProtection::protect("secret");
        }
        QCOMPARE(DataProtection::unprotect(elsewhere), std::nullopt);

        // The key is gone.
        const QString keyFile = folder.file(QDir(folder.path()).entryList(QDir::Files).first());
        QVERIFY(QFile::remove(keyFile));
        // This fails if a copy of the key held in memory were still used, or if a new key opened
        // the old value.
        QCOMPARE(DataProtection::unprotect(good), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestDataProtection)
#include "test_data_protection.moc"
