/*
 * Turns a return slip into printer bytes, decodes those bytes back into the lines the paper would
 * show, and compares them with a fixed list. The records are built in memory, so neither a
 * database nor a printer takes part. EscPosReturnSlip::text writes the slip, EscPosTicket::render
 * encodes it, and decodeEscPos also reports bold lines, cuts and drawer pulses.
 */
#include "services/escpos/escpos_return_slip.h"
#include "services/escpos/escpos_ticket.h"
#include "support/escpos_decoder.h"

#include <QtTest>

class TestEscPosReturnSlip : public QObject {
    Q_OBJECT
private slots:
    void slipShowsWhatWasBroughtBackAndTheRefund()
    {
        Company c;
        c.id = QStringLiteral("c1");
        c.name = QStringLiteral("Bodega Peña");
        c.ruc = QStringLiteral("20123456789");
        Sale s;
        s.id = QStringLiteral("s1");
        s.series = QStringLiteral("NV01");
        s.number = 12;
        s.customerName = QStringLiteral("Cliente Varios");
        CpeInfo boleta;
        boleta.tipoDoc = QStringLiteral("03");
        boleta.numero = QStringLiteral("B001-00000077");
        CpeInfo note;
        note.tipoDoc = QStringLiteral("07");
        note.numero = QStringLiteral("BC01-00000003");
        SaleReturn r;
        r.date = QDateTime(QDate(2026, 3, 6), QTime(10, 15));
        r.userName = QStringLiteral("Ana Vendedora");
        r.reason = QStringLiteral("Envase dañado");
        r.total = 7.5;
        r.refundMethod = QStringLiteral("Efectivo");
        SaleReturnItem oil;
        oil.productName = QStringLiteral("Aceite de girasol 1 L");
        oil.quantity = 1;
        oil.unitPrice = 7.5;
        oil.total = 7.5;
        r.items = {oil};
        EscPosLayout layout;
        layout.paper = EscPosLayout::Paper::Mm58;
        const EscPosDecoded d = decodeEscPos(EscPosTicket::render(EscPosReturnSlip::text(c, s, boleta, r, note), layout));
        QCOMPARE(d.unknown, 0);
        QStringList lines;
        // Blank lines are dropped and simplified() collapses runs of spaces, so the item row
        // compares as "P.U. S/ 7.50 1 S/ 7.50" however its columns are padded.
        for (const QString& l : d.lines)
            if (!l.trimmed().isEmpty())
                lines << l.simplified();
        const QStringList expected{"BODEGA PEÑA",
                                   "DEVOLUCIÓN",
                                   "Comprobante: B001-00000077",
                                   "Nota de crédito: BC01-00000003",
                                   "Fecha: 06/03/2026 10:15",
                                   "Atendido por: Ana Vendedora",
                                   "Motivo: Envase dañado",
                                   "Aceite de girasol 1 L",
                                   "P.U. S/ 7.50 1 S/ 7.50",
                                   "TOTAL DEVUELTO: S/ 7.50",
                                   "Devuelto en: Efectivo",
                                   "Firma del cliente"};
        // Each search starts just past the previous hit, which makes order count: a line found at
        // index 3 sends the next search to 4. Extra lines in between are tolerated.
        qsizetype from = 0;
        for (const QString& want : expected) {
            const qsizetype at = lines.indexOf(want, from);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing or out of order: \"%1\" in\n%2")
                                             .arg(want, lines.join(QLatin1Char('\n')))));
            from = at + 1;
        }
        // The total must be bold, and exactly once.
        QVERIFY(d.boldLines.filter(QStringLiteral("TOTAL DEVUELTO:")).size() == 1);
        QCOMPARE(d.cuts, 1);
        // Printing the slip must not open the drawer by itself.
        QVERIFY(d.drawerPins.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEscPosReturnSlip)
#include "test_escpos_return_slip.moc"
