#pragma once

#include "services/escpos/escpos_encoder.h"
#include "services/receipt/receipt_document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// How a thermal printer lays text: 58 mm paper holds 32 columns, 80 mm 48
// (42 with font B).
struct EscPosLayout {
    enum class Paper { Mm58, Mm80 };
    Paper paper{Paper::Mm80};
    bool fontB{false};
    EscPosCodePage codePage{EscPosCodePage::Pc858};

    int columns() const;
    int widthDots() const; // 384 or 576
};

// The receipt as ESC/POS text: the same content as the roll receipt
// (company, document, lines, totals, payments, QR, footer), headings bold
// and double size, the logo as a raster image when there is one, then a
// cut. The drawer pulse is added by the caller when it applies.
namespace EscPosReceipt {

QByteArray build(const ReceiptContent& content, const EscPosLayout& layout);

// A short ticket that shows the printer works: the company, the code page's
// accents, the columns and a cut.
QByteArray testTicket(const Company& company, const EscPosLayout& layout);

// The text wrapped to the width: at spaces when it can, a word longer than
// the width broken.
QStringList wrap(const QString& text, int width);
// The label on the left and the value on the right of one line, or, when
// they do not fit, the label on one line and the value right-aligned on the
// next.
QStringList labelValue(const QString& label, const QString& value, int width);

} // namespace EscPosReceipt
