#pragma once

#include <QByteArray>
#include <optional>

// Keeps a secret encrypted at rest for the current user of this computer.
// On Windows it is the system's per-user data protection; elsewhere an
// authenticated secret box whose random key lives in a file of the data
// folder readable by its owner only. The protected form is Base64 text with
// a version prefix, safe to keep in a text preference.
class DataProtection {
public:
    // The protected form of a secret; empty when it cannot be protected.
    static QByteArray protect(const QByteArray& secret);
    // The secret again; none when the value is not a protected form made for
    // this user (altered, made elsewhere, or the key is gone).
    static std::optional<QByteArray> unprotect(const QByteArray& value);
};
