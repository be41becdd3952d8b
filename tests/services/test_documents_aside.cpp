/*
 * Checks that a PDF painted on a worker thread equals the one painted on the caller's thread, and
 * that an error raised while painting reaches the code that awaits it. A receipt and a long run of
 * labels are rendered both ways with Printing::renderPdf and renderPdfAside, and compared after
 * withoutStamps has removed what differs from run to run.
 */
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include "core/errors.h"
#include "platform/printing.h"
#include "services/labels/label_service.h"
#include "services/receipt/receipt_document.h"
#include "support/test_env.h"

#include <atomic>

namespace {

// A PDF with the moment and the random id it was written with taken out:
// two renderings of one document compare equal byte for byte.
QByteArray withoutStamps(QByteArray pdf)
{
    // Three alternatives: the PDF date up to its closing parenthesis, the ISO date of the metadata
    // up to the next tag, and the 36-character id.
    static const QRegularExpression stamps(
        QStringLiteral("D:\\d{14}[^)]*|\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[^<]*|uuid:[0-9a-f-]{36}"));
    // Latin-1 maps each byte to one character and back, so the binary parts of the PDF survive the
    // trip through QString. UTF-8 would damage them.
    QString text = QString::fromLatin1(pdf);
    text.replace(stamps, QStringLiteral("-"));
    return text.toLatin1();
}

ReceiptContent twentyLines()
{
    ReceiptContent c;
    c.company.id = QStringLiteral("c1");
    c.company.name = QStringLiteral("Bodega Sol");
    c.company.ruc = QStringLiteral("20123456789");
    c.company.address = QStringLiteral("Av. Los Olivos 123, Lima");
    c.sale.id = QStringLiteral("s1");
    c.sale.series = QStringLiteral("NV01");
    c.sale.number = 12;
    c.sale.userName = QStringLiteral("Ana");
    c.sale.date = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    for (int i = 0; i < 20; ++i) {
        SaleItem item;
        item.productName = QStringLiteral("Producto %1").arg(i + 1);
        // The quantities run 1, 2, 3, 1 and so on: 39 units over the twenty lines, at 2.50 a total
        // of 97.50.
        item.quantity = 1 + i % 3;
        item.unitPrice = 2.5;
        item.total = item.quantity * item.unitPrice;
        c.sale.items.push_back(item);
        c.sale.total += item.total;
    }
    // Prices include the 18% tax, so it is divided out: 97.50 / 1.18 is about 82.63, leaving about
    // 14.87 as tax.
    c.sale.subtotal = c.sale.total / 1.18;
    c.sale.tax = c.sale.total - c.sale.subtotal;
    c.sale.amountPaid = c.sale.total;
    c.paper = ReceiptPaper::roll80;
    return c;
}

} // namespace

class TestDocumentsAside : public QObject {
    Q_OBJECT
private slots:
    // The receipt and a sheet run of labels painted on a worker thread are
    // the documents painted on the caller's thread, and the caller's thread
    // did not paint them.
    void documentsPaintedAsideEqualTheOnesPaintedHere()
    {
        const ReceiptDocument receipt(twentyLines());
        QList<BulkLabel> labels;
        for (int i = 0; i < 200; ++i) {
            Product p;
            p.name = QStringLiteral("Gaseosa %1").arg(i);
            p.salePrice = 1.5 + i;
            // The index is padded to five digits, so label 7 gets 7750243000007 and the codes are
            // distinct and equally long.
            labels << BulkLabel{p, QStringLiteral("77502430%1").arg(i, 5, 10, QChar('0'))};
        }
        BulkOptions options;
        options.perSheet = 24;
        const QList<PrintJob> jobs{receipt.pdfJob(), LabelService::bulkJob(labels, options)};
        for (const PrintJob& made : jobs) {
            PrintJob job = made;
            std::atomic<int> paintedHere{0};
            QThread* const here = QThread::currentThread();
            // Wraps the painter in the copy of the job and leaves made as it was, so the direct
            // rendering below is not counted. The counter is captured by reference, which holds
            // because runTask returns after the painting has ended.
            job.paintPage = [inner = made.paintPage, here, &paintedHere](QPainter& painter, int page) {
                if (QThread::currentThread() == here)
                    ++paintedHere;
                inner(painter, page);
            };
            const QByteArray direct = Printing::renderPdf(made);
            const QByteArray aside = runTask(Printing::renderPdfAside(job));
            QCOMPARE(paintedHere.load(), 0);
            // Two empty results would compare equal, so the size is checked first.
            QVERIFY(direct.size() > 1000);
            QCOMPARE(withoutStamps(aside), withoutStamps(direct));
        }
    }

    // A document that cannot be painted fails where it was awaited.
    void aFailedDocumentFailsWhereAwaited()
    {
        PrintJob job;
        job.pageFormat = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
        // The exception leaves the painter on the other thread and must arrive here with its type
        // and text intact.
        job.paintPage = [](QPainter&, int) { throw AppError(QStringLiteral("Sin datos")); };
        try {
            (void)runTask(Printing::renderPdfAside(job));
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("Sin datos"));
        }
        job.pageCount = 0; // nothing to paint
        QVERIFY_THROWS_EXCEPTION(AppError, runTask(Printing::renderPdfAside(job)));
    }
};

// Painting text needs fonts, hence an application with GUI support.
QTEST_MAIN(TestDocumentsAside)
#include "test_documents_aside.moc"
