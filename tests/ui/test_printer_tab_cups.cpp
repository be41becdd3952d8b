/*
 * Runs the printer settings tab against a CUPS queue started for the test, from listing the queue
 * to reading the PDF that arrives in it. The queue is started once, before the test, and its name
 * ties the steps together: it is found in the tab, picked in the combo box, stored in local_prefs
 * and shown again by a second tab. The print comes last because it relies on the choice saved
 * before it.
 */
#include "platform/printing.h"
#include "services/pdf_reader.h"
#include "support/needs_facility.h"
#include "support/private_cups.h"
#include "ui/pos_test_fixture.h"
#include "ui/root/kalmora_app.h"
#include "ui/settings/printer_tab.h"
#include "ui/settings/settings_screen.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using pdf_reader::PdfFile;

// The "Impresora" tab with a real printer: a private CUPS queue is listed,
// chosen, saved, and the test receipt goes to it by name, with no dialog.
class TestPrinterTabCups : public QObject {
    Q_OBJECT

    PrivateCups m_cups;

private slots:
    void initTestCase()
    {
        KalmoraApp::configure();
        // start() gives an empty text on success, otherwise the reason, which is handed to
        // KALMORA_NEEDS.
        const QString why = m_cups.start();
        if (!why.isEmpty())
            KALMORA_NEEDS(why);
    }

    void testReceiptGoesToTheChosenPrinter()
    {
        PosSession session(SeededDatabase::Role::Admin);
        SettingsScreen screen(*session.auth, *session.sync, session.facturacion);
        screen.resize(1100, 760);
        screen.show();
        auto* tab = qobject_cast<PrinterTab*>(screen.showTab(SettingsScreen::printer));
        // The printers arrive after the tab is shown, so the list is read once loading has ended.
        QTRY_VERIFY(!tab->loading());
        QVERIFY2(tab->printers().contains(m_cups.queue()), qPrintable(tab->printers().join(u',')));

        auto* choice = screen.findChild<QComboBox*>(QStringLiteral("printerChoice"));
        const int at = choice->findText(m_cups.queue());
        // findText gives -1 for a missing entry, and 0 is refused too: the queue has to come after
        // another entry.
        QVERIFY(at > 0);
        choice->setCurrentIndex(at);
        screen.findChild<QPushButton*>(QStringLiteral("printerSaveButton"))->click();
        QTRY_COMPARE(snackText(&screen), QStringLiteral("Impresora guardada"));
        // This computer's choice, kept in its own settings, not in the synchronised row.
        QCOMPARE(session.db.scalar(QStringLiteral("SELECT value FROM local_prefs WHERE key = ?"),
                                   {QStringLiteral("device_printer_name_") + SeededDatabase::companyId})
                     .toString(),
                 m_cups.queue());
        QCOMPARE(session.db.scalar(QStringLiteral("SELECT printer_name FROM companies")).toString(), QString());

        // A tab opened later shows the saved printer.
        PrinterTab again(*session.auth);
        QTRY_VERIFY(!again.loading());
        QCOMPARE(again.findChild<QComboBox*>(QStringLiteral("printerChoice"))->currentText(), m_cups.queue());

        // Cleared before the click, so that the count of 0 below speaks of this print.
        Printing::clearDialogAnswers();
        screen.findChild<QPushButton*>(QStringLiteral("testPrintButton"))->click();
        const QStringList printed = m_cups.waitForPrintedFiles(1);
        QVERIFY2(printed.size() == 1, qPrintable(m_cups.errorLog()));
        QCOMPARE(Printing::answeredDialogs(), 0);
        const QStringList lines = PdfFile(printed.first()).lines();
        // The result is negative when none of the strings is out of order; otherwise the failure
        // message shows the printed lines.
        QVERIFY2(pdf_reader::firstOutOfOrder(lines, {"BODEGA KALMORA", "NOTA DE VENTA", "NV01-00000000",
                                                     "Producto de prueba", "Accesorio de ejemplo",
                                                     "TOTAL: S/ 100.00"}) < 0,
                 qPrintable(lines.join(u'\n')));
        QVERIFY(!snackText(&screen).startsWith(QStringLiteral("Error al imprimir")));
    }
};

QTEST_MAIN(TestPrinterTabCups)
#include "test_printer_tab_cups.moc"
