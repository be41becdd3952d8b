/*
 * Sends receipts to a print queue by name and checks the PDF files that come out. initTestCase
 * starts the server, opens one database for the whole class and installs SystemPrinters as the
 * access that Printing uses. Each printing test then fills a Company and a Sale, calls
 * ReceiptService::printTicket, waits for one printed file and reads it with PdfFile. The database,
 * and with it the chosen receipt paper, is shared by the tests, so their order matters.
 */
#include <QDateTime>
#include <QtTest>
#include <memory>

#include "data/app_database.h"
#include "platform/printing.h"
#include "printing/system_printers.h"
#include "services/receipt/receipt_paper.h"
#include "services/receipt/receipt_service.h"
#include "support/needs_facility.h"
#include "support/private_cups.h"
#include "support/test_env.h"
#include "pdf_reader.h"

using pdf_reader::PdfFile;

// Prints receipts by printer name, for real, through a private CUPS server
// whose cups-pdf queue writes PDF files that are read back.
class TestPrintCups : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateCups> m_cups;
    // Created in initTestCase and not with the object, so it stays empty when the server cannot
    // start.
    std::unique_ptr<OpenDatabase> m_db;
    QString m_queue;

    QStringList waitForPrintedFiles(int count) { return m_cups->waitForPrintedFiles(count); }
    // Used as the failure message when no single file arrives, since the cause then lies on the
    // server's side.
    QString errorLog() const { return m_cups->errorLog(); }

private slots:
    void initTestCase()
    {
        m_cups = std::make_unique<PrivateCups>();
        const QString why = m_cups->start();
        // A non-empty text is the reason why the server could not start; the queue name and the
        // database are set up only after this check.
        if (!why.isEmpty())
            KALMORA_NEEDS(why);
        m_queue = m_cups->queue();
        m_db = std::make_unique<OpenDatabase>();
        Printing::setAccess(std::make_unique<SystemPrinters>());
    }

    void cleanupTestCase()
    {
        // reset() does nothing on an empty pointer, so this also holds when the setup stopped
        // early.
        m_db.reset();
        m_cups.reset();
    }

    void queueIsListed()
    {
        QVERIFY2(Printing::printerNames().contains(m_queue), qPrintable(Printing::printerNames().join(u',')));
    }

    void receiptPrintsByNameWithoutDialog()
    {
        Printing::clearDialogAnswers();
        Company company;
        company.name = QStringLiteral("Bodega Sol");
        company.ruc = QStringLiteral("20123456789");
        // The spaces around the name are deliberate: the job reaches the queue only if the name is
        // trimmed before it is looked up.
        company.printerName = QStringLiteral(" %1 ").arg(m_queue);
        Sale sale;
        sale.series = QStringLiteral("NV01");
        sale.number = 31;
        sale.date = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
        sale.customerName = QStringLiteral("Cliente Varios");
        sale.userName = QStringLiteral("Ana");
        sale.subtotal = 16.95;
        sale.tax = 3.05;
        sale.total = 20;
        sale.amountPaid = 20;
        SaleItem item;
        item.productName = QStringLiteral("Leche Gloria 400g");
        item.quantity = 4;
        item.unitPrice = 5;
        item.total = 20;
        sale.items.push_back(item);

        // No dialog is registered here: had printing fallen back to one, it
        // would have failed.
        runTask(ReceiptService::printTicket(testDatabase(), company, sale, std::nullopt));
        QCOMPARE(Printing::answeredDialogs(), 0);

        const QStringList printed = waitForPrintedFiles(1);
        QVERIFY2(printed.size() == 1, qPrintable(errorLog()));
        const PdfFile pdf(printed.first());
        const QStringList lines = pdf.lines();
        // A result below zero is taken as all lines being present in this order. The name is
        // expected in capitals and the number 31 padded to eight digits.
        QVERIFY2(pdf_reader::firstOutOfOrder(lines, {"BODEGA SOL", "NOTA DE VENTA", "NV01-00000031",
                                                     "Leche Gloria 400g", "P.U. S/ 5.00 4 S/ 20.00", "TOTAL: S/ 20.00",
                                                     "Documento interno - no constituye comprobante fiscal"}) < 0,
                 qPrintable(lines.join(u'\n')));
        QCOMPARE(pdf.codes(), QStringList{ReceiptService::qrData(company, sale)});
        // The job asked for the roll's paper: 80 mm wide.
        QVERIFY2(qAbs(pdf.pageSize().width() - 80 * 72 / 25.4) < 2, qPrintable(QString::number(pdf.pageSize().width())));
    }

    void sharedSheetMovesOnAfterPrintingByName()
    {
        // Two receipts share an A4 sheet, and the slot says which place is next. Starting from 0,
        // one print by name must move it to 1. The paper stays saved in the shared database, so a
        // test added after this one would no longer print on the roll.
        runTask(ReceiptPaper::save(testDatabase(), ReceiptPaper::a4Two));
        runTask(ReceiptPaper::setSlot(testDatabase(), 0));
        Company company;
        company.name = QStringLiteral("Bodega Sol");
        company.printerName = m_queue;
        Sale sale;
        sale.series = QStringLiteral("NV01");
        sale.number = 32;
        sale.date = QDateTime(QDate(2026, 3, 5), QTime(9, 45));
        runTask(ReceiptService::printTicket(testDatabase(), company, sale, std::nullopt));
        QCOMPARE(runTask(ReceiptPaper::slot(testDatabase())), 1);

        const QStringList printed = waitForPrintedFiles(1);
        QVERIFY2(printed.size() == 1, qPrintable(errorLog()));
        const PdfFile pdf(printed.first());
        const QSizeF size = pdf.pageSize();
        // The page is the whole A4 sheet, 595 x 842 points, although only one receipt is on it.
        QVERIFY2(qAbs(size.width() - 595) < 2 && qAbs(size.height() - 842) < 2, qPrintable(QString::number(size.width())));
        QVERIFY(pdf.text().contains(QStringLiteral("NV01-00000032")));
    }

};

QTEST_MAIN(TestPrintCups)
#include "test_print_cups.moc"
