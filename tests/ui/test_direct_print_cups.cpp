/*
 * Runs the after-sale dialog against a private CUPS queue and answers the system print dialog as a
 * user would, so a real job has to come out. initTestCase installs that dialog and starts the
 * queue before the data rows run. Each row logs in with a role, prints a receipt and checks
 * whether the question appears. The administrator rows then read the answer back from local_prefs
 * and the session's company, and print a second receipt to see which path it takes.
 */
#include "platform/printing.h"
#include "services/receipt/direct_print_offer.h"
#include "support/needs_facility.h"
#include "support/private_cups.h"
#include "ui/checkout/after_sale_dialog.h"
#include "ui/pos_test_fixture.h"
#include "ui/printing/system_print_dialog.h"
#include "ui/root/kalmora_app.h"
#include "ui/settings/printer_tab.h"

#include <QComboBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPushButton>
#include <QtTest>

// With the receipt printer on "Preguntar siempre", the first receipt printed
// through the system dialog on a real printer (a private CUPS queue) asks
// once whether to print directly on it from now on.
class TestDirectPrintCups : public QObject {
    Q_OBJECT

    PrivateCups m_cups;

    // Counts only a visible dialog, so one that is closed but not yet destroyed gives null.
    // Callers can therefore poll it to see the dialog come, and check it to see that none is open.
    static QPrintDialog* printDialog()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QPrintDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // The system dialog as a person answers it: the queue chosen, "Imprimir".
    void printOnTheQueue()
    {
        QTRY_VERIFY(printDialog() != nullptr);
        QPrintDialog* dialog = printDialog();
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        QVERIFY(printers);
        const int at = printers->findText(m_cups.queue());
        // findText gives -1 when the queue is not listed; the message then names the queue looked
        // for.
        QVERIFY2(at >= 0, qPrintable(m_cups.queue()));
        printers->setCurrentIndex(at);
        dialog->accept();
    }

    QString localPref(PosSession& s, const QString& key)
    {
        return s.db.scalar(QStringLiteral("SELECT value FROM local_prefs WHERE key = ?"), {key}).toString();
    }

private slots:
    void initTestCase()
    {
        KalmoraApp::configure();
        Printing::clearDialogAnswers();
        SystemPrintDialog::install();
        // An empty string means the queue is running; any other text is the reason handed to
        // KALMORA_NEEDS.
        const QString why = m_cups.start();
        if (!why.isEmpty())
            KALMORA_NEEDS(why);
    }

    void firstDialogPrintOffersTheChosenPrinter_data()
    {
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<bool>("yes"); // the answer to the question
        QTest::newRow("yes: the next receipt goes straight to it") << true << true;
        QTest::newRow("keep asking: never asked again") << true << false;
        QTest::newRow("a seller, who may not change the printer, is not asked") << false << false;
    }

    void firstDialogPrintOffersTheChosenPrinter()
    {
        QFETCH(bool, administrator);
        QFETCH(bool, yes);
        PosSession s(administrator ? SeededDatabase::Role::Admin : SeededDatabase::Role::Seller);
        const Company company = *s.auth->company();
        // The company must start without a printer, or the comparison after the answer would prove
        // nothing.
        QVERIFY(company.printerName.isEmpty());
        const Sale sale = PrinterTab::testSale(QStringLiteral("NV01"), s.auth->user()->id, s.auth->user()->name);
        auto* dialog = new AfterSaleDialog(testDatabase(), company, sale, std::nullopt, std::nullopt, false, nullptr);
        dialog->offerDirectPrintWith(s.auth.get());
        dialog->show();
        auto* print = dialog->findChild<QPushButton*>(QStringLiteral("afterSalePrint"));

        print->click();
        printOnTheQueue();
        QVERIFY2(m_cups.waitForPrintedFiles(1).size() == 1, qPrintable(m_cups.errorLog()));
        const QString asked = DirectPrintOffer::askedKey(company.id);
        const QString printerKey = QStringLiteral("device_printer_name_") + company.id;
        if (!administrator) {
            // Printing has to be over before the absence of the question is checked, or one that
            // came late would be missed.
            QTRY_VERIFY(!dialog->printing());
            QVERIFY(!dialogShown(QStringLiteral("confirmDialog")));
            QCOMPARE(localPref(s, asked), QString());
            delete dialog;
            return;
        }
        QDialog* question = waitDialog(QStringLiteral("confirmDialog"));
        QVERIFY(question);
        QVERIFY(question->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text().contains(m_cups.queue()));
        auto* confirm = question->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        QCOMPARE(confirm->text(), QStringLiteral("Imprimir directamente en ") + m_cups.queue());
        if (yes)
            confirm->click();
        else
            question->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(!dialog->printing());
        // Both answers set the mark; only "yes" also stores the queue as the printer.
        QCOMPARE(localPref(s, asked), QStringLiteral("1"));
        QCOMPARE(localPref(s, printerKey), yes ? m_cups.queue() : QString());
        // The company is read from the session again because the local copy dates from before the
        // answer.
        QCOMPARE(s.auth->company()->printerName, yes ? m_cups.queue() : QString());

        // The next receipt: straight to the printer, or through the dialog
        // again without the question.
        print->click();
        // After "yes" nobody answers a print dialog here, so the file arrives only if the receipt
        // goes straight to the queue.
        if (!yes)
            printOnTheQueue();
        QVERIFY2(m_cups.waitForPrintedFiles(1).size() == 1, qPrintable(m_cups.errorLog()));
        QTRY_VERIFY(!dialog->printing());
        QVERIFY(printDialog() == nullptr);
        QVERIFY(!dialogShown(QStringLiteral("confirmDialog")));
        delete dialog;
    }
};

QTEST_MAIN(TestDirectPrintCups)
#include "test_direct_print_cups.moc"
