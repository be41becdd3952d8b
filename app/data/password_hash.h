#pragma once

#include <QString>

// The password hash of every user: the SHA-256 of the UTF-8 text
// salt + "::" + password (the password exactly as typed), as 64 lowercase
// hexadecimal characters. User rows travel between the company's computers
// with this hash, so it must not change.
QString hashPassword(const QString& password, const QString& salt);

// A new random salt: a UUID version 4 in its 36-character text form.
QString newSalt();
