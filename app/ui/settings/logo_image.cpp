/*
 * Turns the bytes of an image file into Base64 text in one pass: decode, shrink if too wide,
 * encode as PNG. A step that fails ends the pass with a Result holding only a message.
 */
#include "ui/settings/logo_image.h"

#include <QBuffer>
#include <QImageReader>

namespace LogoImage {

namespace {

const QString unreadable = QStringLiteral("No se pudo leer la imagen");

Result failure(const QString& text)
{
    return {std::nullopt, text};
}

} // namespace

QStringList extensions()
{
    return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp"),
            QStringLiteral("webp"), QStringLiteral("gif")};
}

Result fromBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, such as EXIF in a photo, before the width is
    // measured.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return failure(unreadable);
    // An image of 1000 x 500 becomes 384 x 192; narrower ones are not enlarged.
    if (image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    if (image.isNull())
        return failure(QStringLiteral("Error al procesar la imagen: no se pudo escalar"));
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return failure(QStringLiteral("Error al procesar la imagen: no se pudo codificar como PNG"));
    return {QString::fromLatin1(png.toBase64()), {}};
}

} // namespace LogoImage
