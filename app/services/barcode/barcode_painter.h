#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

class QPainter;

// Barcodes drawn as vector shapes with QPainter, so that a PDF or a printer
// gets sharp bars at any resolution. The symbol is encoded by zint.
class BarcodePainter {
public:
    enum class Symbology { qr, code128 };

    // The encoded symbol in zint's own units: the bounding size and the dark
    // rectangles, without human readable text and without quiet zones.
    struct Shape {
        QSizeF size;
        std::vector<QRectF> bars;
        // Width of the symbol in modules (bar widths of one X-dimension).
        int modules = 0;
    };

    // Encodes data (UTF-8 text). Throws ArgumentError with zint's reason
    // when the data cannot be encoded in the symbology.
    static Shape shape(Symbology symbology, const QString& data);

    // Draws the symbol of data into target. A QR code keeps square modules
    // and is centred in target at the largest size that fits; a Code 128
    // symbol is stretched to fill target (bars full height, no text).
    static void paint(QPainter& painter, const QRectF& target, Symbology symbology, const QString& data,
                      const QColor& colour = Qt::black);
    static void paint(QPainter& painter, const QRectF& target, const Shape& shape, bool keepAspect,
                      const QColor& colour = Qt::black);

    static void paintQr(QPainter& painter, const QRectF& target, const QString& data,
                        const QColor& colour = Qt::black)
    {
        paint(painter, target, Symbology::qr, data, colour);
    }
    static void paintCode128(QPainter& painter, const QRectF& target, const QString& data,
                             const QColor& colour = Qt::black)
    {
        paint(painter, target, Symbology::code128, data, colour);
    }
};
