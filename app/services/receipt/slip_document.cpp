/*
 * Builds short slips as a plain list of lines and prints them. The two factories turn a return or
 * a customer's account into title and lines, with amounts already formatted as text, so the same
 * slip can be painted on a page or turned into ESC/POS text. Printing picks the thermal printer,
 * then the company's installed printer, then the system dialog.
 */
#include "services/receipt/slip_document.h"

#include "core/dates.h"
#include "core/errors.h"
#include "core/quantities.h"
#include "services/escpos/escpos_slip.h"
#include "services/escpos/thermal_printer.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>

namespace {

// Painting is measured in points, 72 to the inch of 25.4 mm, which makes about 2.83 points per
// millimetre.
constexpr double pointsPerMm = 72.0 / 25.4;
// The 80 mm page less 5 mm on each side leaves 70 mm, about 198.4 points. Change this together
// with the page size and margins in printJob.
constexpr double width = 70 * pointsPerMm; // inside the 5 mm margins
constexpr double lineHeight = 12;

QFont slipFont(int pixels, bool bold)
{
    // Sizes in the painter's own units (points), whatever the device.
    QFont f(QStringLiteral("Liberation Sans"));
    // Asks for a similar sans-serif face where Liberation Sans is not installed.
    f.setStyleHint(QFont::Helvetica);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A payment's reference is shown as its method, in parentheses; sales and returns show theirs
// after the word.
QString entryText(const StatementEntry& e)
{
    switch (e.kind) {
    case StatementEntry::Kind::Sale:
        return QStringLiteral("Venta ") + e.reference;
    case StatementEntry::Kind::Return:
        return QStringLiteral("Devolución ") + e.reference;
    case StatementEntry::Kind::Payment:
        break;
    }
    return QStringLiteral("Pago (") + e.reference + QLatin1Char(')');
}

} // namespace

SlipDocument::SlipDocument(QString title, QList<SlipLine> lines) : m_title(std::move(title)), m_lines(std::move(lines))
{
}

PrintJob SlipDocument::printJob() const
{
    // The title takes two line heights and each line one, so the third extra line and the 20
    // points are spare room at the foot. Ten lines give 13 * 12 + 20 = 176 points, about 62.1 mm;
    // the 10 mm added below are the top and bottom margins, for a page of about 72.1 mm.
    const double height = (m_lines.size() + 3) * lineHeight + 20;
    PrintJob job;
    job.title = m_title;
    job.pageFormat = QPageLayout(QPageSize(QSizeF(80, height / pointsPerMm + 10), QPageSize::Millimeter,
                                           QStringLiteral("Ticket 80 mm"), QPageSize::ExactMatch),
                                 QPageLayout::Portrait, QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    job.pageCount = 1;
    // The closure holds its own copies instead of this, so the job can be painted after the slip
    // itself is gone.
    const QString title = m_title;
    const QList<SlipLine> lines = m_lines;
    job.paintPage = [title, lines](QPainter& painter, int) {
        painter.save();
        painter.setPen(Qt::black);
        double y = 0;
        painter.setFont(slipFont(11, true));
        painter.drawText(QRectF(0, y, width, 2 * lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, title);
        y += 2 * lineHeight;
        for (const SlipLine& line : lines) {
            painter.setFont(slipFont(8, line.strong));
            const QRectF row(0, y, width, lineHeight);
            // A centred line paints its left text only; a right text set on it would not appear on
            // the page.
            if (line.centered) {
                painter.drawText(row, Qt::AlignHCenter | Qt::AlignVCenter, line.left);
            } else {
                // With a value on the right, the row is divided 65 to 35, about 129 and 69 points,
                // so the two texts have separate boxes. Without one, the left text gets the full
                // width.
                const double rightWidth = line.right.isEmpty() ? 0 : width * 0.35;
                painter.drawText(QRectF(0, y, width - rightWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                 line.left);
                if (!line.right.isEmpty())
                    painter.drawText(QRectF(width - rightWidth, y, rightWidth, lineHeight),
                                     Qt::AlignRight | Qt::AlignVCenter, line.right);
            }
            // Rows have a fixed height, which is what lets the page height be worked out from the
            // number of lines alone.
            y += lineHeight;
        }
        painter.restore();
    };
    return job;
}

// Optional facts such as the RUC and the reason take no row when empty, and the page is shorter
// for it.
SlipDocument SlipDocument::returnSlip(const Company& company, const Sale& sale, const SaleReturn& saleReturn,
                                      const std::optional<CpeInfo>& note, bool noteQueued)
{
    const QString symbol = company.currencySymbol;
    QList<SlipLine> lines;
    lines << SlipLine{company.name, {}, true, true};
    if (!company.ruc.isEmpty())
        lines << SlipLine{QStringLiteral("RUC ") + company.ruc, {}, false, true};
    lines << SlipLine{QStringLiteral("Fecha: ") + Dates::full(saleReturn.date)};
    lines << SlipLine{QStringLiteral("Venta: ") + sale.receiptNumber()};
    lines << SlipLine{QStringLiteral("Cliente: ") + sale.customerName};
    lines << SlipLine{QStringLiteral("Atendió: ") + saleReturn.userName};
    lines << SlipLine{QStringLiteral("Productos devueltos"), {}, true};
    for (const SaleReturnItem& item : saleReturn.items)
        lines << SlipLine{Quantities::format(item.quantity) + QStringLiteral(" x ") + item.productName,
                          Cents::orZero(item.total).format(symbol)};
    lines << SlipLine{QStringLiteral("REEMBOLSO"), Cents::orZero(saleReturn.total).format(symbol), true};
    lines << SlipLine{QStringLiteral("Forma: ") + saleReturn.refundMethod};
    if (!saleReturn.reason.isEmpty())
        lines << SlipLine{QStringLiteral("Motivo: ") + saleReturn.reason};
    // An issued note wins over noteQueued. When there is neither, the slip says nothing about a
    // credit note, so a refused one is not mentioned here.
    if (note)
        lines << SlipLine{QStringLiteral("Nota de crédito: ") + note->numero};
    else if (noteQueued)
        lines << SlipLine{QStringLiteral("Nota de crédito: pendiente de envío")};
    return SlipDocument(QStringLiteral("DEVOLUCIÓN"), lines);
}

// Entries are printed in the order given, and the balances are those handed in: nothing is added
// up here, so the caller must pass entries and a closing balance that agree.
SlipDocument SlipDocument::statement(const Company& company, const Customer& customer,
                                     const QList<StatementEntry>& entries, Cents balance)
{
    const QString symbol = company.currencySymbol;
    QList<SlipLine> lines;
    lines << SlipLine{company.name, {}, true, true};
    lines << SlipLine{QStringLiteral("Cliente: ") + customer.name};
    if (!customer.docNumber.isEmpty())
        lines << SlipLine{customer.docType + QLatin1Char(' ') + customer.docNumber};
    // The moment of printing, not the date of the last entry.
    lines << SlipLine{QStringLiteral("Fecha: ") + Dates::full(QDateTime::currentDateTime())};
    for (const StatementEntry& e : entries) {
        // One column serves both directions: a charge prints as it is, while an entry with zero
        // charge prints its credit negated, so a payment of 25.00 shows as minus 25.00.
        const Cents amount = e.charge.isZero() ? -e.credit : e.charge;
        lines << SlipLine{Dates::shortDate(e.date) + QLatin1Char(' ') + entryText(e), amount.format(symbol)};
        lines << SlipLine{QStringLiteral("   Saldo"), e.balance.format(symbol)};
    }
    lines << SlipLine{QStringLiteral("SALDO"), balance.format(symbol), true};
    return SlipDocument(QStringLiteral("ESTADO DE CUENTA"), lines);
}

// Company and slip are taken by value so that they live in the coroutine across its suspensions,
// even if the caller's own objects are gone by then.
QCoro::Task<void> SlipDocument::print(AppDatabase& db, Company company, SlipDocument slip)
{
    const ThermalPrinterSettings thermal = co_await ThermalPrinterSettings::load(db);
    if (thermal.enabled) {
        co_await ThermalPrinter::printWith(thermal, EscPosSlip::text(slip));
        co_return;
    }
    const QString printerName = company.printerName.trimmed();
    const PrintJob job = slip.printJob();
    if (!printerName.isEmpty() && Printing::printerNames().contains(printerName)) {
        // The job is const, so a copy is made to be moved into the printing call.
        PrintJob copy = job;
        const bool printed = co_await Printing::printToPrinterAside(printerName, std::move(copy));
        if (!printed)
            throw AppError(QStringLiteral("La impresora \"%1\" no aceptó el documento.").arg(printerName));
        co_return;
    }
    // Reached when no printer is named or the named one is not installed. No outcome of the dialog
    // is passed on to the caller.
    co_await Printing::printWithDialog(job);
}
