/*
 * Opens the print dialog through the printing layer, answers it from the test and checks what came
 * out. Each test starts the print task, polls until a visible QPrintDialog exists, fills it in or
 * rejects it, and only then collects the task's result. Accepted jobs go to a PDF in a temporary
 * folder, which the command line tools pdftotext and pdfinfo read back, so both must be installed.
 */
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/printing.h"
#include "support/test_env.h"
#include "ui/printing/system_print_dialog.h"

// The system print dialog as the printing layer opens it: without a nested
// event loop, found and answered like any window.
class TestSystemPrintDialog : public QObject {
    Q_OBJECT

    static PrintJob job()
    {
        PrintJob job;
        job.title = QStringLiteral("Prueba");
        job.pageFormat = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                     QPageLayout::Millimeter);
        // The page number is ignored: any page gets the same line of text.
        job.paintPage = [](QPainter& painter, int) {
            QFont font = painter.font();
            // Qt scales a point size by the device's resolution, which would enlarge the text a
            // second time here. At 1200 dpi the size becomes 0.72, which Qt turns back into 12
            // units, the same height as on any other device.
            font.setPointSizeF(12.0 * 72 / painter.device()->logicalDpiY()); // pages are painted in points
            painter.setFont(font);
            painter.drawText(QPointF(72, 72), QStringLiteral("Hola desde Kalmora"));
        };
        return job;
    }

    static QPrintDialog* openDialog()
    {
        // Only a visible dialog counts, so one that is closed but not yet deleted is not taken for
        // an open one.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QPrintDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // Done once, before the first test: the tests need a real dialog to appear, which they
        // then answer themselves.
        Printing::clearDialogAnswers();
        SystemPrintDialog::install();
    }

    void cancelledDialogPrintsNothing()
    {
        auto printing = Printing::printWithDialog(job());
        QTRY_VERIFY(openDialog() != nullptr);
        QCOMPARE(openDialog()->objectName(), QStringLiteral("printDialog"));
        openDialog()->reject();
        // Collected after the rejection, because the task cannot finish while the dialog waits for
        // an answer. Cancelling gives false, not an exception.
        QCOMPARE(runTask(std::move(printing)), false);
        QTRY_VERIFY(openDialog() == nullptr);
    }

    void acceptedDialogPrints()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("impreso.pdf"));
        auto printing = Printing::printThroughDialog(job());
        QTRY_VERIFY(openDialog() != nullptr);
        // Choose "print to file" and a file name, as a person would.
        QPrintDialog* dialog = openDialog();
        // These object names belong to the widgets inside Qt's own dialog on Unix, not to this
        // program, so a different Qt may not have them. Hence the null check below.
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        QVERIFY(printers && fileName);
        printers->setCurrentIndex(printers->count() - 1); // the last entry prints to a file
        fileName->setText(path);
        dialog->accept();
        const DialogPrint printed = runTask(std::move(printing));
        QVERIFY(printed.printed);
        // A file is no printer to print on directly later.
        QCOMPARE(printed.printerName, QString());
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        // Also false when the program could not be started, so a missing pdftotext fails here.
        QVERIFY(text.waitForFinished(30000));
        const QString printedText = QString::fromUtf8(text.readAllStandardOutput());
        // The failure message ends with the file's size: 0 means that no file, or an empty one,
        // was written.
        QVERIFY2(printedText.contains(QStringLiteral("Hola desde Kalmora")), qPrintable(printedText + QString::number(QFileInfo(path).size())));
    }

    // Printed through the dialog to a PDF file, the 80 mm roll and a single
    // label keep their own paper: pdfinfo reads the page size back.
    void dialogKeepsTheDocumentsPageSize_data()
    {
        // Qt Test pairs this function with the test by its "_data" suffix and runs the test once
        // for each row.
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<double>("heightMm");
        QTest::newRow("80 mm roll") << 80.0 << 180.0;
        // Wider than it is high although the layout is portrait, so swapped sides would be
        // noticed.
        QTest::newRow("single label") << 50.0 << 25.0;
    }
    void dialogKeepsTheDocumentsPageSize()
    {
        QFETCH(double, widthMm);
        QFETCH(double, heightMm);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("papel.pdf"));
        // Same content on other paper. ExactMatch stops QPageSize from snapping to a similar
        // standard size, and the zero margins leave the whole paper to the page.
        PrintJob paper = job();
        // As the receipt and the label documents give their paper.
        paper.pageFormat =
            QPageLayout(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        auto printing = Printing::printWithDialog(paper);
        QTRY_VERIFY(openDialog() != nullptr);
        QPrintDialog* dialog = openDialog();
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        printers->setCurrentIndex(printers->count() - 1);
        fileName->setText(path);
        dialog->accept();
        QVERIFY(runTask(std::move(printing)));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        QVERIFY(info.waitForFinished(30000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"));
        const QRegularExpressionMatch m = size.match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        // PDF sizes are in points, 72 to the inch. A width of 80 mm is 226.8 points; rounded to
        // 227 it reads back as 80.08 mm, well inside the half millimetre allowed.
        const double w = m.captured(1).toDouble() * 25.4 / 72.0;
        const double h = m.captured(2).toDouble() * 25.4 / 72.0;
        QVERIFY2(qAbs(w - widthMm) < 0.5 && qAbs(h - heightMm) < 0.5,
                 qPrintable(QStringLiteral("%1 x %2 mm").arg(w).arg(h)));
    }
};

QTEST_MAIN(TestSystemPrintDialog)
#include "test_system_print_dialog.moc"
