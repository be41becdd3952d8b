/*
 * Turns a secret into printable text that can be stored, and back. Windows leaves the key to
 * DPAPI; other systems seal with libsodium's secretbox under a random key kept in the data folder.
 * A prefix marks which scheme made a value, and unprotect refuses one with another prefix. Failure
 * is an empty array from protect and nullopt from unprotect, so an empty secret remains a valid
 * result.
 */
#include "platform/data_protection.h"

#ifdef Q_OS_WIN

#include <windows.h>
#include <dpapi.h>
#pragma comment(lib, "crypt32.lib")

namespace {
const QByteArray prefix = QByteArrayLiteral("w1:");
}

QByteArray DataProtection::protect(const QByteArray& secret)
{
    // DATA_BLOB has no const form, hence the const_cast; the input is only read.
    DATA_BLOB in{static_cast<DWORD>(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.constData()))};
    DATA_BLOB out{};
    // UI_FORBIDDEN makes the call fail rather than show a prompt.
    if (!CryptProtectData(&in, L"kalmora", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    const QByteArray blob(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
    // DPAPI allocates the output, and the caller must release it with LocalFree, once the bytes
    // are copied.
    LocalFree(out.pbData);
    return prefix + blob.toBase64();
}

std::optional<QByteArray> DataProtection::unprotect(const QByteArray& value)
{
    if (!value.startsWith(prefix))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(value.mid(prefix.size()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QByteArray blob = *decoded;
    DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    QByteArray secret(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
    // The buffer holds the plain secret, so it is wiped before the memory goes back to the system.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return secret;
}

#else

#include "platform/app_folders.h"
#include "platform/file_system.h"

#include <QFile>
#include <sodium.h>

namespace {

const QByteArray prefix = QByteArrayLiteral("s1:");
const QString keyFileName = QStringLiteral("secret.key");

QString keyPath()
{
    return AppFolders::dataFolder() + QLatin1Char('/') + keyFileName;
}

bool sodiumReady()
{
    // A static local runs sodium_init once, even with several threads; a failure is remembered
    // too.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key of this user; with create, a new random key replaces a missing or
// broken one. Empty when there is none.
QByteArray loadKey(bool create)
{
    const QString path = keyPath();
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // Asks for one byte more than a key has, so a file that is too long fails the size
            // test instead of passing as a cut-off key.
            QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
            if (key.size() == crypto_secretbox_KEYBYTES)
                return key;
            sodium_memzero(key.data(), static_cast<size_t>(key.size()));
        }
    }
    // Unprotecting stops here: a new key could not open a value sealed with another one.
    if (!create)
        return {};
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    // NewOnly refuses an existing file, so a broken key file has to go first.
    QFile::remove(path);
    QFile file(path);
    // Created readable by its owner only, before a byte of the key is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {};
    const bool written = file.write(key) == key.size();
    file.close();
    // The key is handed out only once it is on disk; otherwise a secret could be sealed with a key
    // that is lost later.
    if (!written || !FileSystem::makePrivate(path) || !FileSystem::syncFile(path)) {
        QFile::remove(path);
        return {};
    }
    return key;
}

} // namespace

QByteArray DataProtection::protect(const QByteArray& secret)
{
    if (!sodiumReady())
        return {};
    QByteArray key = loadKey(true);
    if (key.isEmpty())
        return {};
    // Layout: 24 bytes of nonce, 16 of authentication tag, then the ciphertext. A 5-byte secret
    // gives 45 bytes, which is 60 Base64 characters plus the prefix.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // Each call draws a fresh nonce, because secretbox must not reuse one under the same key;
    // equal secrets therefore give different values.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(secret.constData()),
                          static_cast<unsigned long long>(secret.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    return prefix + box.toBase64();
}

std::optional<QByteArray> DataProtection::unprotect(const QByteArray& value)
{
    if (!sodiumReady() || !value.startsWith(prefix))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(value.mid(prefix.size()), QByteArray::AbortOnBase64DecodingErrors);
    // Shorter input would make the sizes below negative. Exactly 40 bytes is allowed: an empty
    // secret.
    if (!decoded || decoded.decoded.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    QByteArray key = loadKey(false);
    if (key.isEmpty())
        return std::nullopt;
    const QByteArray& box = *decoded;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    // The tag counts as part of the ciphertext here; only the plain text is shorter by it.
    const qsizetype cipherSize = box.size() - crypto_secretbox_NONCEBYTES;
    QByteArray secret(cipherSize - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    const int opened = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(secret.data()), nonce + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(cipherSize), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    // Wiped before the result is tested, so the key is cleared on both paths.
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    // Nonzero means the tag did not match: a changed value or a different key.
    if (opened != 0)
        return std::nullopt;
    return secret;
}

#endif
