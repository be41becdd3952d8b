#pragma once

#include <QImage>
#include <QString>

// The company logo as it is kept in the company row: the Base64 text of an
// image file. The one decoder of it, for receipts, tickets and screens.
namespace CompanyLogo {

// The image of a stored logo; a null image for empty text, text that is not
// Base64 or bytes that are no image.
QImage decode(const QString& base64);

} // namespace CompanyLogo
