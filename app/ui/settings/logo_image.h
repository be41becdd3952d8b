#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// The company logo as it is kept in the company row: a PNG image at most
// 384 pixels wide, encoded in Base64.
namespace LogoImage {

constexpr int maxWidth = 384;
// Larger files are not read: no logo needs them, and the decoder would hold
// them in memory whole.
constexpr qint64 maxFileBytes = 20 * 1024 * 1024;

// The extensions the file picker offers.
QStringList extensions();

struct Result {
    // The Base64 text of the PNG, when it worked.
    std::optional<QString> base64;
    // Otherwise the message for the user.
    QString error;
};

// Decodes the bytes of an image file, scales the image to maxWidth when it
// is wider (keeping its proportions) and encodes it as PNG, then Base64.
// Bytes that do not decode give "No se pudo leer la imagen"; any other
// failure "Error al procesar la imagen: " and the reason.
Result fromBytes(const QByteArray& bytes);

} // namespace LogoImage
