/*
 * Turns the blocks of a TicketText into printer bytes or into plain lines. Both ways take their
 * text from blockLines() at the width given by columns(), so they wrap alike. The encoder keeps
 * its modes from one block to the next, so each block that switches one on switches it off again.
 */
#include "services/escpos/escpos_ticket.h"

#include <QImage>

// Font B counts on 80 mm paper alone; render() follows the same rule, and the two must agree or
// lines are wrapped for the wrong font.
int EscPosLayout::columns() const
{
    if (paper == Paper::Mm58)
        return 32;
    return fontB ? 42 : 48;
}

int EscPosLayout::widthDots() const
{
    return paper == Paper::Mm58 ? 384 : 576;
}

namespace {

using Block = TicketText::Block;

// The lines of one text block at the width.
QStringList blockLines(const Block& b, int width)
{
    // Double size letters take two columns each, so a heading wraps at half the width: 24 of 48,
    // or 21 of 42.
    switch (b.kind) {
    case Block::Kind::Heading:
        return TicketText::wrap(b.text, width / 2);
    case Block::Kind::Centred:
    case Block::Kind::Text:
        return TicketText::wrap(b.text, width);
    case Block::Kind::Pair:
        return TicketText::labelValue(b.text, b.value, width);
    case Block::Kind::Row:
        return TicketText::rowLines(b.cells, width);
    case Block::Kind::Divider:
        return {QString(width, QLatin1Char('-'))};
    case Block::Kind::Blank:
        return {QString()};
    // Images have no text lines, so they add nothing to lines().
    case Block::Kind::Logo:
    case Block::Kind::Qr:
        break;
    }
    return {};
}

} // namespace

namespace EscPosTicket {

QByteArray render(const TicketText& text, const EscPosLayout& layout, std::optional<DrawerPin> drawer)
{
    EscPosEncoder out(layout.codePage);
    out.initialise();
    if (drawer)
        out.drawerPulse(*drawer);
    // Chosen once here, since the font holds for the blocks that follow.
    if (layout.paper == EscPosLayout::Paper::Mm80 && layout.fontB)
        out.fontB(true);
    const int width = layout.columns();
    for (const Block& b : text.blocks()) {
        switch (b.kind) {
        case Block::Kind::Logo: {
            // About as high as the roll receipt's logo, never wider than
            // half the paper.
            const QImage scaled =
                b.image.scaled(layout.widthDots() / 2, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // The image fits a box of half the paper by 120 dots: on 80 mm paper, 600 x 200
            // becomes 288 x 96.
            out.align(EscPosEncoder::Align::Centre).raster(scaled, layout.widthDots());
            out.align(EscPosEncoder::Align::Left);
            break;
        }
        case Block::Kind::Qr:
            out.align(EscPosEncoder::Align::Centre);
            out.qr(b.data, layout.paper == EscPosLayout::Paper::Mm58 ? 5 : 6);
            out.line(QString());
            out.align(EscPosEncoder::Align::Left);
            break;
        case Block::Kind::Heading:
            out.align(EscPosEncoder::Align::Centre).bold(true).doubleSize(true);
            for (const QString& l : blockLines(b, width))
                out.line(l);
            // Without this reset the next block would print large, bold and centred.
            out.doubleSize(false).bold(false).align(EscPosEncoder::Align::Left);
            break;
        case Block::Kind::Centred:
            out.align(EscPosEncoder::Align::Centre);
            if (b.bold)
                out.bold(true);
            for (const QString& l : blockLines(b, width))
                out.line(l);
            if (b.bold)
                out.bold(false);
            out.align(EscPosEncoder::Align::Left);
            break;
        default:
            if (b.bold)
                out.bold(true);
            for (const QString& l : blockLines(b, width))
                out.line(l);
            if (b.bold)
                out.bold(false);
            break;
        }
    }
    // The feed moves the last lines past the cutter, which sits beyond the print head.
    out.feed(3).cut();
    return out.bytes();
}

QStringList lines(const TicketText& text, const EscPosLayout& layout)
{
    QStringList all;
    for (const Block& b : text.blocks())
        all << blockLines(b, layout.columns());
    return all;
}

QByteArray drawerOnly(DrawerPin pin, EscPosCodePage page)
{
    EscPosEncoder out(page);
    out.initialise().drawerPulse(pin);
    return out.bytes();
}

} // namespace EscPosTicket
