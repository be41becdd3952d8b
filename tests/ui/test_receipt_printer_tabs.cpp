/*
 * Drives the receipt and printer tabs of the settings screen through their widgets, then checks
 * what reached the database, the preferences and the printed PDFs. Each test builds a Tabs, which
 * holds a seeded administrator session and a shown SettingsScreen; the test opens a tab, fills
 * fields, clicks save and waits for the snack before reading anything back, because saving ends
 * after the click returns. Settings that belong to one computer live in preferences and the shared
 * ones in the companies row, so many checks read both places. Answers for the print dialog are
 * queued in state shared by the whole process and must be set before the click that prints.
 */
#include "data/app_database.h"
#include "data/auth_repo.h"
#include "data/product_repo.h"
#include "data/sale_repo.h"
#include "platform/printing.h"
#include "services/pdf_reader.h"
#include "services/receipt/receipt_paper.h"
#include "ui/pos_test_fixture.h"
#include "ui/root/kalmora_app.h"
#include "ui/settings/labeled_field.h"
#include "ui/settings/printer_tab.h"
#include "ui/settings/receipt_tab.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/toggle_switch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using pdf_reader::PdfFile;

namespace {

// The session is declared before the screen because the screen is built from the session's parts
// and must not outlive them.
struct Tabs {
    PosSession session{SeededDatabase::Role::Admin};
    std::unique_ptr<SettingsScreen> screen;

    Tabs()
    {
        screen = std::make_unique<SettingsScreen>(*session.auth, *session.sync, session.facturacion);
        screen->resize(1100, 760);
        screen->show();
        // A QVERIFY here would return from the constructor and let the test go on without a
        // window, so the run is aborted instead. The layout test also relies on the window being
        // up, as isVisible() is false for children of a hidden parent.
        if (!QTest::qWaitForWindowExposed(screen.get()))
            qFatal("settings window not exposed");
    }
    ~Tabs()
    {
        // The screen goes first, while the session it uses is still whole. Dialog answers and
        // their count are then reset, because the next test counts answered dialogs from zero.
        screen.reset();
        Printing::clearDialogAnswers();
    }
    // Looks a widget up by object name and type, and findChild gives null when either differs. The
    // names used here and those set in the tabs therefore have to change together.
    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        return screen->findChild<T*>(name);
    }
    QLineEdit* edit(const QString& name) const { return child<QLineEdit>(name); }
    // Reads the table itself, past the session's company, which can carry this computer's own
    // values over the shared row.
    QVariant one(const QString& sql, const QVariantList& args = {}) { return session.db.scalar(sql, args); }
    // An empty optional means the key was never stored, which is different from a stored empty
    // string. The printer test depends on telling the two apart.
    std::optional<QString> pref(const QString& key) { return runTask(testDatabase().getPref(key)); }
    // Gives an empty text while no snack is up, so it can be polled. The suffix keeps an error
    // snack from passing for a success that has the same words.
    QString snack() const
    {
        const Snack* s = Snack::current(screen.get());
        return s ? s->text() + (s->isError() ? QStringLiteral(" (error)") : QString()) : QString();
    }
    // The printers are listed after the tab appears, so this waits until loading ends. Reading the
    // combo box or saving earlier would act on a list that is not filled yet.
    PrinterTab* printer()
    {
        auto* tab = qobject_cast<PrinterTab*>(screen->showTab(SettingsScreen::printer));
        if (!QTest::qWaitFor([tab]() { return !tab->loading(); }, TestWaits::eventWaitMs))
            qFatal("printers not listed");
        return tab;
    }
    // One sale of a bag of rice through the sales repository, as checkout
    // makes it.
    Sale sellRice()
    {
        // The optional is dereferenced at once: the seeded data must hold a product with this
        // barcode.
        const Product rice = *runTask(
            ProductRepo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId).byBarcode(QStringLiteral("7750001000011")));
        CartLine line;
        line.product = rice;
        line.quantity = 1;
        line.unitPrice = rice.salePrice;
        // The tax rate and price mode come from the session's company at the time of the call, so
        // a sale made after a save uses the settings then in force.
        const Company company = *session.auth->company();
        return runTask(SaleRepo(testDatabase(), SeededDatabase::companyId)
                           .createSale(*session.auth->branch(), std::nullopt, {line}, QStringLiteral("Efectivo"),
                                       QStringLiteral("publico"), 10, 0, company.taxRate, company.pricesIncludeTax,
                                       *session.auth->user()));
    }
};

} // namespace

class TestReceiptPrinterTabs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KalmoraApp::configure(); }

    // --- Comprobante ---------------------------------------------------

    void receiptTabShowsTheCompany()
    {
        Tabs t;
        // Written straight to the table, so the session still holds the old rate until
        // reloadCompany(). The tab is opened after that and fills itself from the new value.
        t.session.db.setCompanyColumn(QStringLiteral("tax_rate"), 18.5);
        t.session.reloadCompany();
        t.screen->showTab(SettingsScreen::receipt);
        QCOMPARE(t.edit("receiptSeries")->text(), QStringLiteral("NV01"));
        QCOMPARE(t.edit("receiptNext")->text(), QStringLiteral("1"));
        // 18.5 is shown as it is stored: saving the tab keeps it.
        QCOMPARE(t.edit("receiptTaxRate")->text(), QStringLiteral("18.5"));
        QCOMPARE(t.edit("receiptTaxName")->text(), QStringLiteral("IGV"));
        QCOMPARE(t.edit("receiptSymbol")->text(), QStringLiteral("S/"));
        QVERIFY(t.child<ToggleSwitch>("receiptIncludeTax")->isChecked());
        QCOMPARE(t.child<QLabel>("receiptNextLabel")->text(), QStringLiteral("Próximo número"));
        QCOMPARE(t.child<QLabel>("receiptTaxRateHelper")->text(), QStringLiteral("Perú: 18"));
        // Saved with no field edited, to prove the round trip: 18.5 is shown as "18.5" and read
        // back as 18.5, not rounded to 18.
        t.child<QPushButton>("receiptSaveButton")->click();
        QTRY_COMPARE(t.snack(), QStringLiteral("Configuración del comprobante guardada"));
        QCOMPARE(t.one("SELECT tax_rate FROM companies").toDouble(), 18.5);
    }

    // The first five columns are typed into the tab and the last five are what must be stored.
    // Text that can't be used doesn't stop the save: an empty series gives NV01, "abc" or 0 leaves
    // the next number at 1, "x" leaves the rate at 18, and a blank tax name or symbol gives IGV
    // and S/. Usable text is tidied first, so " b002 " becomes B002 and " 50 " becomes 50.
    void savingTheReceiptSettings_data()
    {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("taxName");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("storedSeries");
        QTest::addColumn<qlonglong>("storedNext");
        QTest::addColumn<double>("storedRate");
        QTest::addColumn<QString>("storedTaxName");
        QTest::addColumn<QString>("storedSymbol");
        QTest::newRow("empty series") << "" << "1" << "18" << "IGV" << "S/" << "NV01" << 1LL << 18.0 << "IGV" << "S/";
        QTest::newRow("small letters") << " b002 " << "1" << "18" << "IGV" << "S/" << "B002" << 1LL << 18.0 << "IGV"
                                       << "S/";
        QTest::newRow("next abc") << "NV01" << "abc" << "18" << "IGV" << "S/" << "NV01" << 1LL << 18.0 << "IGV" << "S/";
        QTest::newRow("next 0") << "NV01" << "0" << "18" << "IGV" << "S/" << "NV01" << 1LL << 18.0 << "IGV" << "S/";
        QTest::newRow("next 50") << "NV01" << " 50 " << "18" << "IGV" << "S/" << "NV01" << 50LL << 18.0 << "IGV"
                                 << "S/";
        // The tax rate takes a decimal comma, unlike the ticket measurements of the printer tab,
        // where "70,5" is rejected.
        QTest::newRow("rate 18,5") << "NV01" << "1" << "18,5" << "IGV" << "S/" << "NV01" << 1LL << 18.5 << "IGV"
                                   << "S/";
        QTest::newRow("rate not a number") << "NV01" << "1" << "x" << "IGV" << "S/" << "NV01" << 1LL << 18.0 << "IGV"
                                           << "S/";
        QTest::newRow("empty tax and symbol") << "NV01" << "1" << "10" << "  " << "" << "NV01" << 1LL << 10.0 << "IGV"
                                              << "S/";
    }
    void savingTheReceiptSettings()
    {
        QFETCH(QString, series);
        QFETCH(QString, next);
        QFETCH(QString, rate);
        QFETCH(QString, taxName);
        QFETCH(QString, symbol);
        QFETCH(QString, storedSeries);
        QFETCH(qlonglong, storedNext);
        QFETCH(double, storedRate);
        QFETCH(QString, storedTaxName);
        QFETCH(QString, storedSymbol);
        Tabs t;
        t.screen->showTab(SettingsScreen::receipt);
        t.edit("receiptSeries")->setText(series);
        t.edit("receiptNext")->setText(next);
        t.edit("receiptTaxRate")->setText(rate);
        t.edit("receiptTaxName")->setText(taxName);
        t.edit("receiptSymbol")->setText(symbol);
        // The outer spaces must be gone from the stored footer. This field and the toggle below
        // are set alike for all rows.
        t.edit("receiptFooter")->setText(QStringLiteral(" Vuelva pronto "));
        t.child<ToggleSwitch>("receiptIncludeTax")->setChecked(false);
        t.child<QPushButton>("receiptSaveButton")->click();
        // The snack marks the end of the save; the reads below would otherwise race with it.
        QTRY_COMPARE(t.snack(), QStringLiteral("Configuración del comprobante guardada"));
        // The series and counter are this computer's: the synchronised row
        // keeps its own.
        const Company stored = *runTask(AuthRepo(testDatabase()).companyById(SeededDatabase::companyId));
        QCOMPARE(stored.receiptSeries, storedSeries);
        QCOMPARE(stored.receiptNextNumber, storedNext);
        // companyById() lays this computer's series and counter over the shared row, while the
        // plain SELECT shows the row itself. In the "next 50" case the first gives 50 and the
        // column still says 1.
        QCOMPARE(t.one("SELECT receipt_series FROM companies").toString(), QStringLiteral("NV01"));
        QCOMPARE(t.one("SELECT receipt_next_number FROM companies").toLongLong(), 1);
        QCOMPARE(t.one("SELECT tax_rate FROM companies").toDouble(), storedRate);
        QCOMPARE(t.one("SELECT tax_name FROM companies").toString(), storedTaxName);
        QCOMPARE(t.one("SELECT currency_symbol FROM companies").toString(), storedSymbol);
        QCOMPARE(t.one("SELECT receipt_footer FROM companies").toString(), QStringLiteral("Vuelva pronto"));
        QCOMPARE(t.one("SELECT prices_include_tax FROM companies").toInt(), 0);
        // One save queues the company once for synchronising, however many of its columns changed.
        QCOMPARE(t.one("SELECT COUNT(*) FROM sync_queue WHERE entity = 'companies'").toInt(), 1);
        // The fields show what was stored.
        QCOMPARE(t.edit("receiptSeries")->text(), storedSeries);
        QCOMPARE(t.edit("receiptNext")->text(), QString::number(storedNext));
        QCOMPARE(t.session.auth->company()->receiptSeries, storedSeries);

        // The next sale takes the series and the number.
        const Sale sale = t.sellRice();
        // Ties the settings to checkout: after "next 50" the sale is number 50, and after " b002 "
        // its series is B002.
        QCOMPARE(sale.series, storedSeries);
        QCOMPARE(sale.number, storedNext);
    }

    // The tab shows 1, then a sale takes number 1 and moves the counter to 2. Saving another field
    // must not write the stale 1 back, or the next sale would repeat a number already used.
    void untouchedNextNumberLeavesLaterSalesAlone()
    {
        Tabs t;
        t.screen->showTab(SettingsScreen::receipt);
        QCOMPARE(t.edit("receiptNext")->text(), QStringLiteral("1"));
        // A sale is made while the tab is open (at this or another computer).
        QCOMPARE(t.sellRice().number, 1);
        t.edit("receiptFooter")->setText(QStringLiteral("Nuevo pie"));
        t.child<QPushButton>("receiptSaveButton")->click();
        QTRY_COMPARE(t.snack(), QStringLiteral("Configuración del comprobante guardada"));
        QCOMPARE(t.one("SELECT receipt_footer FROM companies").toString(), QStringLiteral("Nuevo pie"));
        // The counter is kept under a key that ends in the company id, so each company has its own
        // on this computer.
        QCOMPARE(t.pref(QStringLiteral("device_receipt_next_") + SeededDatabase::companyId),
                 std::optional<QString>(QStringLiteral("2")));
        QCOMPARE(t.edit("receiptNext")->text(), QStringLiteral("2"));
        QCOMPARE(t.sellRice().number, 2);
    }

    // A tab filled before a pull (or before another tab's save) writes only
    // what the user changed in it.
    void aTabFilledEarlierKeepsColumnsChangedSince()
    {
        Tabs t;
        t.screen->showTab(SettingsScreen::receipt);
        // Brought by a pull while the tab is open.
        t.session.db.setCompanyColumn(QStringLiteral("tax_name"), QStringLiteral("IVA"));
        // The session is not reloaded here, unlike in the first test, so the tab and the session
        // still hold the old values when save is clicked. Writing the whole company from them
        // would undo both columns.
        t.session.db.setCompanyColumn(QStringLiteral("perm_seller_adjust_stock"), 1);
        t.edit("receiptFooter")->setText(QStringLiteral("Nuevo pie"));
        t.child<QPushButton>("receiptSaveButton")->click();
        QTRY_COMPARE(t.snack(), QStringLiteral("Configuración del comprobante guardada"));
        QCOMPARE(t.one("SELECT receipt_footer FROM companies").toString(), QStringLiteral("Nuevo pie"));
        QCOMPARE(t.one("SELECT tax_name FROM companies").toString(), QStringLiteral("IVA"));
        QCOMPARE(t.one("SELECT perm_seller_adjust_stock FROM companies").toInt(), 1);
        // Saving also refreshes the session's company from the table, so the pulled tax name
        // reaches it without a separate reload.
        QCOMPARE(t.session.auth->company()->taxName, QStringLiteral("IVA"));
    }

    // --- Impresora -----------------------------------------------------

    void printerTabLayouts()
    {
        Tabs t;
        t.printer();
        auto* paper = t.child<QComboBox>("paperChoice");
        QCOMPARE(paper->count(), 4);
        // The combo box must follow the order of ReceiptPaper::all, because these tests pick
        // papers by index.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(paper->itemText(i), ReceiptPaper::label(ReceiptPaper::all[i]));
        QCOMPARE(paper->currentIndex(), 0);
        QCOMPARE(t.child<QComboBox>("printerChoice")->itemText(0), QStringLiteral("Preguntar siempre (diálogo del sistema)"));
        QVERIFY(t.child("rollBox")->isVisible());
        QVERIFY(!t.child("sharedSheetBox")->isVisible());
        QCOMPARE(t.edit("ticketWidth")->text(), QStringLiteral("68"));
        QCOMPARE(t.edit("ticketLeft")->text(), QStringLiteral("4"));
        // Index 3 is the paper stored as "a4two", two receipts to a sheet, so the box for the
        // shared sheet replaces the one for the roll. Index 1 below needs neither.
        paper->setCurrentIndex(3);
        QVERIFY(!t.child("rollBox")->isVisible());
        QVERIFY(t.child("sharedSheetBox")->isVisible());
        paper->setCurrentIndex(1);
        QVERIFY(!t.child("rollBox")->isVisible());
        QVERIFY(!t.child("sharedSheetBox")->isVisible());
    }

    // Each measurement falls back by itself: "70,5" gives the default 68.0 while the 6 beside it
    // is kept as 6.0. Text and empty input give 68.0 and 4.0.
    void rollBoxIsReadWithAPoint_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("storedWidth");
        QTest::addColumn<QString>("storedLeft");
        QTest::newRow("70,5 is not a number") << "70,5" << "6" << "68.0" << "6.0";
        QTest::newRow("72.5") << "72.5" << "3.5" << "72.5" << "3.5";
        QTest::newRow("words") << "ancho" << "" << "68.0" << "4.0";
    }
    void rollBoxIsReadWithAPoint()
    {
        QFETCH(QString, width);
        QFETCH(QString, left);
        QFETCH(QString, storedWidth);
        QFETCH(QString, storedLeft);
        Tabs t;
        t.printer();
        t.edit("ticketWidth")->setText(width);
        t.edit("ticketLeft")->setText(left);
        t.child<QPushButton>("printerSaveButton")->click();
        QTRY_COMPARE(t.snack(), QStringLiteral("Impresora guardada"));
        // Preferences are text, so the stored form counts: a whole number such as 6 is written
        // with its decimal, as "6.0".
        QCOMPARE(t.pref(QStringLiteral("ticket_width_mm")), std::optional<QString>(storedWidth));
        QCOMPARE(t.pref(QStringLiteral("ticket_left_mm")), std::optional<QString>(storedLeft));
        QCOMPARE(t.pref(QStringLiteral("receipt_paper")), std::optional<QString>(QStringLiteral("ticket")));

        // A tab opened afterwards shows the stored box with no decimals.
        PrinterTab again(*t.session.auth);
        // "68.0" is expected as "68", while "72.5" has no ".0" to remove and stays. The comparison
        // is retried because the new tab fills its fields after it is built.
        QTRY_COMPARE(again.findChild<QLineEdit*>("ticketWidth")->text(),
                     QString(storedWidth).remove(QStringLiteral(".0")));
    }

    void unpluggedPrinterKeepsItsNameAndPrintsThroughTheDialog()
    {
        // This computer's own choice of printer. While the key is missing, the company's
        // printer_name applies.
        const QString printerKey = QStringLiteral("device_printer_name_") + SeededDatabase::companyId;
        Tabs t;
        t.session.db.setCompanyColumn(QStringLiteral("printer_name"), QStringLiteral("Termica-Caja-1"));
        t.session.reloadCompany();
        PrinterTab* tab = t.printer();
        // A precondition: the test means nothing on a machine that really has a printer of this
        // name.
        QVERIFY(!tab->printers().contains(QStringLiteral("Termica-Caja-1")));
        auto* printers = t.child<QComboBox>("printerChoice");
        // The combo box can't show a printer that isn't installed, so it stands at the first entry
        // while the tab remembers the name apart. Saving from the index alone would lose the
        // printer as soon as it was unplugged.
        QCOMPARE(printers->currentIndex(), 0);
        QCOMPARE(tab->selectedPrinter(), std::optional<QString>(QStringLiteral("Termica-Caja-1")));
        t.child<QPushButton>("printerSaveButton")->click();
        QTRY_COMPARE(t.snack(), QStringLiteral("Impresora guardada"));
        // The company's printer is this new computer's default: nothing to store.
        QCOMPARE(t.one("SELECT printer_name FROM companies").toString(), QStringLiteral("Termica-Caja-1"));
        QCOMPARE(t.pref(printerKey), std::nullopt);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("prueba.pdf"));
        // Queued before the click, as the print takes its answer when it asks for the dialog.
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(pdf));
        t.child<QPushButton>("testPrintButton")->click();
        // One answered dialog proves that the missing printer led to the dialog and not to a job
        // sent to its name.
        QTRY_COMPARE(Printing::answeredDialogs(), 1);
        QTRY_VERIFY(QFileInfo(pdf).size() > 0);
        const QStringList lines = PdfFile(pdf).lines();
        // A negative result means that all the texts were found in this order. The sample total of
        // 100.00 includes 18% tax, so the taxed base is 100 / 1.18 = 84.75 and the tax 15.25. The
        // number is all zeros, so the test page uses up no receipt number.
        QVERIFY2(pdf_reader::firstOutOfOrder(lines, {"BODEGA KALMORA", "NOTA DE VENTA", "NV01-00000000",
                                                     "Atendido por: Ana Admin", "Producto de prueba",
                                                     "P.U. S/ 25.00 2 S/ 50.00", "Accesorio de ejemplo",
                                                     "Op. gravada: S/ 84.75", "IGV (18%): S/ 15.25",
                                                     "TOTAL: S/ 100.00"}) < 0,
                 qPrintable(lines.join(u'\n')));
        // Nothing of the test sale was stored.
        QCOMPARE(t.one("SELECT COUNT(*) FROM sales").toInt(), 0);

        // Choosing "Preguntar siempre" on purpose and saving clears the name.
        emit printers->activated(0);
        // The signal is emitted by hand because the combo box already stands at 0 and QComboBox
        // sends activated for a user's choice, not for setCurrentIndex(). That choice is what
        // drops the remembered name.
        QVERIFY(!tab->selectedPrinter());
        t.child<QPushButton>("printerSaveButton")->click();
        // An empty string is stored, not a missing key: it says that this computer asks every
        // time, even though the company row still names a printer.
        QTRY_COMPARE(t.pref(printerKey), std::optional<QString>(QString()));
        QCOMPARE(t.one("SELECT printer_name FROM companies").toString(), QStringLiteral("Termica-Caja-1"));
        QCOMPARE(t.session.auth->company()->printerName, QString());
    }

    // Slot 0 is the upper half of the sheet and slot 1 the lower. It is kept in the database
    // between prints, so the button for a new sheet has to reset it when a half-used sheet is
    // thrown away.
    void newSheetThenTwoReceiptsShareTheSheet()
    {
        Tabs t;
        t.printer();
        t.child<QComboBox>("paperChoice")->setCurrentIndex(3);
        t.child<QPushButton>("printerSaveButton")->click();
        QTRY_COMPARE(t.snack(), QStringLiteral("Impresora guardada"));
        QCOMPARE(t.pref(QStringLiteral("receipt_paper")), std::optional<QString>(QStringLiteral("a4two")));
        runTask(ReceiptPaper::setSlot(testDatabase(), 1)); // half a sheet used earlier

        t.child<QPushButton>("newSheetButton")->click();
        QTRY_COMPARE(t.snack(), QStringLiteral("Próximo comprobante: hoja nueva (arriba)"));
        QCOMPARE(runTask(ReceiptPaper::slot(testDatabase())), 0);

        QTemporaryDir dir;
        QList<double> tops;
        for (int i = 0; i < 2; ++i) {
            const QString pdf = dir.filePath(QStringLiteral("hoja%1.pdf").arg(i));
            Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(pdf));
            t.child<QPushButton>("testPrintButton")->click();
            // The count adds up over the loop, so the second print must bring it to 2.
            QTRY_COMPARE(Printing::answeredDialogs(), i + 1);
            // The file is opened once the button can be used again, so that the print has ended
            // and the next one may start.
            QTRY_VERIFY(t.child<QPushButton>("testPrintButton")->isEnabled());
            const PdfFile file(pdf);
            // An A4 page is about 842 points high, and each receipt comes out on a full page of
            // its own file with the other half left blank.
            QVERIFY(qAbs(file.pageSize().height() - 842) < 2);
            // The company name heads the receipt, so its distance from the top of the page tells
            // which half was used; the middle is at 421.
            tops << file.word(QStringLiteral("BODEGA")).box.top();
        }
        // The first on the upper half of the sheet, the second on the lower.
        QVERIFY2(tops[0] < 421 && tops[1] > 421, qPrintable(QStringLiteral("%1 %2").arg(tops[0]).arg(tops[1])));
        // Two prints take the slot from 0 to 1 and back to 0, so the next receipt starts a new
        // sheet.
        QCOMPARE(runTask(ReceiptPaper::slot(testDatabase())), 0);
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestReceiptPrinterTabs)
#include "test_receipt_printer_tabs.moc"
