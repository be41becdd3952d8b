/*
 * Decodes in strict mode: one character outside Base64 rejects the whole text instead of being
 * skipped, so damaged data yields no image.
 */
#include "services/receipt/company_logo.h"

#include <QByteArray>

namespace CompanyLogo {

QImage decode(const QString& base64)
{
    const QString text = base64.trimmed();
    if (text.isEmpty())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return QImage::fromData(*decoded);
}

} // namespace CompanyLogo
