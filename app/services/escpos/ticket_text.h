#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// A document for a roll printer written as text blocks, free of any device:
// the receipt, the return slip and the shift report build one, and
// EscPosTicket::render() turns it into a thermal printer's bytes at the
// paper's width (32, 42 or 48 columns). Lines longer than the width are
// wrapped at spaces, never cut.
//
// To print a new document on the thermal printer: build its TicketText and
// hand it to ThermalPrinter::print() (services/escpos/thermal_printer.h),
// which reads this computer's printer settings, renders and sends it.
class TicketText {
public:
    struct Block {
        enum class Kind {
            Logo,    // image: a raster, at most half the paper wide
            Heading, // text: centred, bold and double size
            Centred, // text: centred
            Text,    // text: at the left
            Pair,    // text at the left, value at the right
            Row,     // cells: description, quantity, amount in 5:2:3 parts
            Divider, // a dashed line across the paper
            Qr,      // data: a QR code through the printer's own command
            Blank,   // an empty line
        };
        Kind kind{Kind::Text};
        QString text{};
        QString value{};
        QStringList cells{};
        bool bold{false};
        QByteArray data{};
        QImage image{};
    };

    TicketText& logo(const QImage& image);
    TicketText& heading(const QString& text);
    TicketText& centred(const QString& text, bool bold = false);
    TicketText& text(const QString& text, bool bold = false);
    TicketText& pair(const QString& label, const QString& value, bool bold = false);
    TicketText& row(const QString& description, const QString& quantity, const QString& amount, bool bold = false);
    TicketText& divider();
    TicketText& qr(const QByteArray& data);
    TicketText& blank();

    const QList<Block>& blocks() const { return m_blocks; }

    // The text wrapped to the width: at spaces when it can, a word longer
    // than the width broken.
    static QStringList wrap(const QString& text, int width);
    // The label on the left and the value on the right of one line, or,
    // when they do not fit, the label on one line and the value
    // right-aligned on the next.
    static QStringList labelValue(const QString& label, const QString& value, int width);
    // Three cells in 5:2:3 parts of the width; a description too long for
    // its part takes a line of its own above the quantity and amount.
    static QStringList rowLines(const QStringList& cells, int width);

private:
    QList<Block> m_blocks;
};
