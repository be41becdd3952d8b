/*
 * Verifies a detached Ed25519ph signature by checking the sizes and the key text first, then
 * hashing the file in pieces. Any failure along the way gives false.
 */
#include "platform/code_signature.h"

#include <QFile>
#include <sodium.h>

bool CodeSignature::verifyDetached(const QString& filePath, const QByteArray& signature, const QString& publicKeyHex)
{
    if (sodium_init() < 0)
        return false;
    if (signature.size() != signatureBytes)
        return false;
    const QByteArray keyHex = publicKeyHex.trimmed().toLatin1();
    if (keyHex.size() != publicKeyBytes * 2)
        return false;
    unsigned char key[publicKeyBytes];
    std::size_t keyLength = 0;
    // Stops at the first character that is not hexadecimal, so keyLength must also show that all
    // 32 bytes were filled.
    if (sodium_hex2bin(key, sizeof key, keyHex.constData(), static_cast<std::size_t>(keyHex.size()), nullptr,
                       &keyLength, nullptr) != 0
        || keyLength != sizeof key)
        return false;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    crypto_sign_state state;
    crypto_sign_init(&state);
    QByteArray chunk;
    while (!(chunk = file.read(1 << 20)).isEmpty())
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                           static_cast<unsigned long long>(chunk.size()));
    // An empty chunk ends the loop at the end of the file and on a read error alike; this tells
    // them apart.
    if (file.error() != QFileDevice::NoError)
        return false;
    return crypto_sign_final_verify(&state, reinterpret_cast<const unsigned char*>(signature.constData()), key) == 0;
}
