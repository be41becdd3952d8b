/*
 * Turns a slip or a cash report, both already split into styled lines, into ticket blocks in the
 * same order, leaving wrapping and printer commands to the renderer.
 */
#include "services/escpos/escpos_slip.h"

namespace EscPosSlip {

TicketText text(const SlipDocument& slip)
{
    TicketText t;
    t.heading(slip.title());
    // Centring is tested first: a centred line prints its left text alone, whatever its right side
    // holds.
    for (const SlipLine& line : slip.lines()) {
        if (line.centered)
            t.centred(line.left, line.strong);
        else if (line.right.isEmpty())
            t.text(line.left, line.strong);
        else
            t.pair(line.left, line.right, line.strong);
    }
    return t;
}

TicketText text(const CashReport& report)
{
    using Line = CashReport::Line;
    TicketText t;
    const QString title = report.title();
    for (const Line& line : report.lines()) {
        switch (line.style) {
        case Line::heading:
            // The report's name in large print; its sections in bold.
            if (line.left == title)
                t.heading(line.left);
            else
                t.centred(line.left, true);
            break;
        case Line::centered:
            t.centred(line.left);
            break;
        case Line::rule:
            t.divider();
            break;
        case Line::bold:
        // Bold and plain differ in weight alone; an empty right side gives free text that wraps,
        // otherwise a label and value pair.
        case Line::plain:
            if (line.right.isEmpty())
                t.text(line.left, line.style == Line::bold);
            else
                t.pair(line.left, line.right, line.style == Line::bold);
            break;
        }
    }
    return t;
}

} // namespace EscPosSlip
