/*
 * Drives the cash screen, its dialogs and the till banner of the POS through their widgets, on a
 * seeded database, and checks what they show and print. CashWindow signs a role in, makes the
 * company require an open till and shows the screen; the tests that start at the POS prepare a
 * PosSession the same way. Widgets are found by object name, so those names are part of what is
 * tested. Opening, moving cash, closing and reloading finish later than the click that starts
 * them, so steps wait with QTRY macros, waitDialog or runTask before the next one. The same few
 * amounts are followed from the dialogs to the PDFs, and must agree to the cent.
 */
#include "../services/pdf_reader.h"
#include "data/cash_session_repo.h"
#include "data/drawer_log.h"
#include "data/sale_repo.h"
#include "platform/file_dialogs.h"
#include "platform/printing.h"
#include "services/cash/cash_report_service.h"
#include "state/cash_till.h"
#include "support/needs_facility.h"
#include "ui/cash/cash_banner.h"
#include "ui/cash/cash_dialogs.h"
#include "ui/cash/cash_screen.h"
#include "ui/pos_test_fixture.h"
#include "ui/widgets/confirm_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using DB = SeededDatabase;

namespace {

// The Caja screen of the seeded shop in a window of its own.
struct CashWindow {
    // Declared before the screen so that it is built first and destroyed last: the screen is
    // constructed on this session's auth object.
    PosSession session;
    std::unique_ptr<CashScreen> screen;

    // The order matters: the column is written, the session reads the company again, and only then
    // is the screen built, so it starts out with a company that requires a till.
    explicit CashWindow(DB::Role role) : session(role)
    {
        session.db.setCompanyColumn(QStringLiteral("cash_session_required"), 1);
        session.reloadCompany();
        screen = std::make_unique<CashScreen>(*session.auth, nullptr);
        screen->resize(1100, 720);
        // Shown before the tests look at the buttons, because isVisible() is false for a child of
        // a hidden window whatever its own state.
        screen->show();
        (void)QTest::qWaitFor([this]() { return screen->till().loaded(); }, TestWaits::eventWaitMs);
    }
    // Drops a print answer that a test queued but did not use, as when it fails halfway, so that
    // it cannot answer a print dialog of a later test.
    ~CashWindow() { Printing::clearDialogAnswers(); }

    // findChild gives null for a name no button has, and the callers use the result directly, so
    // the name must match the one the screen sets.
    QPushButton* button(const char* name) const { return screen->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QString status() const { return screen->findChild<QLabel*>(QStringLiteral("cashStatus"))->text(); }

    // Sells one unit of a seeded product as the signed-in user, as the POS does.
    void sell(const QString& productId, double price, const QString& method)
    {
        CartLine line;
        line.product.id = productId;
        line.product.companyId = DB::companyId;
        line.product.name = QStringLiteral("Producto");
        line.quantity = 1;
        line.unitPrice = price;
        // The sale goes straight to the repository, without a POS screen. The price is passed both
        // as the line's unit price and as an argument of its own, which agree because the quantity
        // is 1. Branch and user are dereferenced, so the session must be signed in.
        runTask(SaleRepo(testDatabase(), DB::companyId).createSale(*session.auth->branch(), std::nullopt, {line}, method,
                                                   QStringLiteral("publico"), price, 0, 18, true,
                                                   *session.auth->user()));
    }
};

// Types with key events, so validators and textEdited handlers act as they would for a person;
// setText would bypass them. A QVERIFY that fails here marks the test as failed but returns only
// from this helper, and the calling test goes on.
void typeInto(QDialog* dialog, const char* name, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    QVERIFY(edit);
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

// QTest runs each private slot as a test, except that a slot ending in _data supplies the rows for
// the slot of the same name.
class TestCashScreen : public QObject {
    Q_OBJECT

private slots:
    // The owner's day: opens with S/ 100, sells in cash and Yape, takes S/ 20
    // out for a supplier, counts S/ 0.50 short, closes, and reads the same
    // figures on the printed Z report; the report is kept as a PDF.
    void ownersDayEndsWithTheSameFiguresOnTheZReport()
    {
        // Asked before anything is opened, because the end of the test reads the printed and the
        // kept report back with these tools.
        if (!pdf_reader::missingTools().isEmpty())
            KALMORA_NEEDS(QStringLiteral("poppler-utils missing (scripts/setup installs it)"));
        CashWindow w(DB::Role::Admin);
        QCOMPARE(w.status(), QStringLiteral("Caja cerrada"));
        // With the till closed only opening is offered; the close button exists but stays hidden.
        QVERIFY(w.button("cashOpenButton")->isVisible());
        QVERIFY(!w.button("cashCloseButton")->isVisible());

        w.button("cashOpenButton")->click();
        QDialog* open = waitDialog("cashOpenDialog");
        QVERIFY(open);
        typeInto(open, "cashOpenTotal", QStringLiteral("100"));
        open->findChild<QPushButton*>(QStringLiteral("cashOpenConfirm"))->click();
        // The opening is saved after the click returns, so the session is waited for; if it does
        // not come, the snack's text is printed as the likely reason.
        QTRY_VERIFY2(w.screen->till().session().has_value(), qPrintable(snackText(w.screen.get())));
        QTRY_VERIFY(w.status().startsWith(QStringLiteral("Caja abierta por Ana Admin")));

        // One sale in cash and one by Yape, to tell the two apart: the 18.00 goes into the drawer,
        // while the 3.80 counts as a sale but must not raise the expected cash.
        w.sell(w.session.db.arrozId, 18.00, QStringLiteral("Efectivo"));
        w.sell(w.session.db.azucarId, 3.80, QStringLiteral("Yape"));

        // click() does nothing on a disabled button, so the test waits until the button is both
        // shown and enabled.
        QTRY_VERIFY(w.button("cashOutButton")->isVisible() && w.button("cashOutButton")->isEnabled());
        w.button("cashOutButton")->click();
        QDialog* out = waitDialog("cashMoveDialog");
        QVERIFY(out);
        auto* confirmOut = out->findChild<QPushButton*>(QStringLiteral("cashMoveConfirm"));
        typeInto(out, "cashMoveAmount", QStringLiteral("20"));
        QVERIFY(!confirmOut->isEnabled()); // a reason is asked for
        typeInto(out, "cashMoveReason", QStringLiteral("Pago a proveedor"));
        confirmOut->click();
        QTRY_COMPARE(snackText(w.screen.get()), QStringLiteral("Retiro registrado: S/ 20.00"));

        QTemporaryDir dir;
        const QString printed = dir.filePath(QStringLiteral("z.pdf"));
        // Queued before the close is confirmed, since the report is printed as part of closing and
        // this answer stands in for a person at the print dialog.
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(printed));
        QTRY_VERIFY(w.button("cashCloseButton")->isEnabled());
        w.button("cashCloseButton")->click();
        QDialog* close = waitDialog("cashCloseDialog");
        QVERIFY(close);
        // 100.00 at the opening + 18.00 sold in cash - 20.00 taken out = 98.00; the 3.80 by Yape
        // is left out.
        QCOMPARE(close->findChild<QLabel*>(QStringLiteral("cashCloseExpected"))->text(), QStringLiteral("S/ 98.00"));
        typeInto(close, "cashCloseTotal", QStringLiteral("97.50"));
        // 97.50 counted - 98.00 expected = -0.50, shown as the word for a shortage and an amount
        // without a sign.
        QCOMPARE(close->findChild<QLabel*>(QStringLiteral("cashCloseDifference"))->text(),
                 QStringLiteral("Faltante S/ 0.50"));
        close->findChild<QPushButton*>(QStringLiteral("cashCloseConfirm"))->click();
        // Closing takes two confirmations: the button of the close dialog only leads to this
        // second question.
        QDialog* sure = waitDialog("confirmDialog");
        QVERIFY(sure);
        sure->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        QTRY_COMPARE(snackText(w.screen.get()), QStringLiteral("Caja cerrada: Faltante S/ 0.50"));
        // Waited for separately, as the snack tells that the till is closed, not that the PDF has
        // been written.
        QTRY_VERIFY(QFile::exists(printed));
        QCOMPARE(w.status(), QStringLiteral("Caja cerrada"));

        // On this computer's paper: the 80 mm roll.
        QCOMPARE(qRound(pdf_reader::PdfFile(printed).pageSize().width()), 227);
        const QStringList lines = pdf_reader::PdfFile(printed).lines();
        // Each text must equal a whole line of the page, not just part of one. The count in
        // brackets is the number of sales: 18.00 + 3.80 = 21.80 makes "Ventas (2)".
        for (const QString& expected :
             {QStringLiteral("REPORTE Z - CIERRE DE CAJA"), QStringLiteral("Fondo inicial S/ 100.00"),
              QStringLiteral("Ventas en efectivo S/ 18.00"), QStringLiteral("Retiros de efectivo -S/ 20.00"),
              QStringLiteral("Efectivo esperado S/ 98.00"), QStringLiteral("Efectivo contado S/ 97.50"),
              QStringLiteral("Faltante S/ 0.50"), QStringLiteral("Yape (1) S/ 3.80"), QStringLiteral("Ventas (2) S/ 21.80")})
            QVERIFY2(lines.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + lines.join(u'\n')));
        // Searched in the joined text instead, so the movement may share its line with other
        // details.
        QVERIFY2(lines.join(u'\n').contains(QStringLiteral("Retiro Pago a proveedor -S/ 20.00")),
                 qPrintable(lines.join(u'\n')));

        // Kept for the owner, in A4, with the same figures.
        const QStringList kept = QDir(CashReportService::keptFolder()).entryList({QStringLiteral("Z_*.pdf")});
        // An exact count, so the folder must hold no report of an earlier close when this test
        // runs.
        QCOMPARE(kept.size(), 1);
        const pdf_reader::PdfFile keptPdf(QDir(CashReportService::keptFolder()).filePath(kept.first()));
        QVERIFY(keptPdf.lines().contains(QStringLiteral("Faltante S/ 0.50")));
        // PDF sizes are in points of 1/72 inch: the 210 mm of A4 give 595.3, rounded to 595, as
        // the 80 mm of the roll give 226.8, rounded to 227.
        QCOMPARE(qRound(keptPdf.pageSize().width()), 595);

        // The list shows the closed till with its difference.
        auto* table = w.screen->findChild<QTableView*>(QStringLiteral("cashSessionsTable"));
        // Column 6 holds the difference. The table is filled again after the close, hence the
        // wait.
        QTRY_COMPARE(table->model()->index(0, 6).data().toString(), QStringLiteral("Faltante S/ 0.50"));
        QCOMPARE(table->model()->rowCount(), 1);
    }

    // The difference shown before the close, typed or counted by
    // denomination, above, below and exact.
    void closeDialogShowsTheDifference_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("pieces"); // S/ 50, 10, 1, 0.50, 0.10; empty: typed
        QTest::addColumn<QString>("difference");
        QTest::newRow("typed, short") << "61.99" << QList<int>{} << "Faltante S/ 0.01";
        QTest::newRow("typed, over") << "63" << QList<int>{} << "Sobrante S/ 1.00";
        QTest::newRow("typed, exact") << "62" << QList<int>{} << "Cuadra";
        // 50 + 10 + 1 + 0.50 + 5 x 0.10 = 62.00, the expected amount.
        QTest::newRow("counted, exact") << "" << QList<int>{1, 1, 1, 1, 5} << "Cuadra";
        // 50 + 10 + 1 + 4 x 0.10 = 61.40, which is 0.60 below 62.00.
        QTest::newRow("counted, short") << "" << QList<int>{1, 1, 1, 0, 4} << "Faltante S/ 0.60";
        // Two commas cannot be read as one amount, so a message takes the place of the difference.
        QTest::newRow("not an amount") << "6,2,0" << QList<int>{} << "Monto no válido";
    }

    void closeDialogShowsTheDifference()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, pieces);
        QFETCH(QString, difference);
        // In cents: 5000 at the opening + 1500 of cash sales - 300 taken out = 6200. No database
        // is needed, as the dialog works from this summary alone.
        CashSummary summary = CashSummary::empty(Cents::fromCents(5000));
        summary.cashSales = Cents::fromCents(1500);
        summary.cashOut = Cents::fromCents(300); // expected 62.00
        // Must be declared before the dialog: locals are destroyed in reverse, so the dialog
        // leaves its parent first. The other way round the parent would delete a child that lives
        // on the stack.
        QWidget parent;
        CashCloseDialog dialog(summary, QStringLiteral("S/"), &parent);
        if (pieces.isEmpty()) {
            typeInto(&dialog, "cashCloseTotal", typed);
        } else {
            dialog.findChild<QCheckBox*>(QStringLiteral("cashCloseByDenomination"))->setChecked(true);
            // Values in cents, in the order of the pieces column; each also ends the object name
            // of its spin box, as in cashCloseCount_5000.
            const QList<int> kinds{5000, 1000, 100, 50, 10};
            for (int i = 0; i < kinds.size(); ++i)
                dialog.findChild<QSpinBox*>(QStringLiteral("cashCloseCount_%1").arg(kinds[i]))->setValue(pieces[i]);
        }
        QCOMPARE(dialog.differenceText(), difference);
        // A shortage or a surplus does not block the close; only an amount that cannot be read
        // does.
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("cashCloseConfirm"))->isEnabled(),
                 difference != QStringLiteral("Monto no válido"));
    }

    // With the company asking for an open till, the POS offers "Abrir caja"
    // instead of the checkout; once open, the checkout follows.
    void posOffersToOpenTheTillInsteadOfSelling()
    {
        PosSession s(DB::Role::Seller);
        s.db.setCompanyColumn(QStringLiteral("cash_session_required"), 1);
        s.reloadCompany();
        PosScreen* pos = openPos(s);
        auto* banner = pos->findChild<QLabel*>(QStringLiteral("posTillText"));
        QTRY_COMPARE(banner->text(), QStringLiteral("Abra la caja para vender."));
        QVERIFY(pos->findChild<QPushButton*>(QStringLiteral("posOpenTill"))->isVisible());
        // Products can still be put in the cart while the till is closed; it is the checkout that
        // is held back.
        scan(pos, QStringLiteral("7750001000011"));
        QTRY_COMPARE(s.cart->count(), 1);

        pos->findChild<QPushButton*>(QStringLiteral("posCheckoutButton"))->click();
        QDialog* open = waitDialog("cashOpenDialog");
        QVERIFY(open);
        QVERIFY(!dialogShown("checkoutDialog"));
        // Cancelled: the till is read again, and no checkout follows.
        QSignalSpy reread(pos->findChild<CashBanner*>(QStringLiteral("posTillBanner")), &CashBanner::changed);
        // The spy is already listening, so a signal sent while the click is still being handled is
        // counted too.
        open->findChild<QPushButton*>(QStringLiteral("cashOpenCancel"))->click();
        // Waiting for the reread gives a checkout opened by mistake the time to appear; checked
        // right after the click, its absence would prove little.
        QTRY_VERIFY(reread.count() > 0);
        QVERIFY(!dialogShown("cashOpenDialog") && !dialogShown("checkoutDialog"));

        pos->findChild<QPushButton*>(QStringLiteral("posCheckoutButton"))->click();
        open = waitDialog("cashOpenDialog");
        QVERIFY(open);
        typeInto(open, "cashOpenTotal", QStringLiteral("50"));
        open->findChild<QPushButton*>(QStringLiteral("cashOpenConfirm"))->click();
        // The checkout button is not pressed again: confirming the opening must lead on to the
        // checkout by itself.
        QDialog* checkout = waitDialog("checkoutDialog");
        QVERIFY(checkout);
        QVERIFY(banner->text().startsWith(QStringLiteral("Caja abierta por Victor Vendedor")));
        QVERIFY(pos->findChild<QPushButton*>(QStringLiteral("posCloseTill"))->isVisible());
        checkout->reject();
        QTRY_VERIFY(!dialogShown("checkoutDialog"));
    }

    // Opening the till from the banner gives the cursor back to the scan
    // field, so that the next scan and F2 reach the POS.
    void openingTheTillFromTheBannerKeepsThePosKeys()
    {
        PosSession s(DB::Role::Seller);
        s.db.setCompanyColumn(QStringLiteral("cash_session_required"), 1);
        s.reloadCompany();
        PosScreen* pos = openPos(s);
        pos->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pos->window()));
        auto* openButton = pos->findChild<QPushButton*>(QStringLiteral("posOpenTill"));
        QTRY_VERIFY(openButton->isVisible());
        // click() does not move the focus as a mouse press can, so it is put on the button by
        // hand; otherwise the scan field might never lose it and the test would prove nothing.
        openButton->setFocus();
        openButton->click();
        QDialog* open = waitDialog("cashOpenDialog");
        QVERIFY(open);
        typeInto(open, "cashOpenTotal", QStringLiteral("50"));
        open->findChild<QPushButton*>(QStringLiteral("cashOpenConfirm"))->click();
        QTRY_VERIFY(!dialogShown("cashOpenDialog"));
        QTRY_VERIFY(!openButton->isVisible());
        QTRY_VERIFY(scanFocused(pos));
        scan(pos, QStringLiteral("7750001000011"));
        QTRY_COMPARE(s.cart->count(), 1);
        // (The offscreen platform does not always give the window back its
        // activation after a dialog; a desktop does.)
        pos->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pos->window()));
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F2);
        QDialog* checkout = waitDialog("checkoutDialog");
        QVERIFY(checkout);
        checkout->reject();
        QTRY_VERIFY(!dialogShown("checkoutDialog"));
    }

    // A seller without the right sees no cash in or out, and lists only
    // their own tills.
    void sellerSeesOnlyWhatTheyMayDo()
    {
        CashWindow w(DB::Role::Seller);
        // Opened through the till object, with S/ 10.00 in cents, as the opening dialog is not
        // what is tested here; the screen is then reloaded to show it.
        runTask(w.screen->till().open(Cents::fromCents(1000), std::nullopt));
        runTask(w.screen->reload());
        QVERIFY(w.button("cashCloseButton")->isVisible());
        QVERIFY(!w.button("cashInButton")->isVisible() && !w.button("cashOutButton")->isVisible());
        auto* table = w.screen->findChild<QTableView*>(QStringLiteral("cashSessionsTable"));
        QCOMPARE(table->model()->rowCount(), 1);
        // The permission reaches the buttons in three steps: the column, the session's copy of the
        // company, and the screen's reload.
        w.session.db.setCompanyColumn(QStringLiteral("perm_seller_cash_movements"), 1);
        w.session.reloadCompany();
        runTask(w.screen->reload());
        QVERIFY(w.button("cashInButton")->isVisible() && w.button("cashOutButton")->isVisible());
    }

    // The owner reads the drawer's openings without a sale of the branch,
    // those pulled from another computer too; a seller is not shown them.
    void ownerSeesTheDrawerOpenings()
    {
        auto rowsOf = [](QListWidget* list) {
            QStringList rows;
            for (int i = 0; i < list->count(); ++i)
                rows << list->item(i)->text();
            return rows;
        };
        {
            // The block ends the owner's window and session before the seller's are created, so
            // the two never exist together.
            CashWindow w(DB::Role::Admin);
            auto* openings = w.screen->findChild<QListWidget*>(QStringLiteral("cashDrawerOpenings"));
            QTRY_VERIFY(openings->isVisible());
            // With no openings the list still has one row, this sentence, so a count of 1 would
            // not mean one opening.
            QTRY_COMPARE(rowsOf(openings), QStringList{QStringLiteral("El cajón no se abrió sin venta en esta sucursal.")});
            runTask(DrawerLog::record(testDatabase(), DB::companyId, DB::branchId, DB::sellerId, QStringLiteral("Luis Cajero")));
            // As a pull from the other till writes it; and one of another branch.
            const qint64 at = QDateTime(QDate(2026, 3, 6), QTime(9, 5)).toMSecsSinceEpoch();
            // The two rows differ only in id and branch, so nothing but the branch can decide
            // which of them is listed.
            for (const QString& branch : {DB::branchId, QStringLiteral("otra-sucursal")})
                w.session.db.scalar(QStringLiteral("INSERT INTO drawer_openings (id, company_id, branch_id, user_id, "
                                                   "user_name, opened_at, updated_at, deleted, synced) "
                                                   "VALUES (?, ?, ?, ?, 'Rosa Caja 2', ?, ?, 0, 1)"),
                                    {QStringLiteral("o-") + branch, DB::companyId, branch, DB::sellerId, at, at});
            runTask(w.screen->reload());
            const QStringList rows = rowsOf(openings);
            // The opening just recorded and the pulled one: the sentence for an empty list is gone
            // and the other branch's row is left out.
            QCOMPARE(rows.size(), 2);
            // Only the end is compared, because the row begins with the time at which the test
            // ran.
            QVERIFY2(rows[0].endsWith(QStringLiteral("Luis Cajero")), qPrintable(rows[0]));
            QCOMPARE(rows[1], QStringLiteral("06/03/2026 09:05  Rosa Caja 2"));
        }
        CashWindow seller(DB::Role::Seller);
        runTask(seller.screen->reload());
        QVERIFY(!seller.screen->findChild<QListWidget*>(QStringLiteral("cashDrawerOpenings"))->isVisible());
    }
};

QTEST_MAIN(TestCashScreen)
#include "test_cash_screen.moc"
