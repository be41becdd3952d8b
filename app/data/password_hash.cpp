/*
 * The same salt and password always give the same hash, so checking a password means recomputing
 * with the stored salt.
 */
#include "data/password_hash.h"

#include <QCryptographicHash>
#include <QUuid>

QString hashPassword(const QString& password, const QString& salt)
{
    const QByteArray text = (salt + QStringLiteral("::") + password).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString newSalt()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
