/*
 * Turns text into a QR or Code 128 symbol and fills it as vector rectangles. shape() has zint
 * encode the data and copies the bars out in zint's own units; paint() maps those units onto the
 * target rectangle. The overload that takes a shape does no encoding, so one shape can be painted
 * many times.
 */
#include "services/barcode/barcode_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <memory>
#include <zint.h>

#include "core/errors.h"

namespace {

// Lets unique_ptr free the symbol through zint on each way out of shape(), the throws included.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

BarcodePainter::Shape BarcodePainter::shape(Symbology symbology, const QString& data)
{
    if (data.isEmpty())
        throw ArgumentError(QStringLiteral("No hay datos para el código de barras."));

    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw AppError(QStringLiteral("No se pudo generar el código de barras."));
    symbol->symbology = symbology == Symbology::qr ? BARCODE_QRCODE : BARCODE_CODE128;
    // Tells zint to read the input as UTF-8, matching toUtf8() below.
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    // With no added blank space or border the size covers the symbol alone, so a caller that needs
    // a quiet zone must leave it around the target.
    symbol->whitespace_width = 0;
    symbol->whitespace_height = 0;
    symbol->border_width = 0;
    symbol->scale = 1.0f;

    const QByteArray bytes = data.toUtf8();
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), 0);
    // Codes below ZINT_ERROR are warnings that still come with a symbol.
    if (status >= ZINT_ERROR || !symbol->vector)
        throw ArgumentError(QStringLiteral("No se pudo generar el código de barras: %1")
                                .arg(QString::fromUtf8(symbol->errtxt)));

    Shape result;
    result.size = QSizeF(symbol->vector->width, symbol->vector->height);
    result.modules = symbol->width;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next) {
        // -1 is the foreground; the numbered colours of a few symbologies are
        // not used by QR and Code 128, white (8) is background.
        if (rect->colour == 8)
            continue;
        // Copied because the rectangle list is freed with the symbol on return.
        result.bars.emplace_back(rect->x, rect->y, rect->width, rect->height);
    }
    return result;
}

void BarcodePainter::paint(QPainter& painter, const QRectF& target, Symbology symbology, const QString& data,
                           const QColor& colour)
{
    // QR modules must stay square, while Code 128 carries its data along one axis only and may be
    // stretched.
    paint(painter, target, shape(symbology, data), symbology == Symbology::qr, colour);
}

void BarcodePainter::paint(QPainter& painter, const QRectF& target, const Shape& shape, bool keepAspect,
                           const QColor& colour)
{
    if (shape.size.isEmpty() || target.isEmpty())
        return;
    double sx = target.width() / shape.size.width();
    double sy = target.height() / shape.size.height();
    QPointF origin = target.topLeft();
    if (keepAspect) {
        // The smaller factor fits both ways and the spare room is split evenly. A 20 by 20 shape
        // in a 100 by 60 target has factors 5 and 3, so it is drawn 60 by 60, starting 20 from the
        // left.
        const double s = std::min(sx, sy);
        origin += QPointF((target.width() - shape.size.width() * s) / 2,
                          (target.height() - shape.size.height() * s) / 2);
        sx = sy = s;
    }

    // One filled path: adjacent modules then render without seams.
    QPainterPath path;
    // Overlapping rectangles stay filled under this rule, where the odd-even default would leave
    // holes.
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& bar : shape.bars)
        path.addRect(QRectF(origin.x() + bar.x() * sx, origin.y() + bar.y() * sy, bar.width() * sx,
                            bar.height() * sy));

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}
