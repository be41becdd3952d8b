// Checkout with the payment split between methods and on credit: the dialog
// driven through its controls, the sale the completion stores, and the
// printed receipt, which agree to the cent.

#include "data/credit_repo.h"
#include "data/customer_repo.h"
#include "data/sale_repo.h"
#include "pos_test_fixture.h"
#include "services/receipt/receipt_service.h"
#include "state/sale_completion.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/sales/sales_rules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// How the history shows the sale's payment.
QString historyLabel(const QString& saleId)
{
    // A sale missing from the history gives an empty label. The comparisons in the tests then fail
    // instead of passing by accident.
    for (const Sale& s : runTask(SaleRepo(testDatabase(), SeededDatabase::companyId).history()))
        if (s.id == saleId)
            return SalesRules::paymentLabel(s);
    return {};
}

// Turns a receipt into text by running the external pdftotext program, which must be on the PATH.
// If it can't start, the result is an empty string and the pattern checks on it fail. The
// temporary directory and the PDF in it are removed when the function returns.
QString pdfText(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    // Closing flushes the buffered bytes, so the other process reads the complete PDF.
    f.close();
    QProcess p;
    // With "-layout" the columns keep their spacing, which is why the tests match label and amount
    // with \s+ between them. The final "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Members are destroyed in reverse order, so host goes before session, whose auth and cart the
// dialog was given by reference. Keep session declared first.
struct Split {
    PosSession session{SeededDatabase::Role::Admin};
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    CheckoutDialog* dialog = nullptr;

    explicit Split(double price, bool withCustomer = false)
    {
        // The product is stored first, and the cart line built by hand below reuses its id, so the
        // sale refers to a product the database really has.
        const QString id = session.db.addProduct({QStringLiteral("Balde"), QStringLiteral("7750008000010"), price, 10});
        Product p;
        p.id = id;
        p.companyId = SeededDatabase::companyId;
        p.name = QStringLiteral("Balde");
        p.salePrice = price;
        p.stock = 10;
        session.cart->add(p);
        if (withCustomer) {
            // The cart gets the customer as the repository returns it. If no row has the seeded
            // id, the cart simply stays without a customer.
            for (const Customer& c : runTask(CustomerRepo(testDatabase(), SeededDatabase::companyId).search()))
                if (c.id == session.db.dniCustomerId)
                    session.cart->setCustomer(c, false);
        }
        host->resize(1000, 760);
        host->show();
        // The price serves as the dialog's total as well. That fits because the cart was given
        // this one product, once.
        dialog = new CheckoutDialog(*session.auth, *session.cart, session.facturacion, price, host.get());
        dialog->open();
    }
    template <typename T>
    T* child(const char* name) const
    {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }
    // Both lists are looked up again on every call, so they show the rows that exist after the
    // split toggle was clicked. The same index in amounts() and methods() stands for the same
    // payment row.
    QList<QLineEdit*> amounts() const { return dialog->findChildren<QLineEdit*>(QStringLiteral("splitAmount")); }
    QList<QComboBox*> methods() const { return dialog->findChildren<QComboBox*>(QStringLiteral("splitMethod")); }
    bool canConfirm() const { return child<QPushButton>("checkoutConfirm")->isEnabled(); }

    // Hands the dialog's current state straight to SaleCompletion, without clicking the confirm
    // button. The optional is read unconditionally, so the tests check canConfirm() before they
    // call this.
    Sale record()
    {
        SaleCompletion completion(*session.auth, *session.cart, *session.sync, session.facturacion);
        const std::optional<RecordedSale> recorded = runTask(completion.record(dialog->state()));
        return recorded->sale;
    }
};

} // namespace

class TestCheckoutSplit : public QObject {
    Q_OBJECT
private slots:
    // S/ 120 paid S/ 50 cash + S/ 70 Yape: the remaining amount follows the
    // typing, the sale stores both payments and the receipt lists them.
    void cashAndYape()
    {
        Split t(120);
        t.child<QPushButton>("checkoutSplitToggle")->click();
        QCOMPARE(t.amounts().size(), 2);
        // isVisibleTo() asks about visibility relative to the dialog, so the answer depends on the
        // field being hidden by the split and not on the state of the window.
        QVERIFY(!t.child<QLineEdit>("checkoutReceived")->isVisibleTo(t.dialog));
        QCOMPARE(t.methods().at(0)->currentText(), QStringLiteral("Efectivo"));
        QCOMPARE(t.methods().at(1)->currentText(), QStringLiteral("Yape"));
        auto* remaining = t.child<QLabel>("checkoutRemaining");
        QCOMPARE(remaining->text(), QStringLiteral("Falta S/ 120.00"));
        // 120 less 50 leaves 70, so the sale can't be confirmed yet. It becomes confirmable once
        // the second row brings the remainder to zero.
        t.amounts().at(0)->setText("50");
        QCOMPARE(remaining->text(), QStringLiteral("Falta S/ 70.00"));
        QVERIFY(!t.canConfirm());
        t.amounts().at(1)->setText("70");
        QCOMPARE(remaining->text(), QStringLiteral("Pagos completos"));
        QVERIFY(t.canConfirm());

        const Sale sale = t.record();
        // The sale has one paymentMethod field although two payments are stored. It holds the
        // method with the larger amount, here 70 by Yape against 50 in cash.
        QCOMPARE(sale.paymentMethod, QStringLiteral("Yape"));
        QCOMPARE(t.session.db.scalar("SELECT COUNT(*) FROM sale_payments WHERE sale_id = ?", {sale.id}).toInt(), 2);
        QCOMPARE(t.session.db.scalar("SELECT amount FROM sale_payments WHERE sale_id = ? AND method = 'Efectivo'",
                                     {sale.id})
                     .toDouble(),
                 50.0);
        const QString text = pdfText(runTask(ReceiptService::buildTicket(testDatabase(), *t.session.auth->company(), sale,
                                                                         std::nullopt, ReceiptPaper::roll80, 0)));
        QVERIFY2(text.contains(QRegularExpression("Pago \\(Efectivo\\):\\s+S/ 50\\.00")), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression("Pago \\(Yape\\):\\s+S/ 70\\.00")), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression("TOTAL:\\s+S/ 120\\.00")), qPrintable(text));
        QCOMPARE(historyLabel(sale.id), QStringLiteral("Efectivo + Yape"));
    }

    // More than the total: change only out of the cash.
    void changeOnlyFromCash()
    {
        Split t(120);
        t.child<QPushButton>("checkoutSplitToggle")->click();
        // Card 100 plus Yape 30 is 130, which is 10 over the total with no cash to return it from,
        // so confirming is refused. Changing only the second method to cash makes the same amounts
        // valid.
        t.methods().at(0)->setCurrentText("Tarjeta");
        t.amounts().at(0)->setText("100");
        t.amounts().at(1)->setText("30");
        QVERIFY(!t.canConfirm());
        QVERIFY(t.child<QLabel>("checkoutRemaining")->text().startsWith("Solo el efectivo da vuelto"));
        t.methods().at(1)->setCurrentText("Efectivo");
        QCOMPARE(t.child<QLabel>("checkoutRemaining")->text(), QStringLiteral("Vuelto S/ 10.00 (del efectivo)"));
        QVERIFY(t.canConfirm());
        const Sale sale = t.record();
        // Comparing as Cents avoids a mismatch from floating-point rounding.
        QCOMPARE(Cents::fromDouble(sale.changeGiven), Cents::fromDouble(10));
        QCOMPARE(sale.paymentMethod, QStringLiteral("Tarjeta"));
        const QString text = pdfText(runTask(ReceiptService::buildTicket(testDatabase(), *t.session.auth->company(), sale,
                                                                         std::nullopt, ReceiptPaper::roll80, 0)));
        // The receipt lists the 30 in cash that was handed over, not the 20 that was kept, and
        // shows the 10 of change on its own line.
        QVERIFY2(text.contains(QRegularExpression("Pago \\(Efectivo\\):\\s+S/ 30\\.00")), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression("Vuelto:\\s+S/ 10\\.00")), qPrintable(text));
    }

    // "Crédito (fiado)" needs the cart's stored customer; with one, the
    // total goes on their account.
    void creditNeedsTheCartCustomer()
    {
        {
            // The inner block ends the first Split, with its session, before the second one is
            // built.
            Split t(35.50);
            t.child<QComboBox>("checkoutPayment")->setCurrentText(PaymentSplit::creditMethod);
            QVERIFY(!t.canConfirm());
            QCOMPARE(t.child<QLabel>("checkoutChange")->text(), QStringLiteral("Elija un cliente registrado en la venta"));
        }
        Split t(35.50, true);
        t.child<QComboBox>("checkoutPayment")->setCurrentText(PaymentSplit::creditMethod);
        QVERIFY(t.canConfirm());
        QVERIFY(!t.child<QLineEdit>("checkoutReceived")->isVisibleTo(t.dialog));
        const Sale sale = t.record();
        QCOMPARE(runTask(CreditRepo(testDatabase(), SeededDatabase::companyId).balance(t.session.db.dniCustomerId)),
                 Cents::fromDouble(35.50));
        // A sale on credit still stores "Efectivo" here, so this field alone doesn't tell credit
        // from cash. The history label below does show the credit method.
        QCOMPARE(sale.paymentMethod, QStringLiteral("Efectivo"));
        const QString text = pdfText(runTask(ReceiptService::buildTicket(testDatabase(), *t.session.auth->company(), sale,
                                                                         std::nullopt, ReceiptPaper::roll80, 0)));
        QVERIFY2(text.contains(QRegularExpression("Crédito \\(fiado\\):\\s+S/ 35\\.50")), qPrintable(text));
        QCOMPARE(historyLabel(sale.id), PaymentSplit::creditMethod);
    }
};

// Supplies main() with an application object and runs the private slots. The .moc include after it
// is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestCheckoutSplit)
#include "test_checkout_split.moc"
