#pragma once

#include "services/escpos/escpos_encoder.h"
#include "services/escpos/ticket_text.h"

#include <QByteArray>
#include <optional>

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

namespace EscPosTicket {

// The document as ESC/POS bytes at the layout's width: initialise and
// choose the code page, the blocks in order, then feed and cut. With a
// drawer pin, the drawer pulse comes first (the drawer opens while the
// ticket prints).
QByteArray render(const TicketText& text, const EscPosLayout& layout, std::optional<DrawerPin> drawer = std::nullopt);

// The lines as the printer prints them (a heading's at half the width),
// without the logo and the QR code: what a reader of the paper sees.
QStringList lines(const TicketText& text, const EscPosLayout& layout);

// Only the drawer pulse: opens the drawer, prints nothing.
QByteArray drawerOnly(DrawerPin pin, EscPosCodePage page);

} // namespace EscPosTicket
