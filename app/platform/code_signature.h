#pragma once

#include <QByteArray>
#include <QString>

// Checks that a downloaded program file comes from the publisher.
//
// The publisher's identity is an Ed25519 public key (64 hexadecimal digits,
// a deployment setting); the signature is detached: 64 bytes, made over the
// whole file with Ed25519ph (the file is hashed with SHA-512 as it is read,
// so a large installer is never held in memory). The release tool makes it.
class CodeSignature {
public:
    // True only when the file exists, the key is a well-formed public key and
    // the signature is a valid signature of the file's exact bytes by it.
    static bool verifyDetached(const QString& filePath, const QByteArray& signature, const QString& publicKeyHex);

    static constexpr int signatureBytes = 64;
    static constexpr int publicKeyBytes = 32;
};
