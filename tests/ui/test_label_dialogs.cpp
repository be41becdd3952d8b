/*
 * These tests cover the dialog that prints labels for one product and the one that prints them for
 * many. The print dialog is replaced by an answer queued in Printing, which sends the output to a
 * PDF in a temporary folder, and pdfinfo then counts its pages. A test therefore queues the
 * answer, clicks print and waits for printFinished, in that order. The bulk test also checks what
 * printing leaves in the database: a generated barcode and a queued change for the product that
 * had none.
 */
#include "data/app_database.h"
#include "platform/printing.h"
#include "services/labels/label_service.h"
#include "support/products_fixture.h"
#include "support/test_env.h"
#include "ui/labels/bulk_labels_dialog.h"
#include "ui/labels/label_dialog.h"
#include "ui/root/kalmora_app.h"
#include "ui/widgets/snack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

using namespace ProductsFixture;

namespace {

// KALMORA_GRAB_DIR=<folder> saves a picture of the widget for a look.
void grabTo(QWidget* widget, const QString& name)
{
    // Without the variable nothing is written, so ordinary runs leave no pictures behind.
    const QString dir = qEnvironmentVariable("KALMORA_GRAB_DIR");
    if (!dir.isEmpty() && widget)
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Reads the page count from the output of the external pdfinfo tool. If the tool cannot be started
// or prints no "Pages:" line, the capture is empty and the result is 0, so the caller's comparison
// fails.
int pdfPages(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    return re.match(out).captured(1).toInt();
}

} // namespace

// Qt Test runs the private slots as test functions, except initTestCase, which runs once at the
// start, and init, which runs before each test.
class TestLabelDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KalmoraApp::configure(); }
    // The answers live in Printing, outside any one test, so one left unused by a failed test
    // could otherwise be taken by the next.
    void init() { Printing::clearDialogAnswers(); }

    void singleLabelDialog()
    {
        QWidget window;
        window.resize(1000, 700);
        window.show();
        // The window is the parent and owns the dialog, which is why nothing here deletes it.
        auto* dialog = new LabelDialog(QStringLiteral("Queso fresco"), QStringLiteral("99000000000042"), &window);
        dialog->open();
        auto* size = dialog->findChild<QComboBox*>(QStringLiteral("sizeCombo"));
        auto* slider = dialog->findChild<QSlider*>(QStringLiteral("nameFontSlider"));
        auto* value = dialog->findChild<QLabel*>(QStringLiteral("nameFontValue"));
        auto* copiesLabel = dialog->findChild<QLabel*>(QStringLiteral("copiesLabel"));
        QCOMPARE(size->count(), 4);
        grabTo(dialog, QStringLiteral("label_dialog"));
        QCOMPARE(size->currentText(), QStringLiteral("Pequeña (40 x 25 mm)"));
        QCOMPARE(value->text(), QStringLiteral("9 pt"));
        QCOMPARE(copiesLabel->text(), QStringLiteral("Copias"));
        QCOMPARE(slider->minimum(), 6);
        QCOMPARE(slider->maximum(), 24);

        // Choosing a size resets the font to that size's default.
        size->setCurrentIndex(2);
        QCOMPARE(value->text(), QStringLiteral("14 pt"));
        // A size chosen by hand is set first, so that the next change of label size shows it being
        // replaced: 20 pt becomes 16 pt.
        slider->setValue(20);
        QCOMPARE(value->text(), QStringLiteral("20 pt"));
        size->setCurrentIndex(1);
        QCOMPARE(dialog->nameFontPt(), 16.0);
        size->setCurrentIndex(3);
        // With the last size the number no longer means copies but labels on the sheet, and the
        // caption has to say so.
        QCOMPARE(copiesLabel->text(), QStringLiteral("Cantidad de etiquetas en la hoja"));
        auto* showName = dialog->findChild<QCheckBox*>(QStringLiteral("showNameCheck"));
        // The font slider only makes sense while the name is printed, so it hides and returns with
        // the check box.
        showName->click();
        QVERIFY(!slider->isVisible());
        showName->click();
        QVERIFY(slider->isVisible());
        // Back to a size with one label per page, so that the page counts below equal the number
        // of copies.
        size->setCurrentIndex(0);

        // Copies: letters print 1, more than 200 print 200; the dialog stays.
        QTemporaryDir dir;
        auto* copies = dialog->findChild<QLineEdit*>(QStringLiteral("copiesEdit"));
        auto* print = dialog->findChild<QPushButton*>(QStringLiteral("printButton"));
        QSignalSpy done(dialog, &LabelDialog::printFinished);
        // Pairs of typed text and expected pages; the text also names the PDF, which keeps the two
        // outputs apart.
        const QList<std::pair<QString, int>> cases{{QStringLiteral("abc"), 1}, {QStringLiteral("250"), 200}};
        for (const auto& [text, pages] : cases) {
            const QString out = dir.filePath(text + QStringLiteral(".pdf"));
            // The answer must be in place before the click, since the click is what asks for it.
            Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(out));
            copies->setText(text);
            print->click();
            // The spy adds up over the loop, so the expected count is the position of the case
            // plus one: 1 after "abc", 2 after "250".
            QTRY_COMPARE(done.size(), cases.indexOf({text, pages}) + 1);
            QVERIFY(done.last().first().toBool());
            QCOMPARE(pdfPages(out), pages);
        }
        QVERIFY(dialog->isVisible());

        // A document that cannot be built shows the error; the dialog stays.
        auto* broken = new LabelDialog(QStringLiteral("Sin código"), QString(), &window);
        broken->open();
        QSignalSpy brokenDone(broken, &LabelDialog::printFinished);
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(dir.filePath(QStringLiteral("x.pdf"))));
        broken->findChild<QPushButton*>(QStringLiteral("printButton"))->click();
        QTRY_COMPARE(brokenDone.size(), 1);
        QVERIFY(!brokenDone.first().first().toBool());
        QCOMPARE(Snack::current(broken)->text(),
                 QStringLiteral("Error al imprimir: No hay datos para el código de barras."));
        QVERIFY(Snack::current(broken)->isError());
        QVERIFY(broken->isVisible());
        // The button must come back after a failure, or the user could not try again without
        // reopening the dialog.
        QVERIFY(broken->findChild<QPushButton*>(QStringLiteral("printButton"))->isEnabled());
    }

    void bulkDialog()
    {
        OpenDatabase db;
        seedCompany();
        const Category bakery = addCategory(QStringLiteral("Panaderia"));
        // This product has no barcode on purpose: it is the one that must receive a generated code
        // when its labels are printed.
        const Product bread = addProduct(QStringLiteral("Pan de molde"), {}, 6.9, 0, 0, true, bakery.id);
        // Stored with three decimals (another computer's price): listed as
        // the decimal it is, as its label prints it and the cart charges it.
        const Product cheese = addProduct(QStringLiteral("Queso"), QStringLiteral("99000000000042"), 11.995);
        const Product cola = addProduct(QStringLiteral("Cola"), QStringLiteral("7750243000123"), 3.5);
        // The last argument is false for this product, and none of the lists below contains it.
        addProduct(QStringLiteral("Retirado"), {}, 1, 0, 0, false);
        ProductRepo repo(testDatabase(), QStringLiteral("c1"), QStringLiteral("b1"));

        QWidget window;
        window.resize(1000, 700);
        window.show();
        auto* dialog = new BulkLabelsDialog({bakery}, repo, QStringLiteral("S/"), &window);
        // Connected before open(), so the first load counts as 1 and the two category changes as 2
        // and 3.
        QSignalSpy loaded(dialog, &BulkLabelsDialog::loaded);
        dialog->open();
        QTRY_VERIFY(!dialog->loading());
        QCOMPARE(dialog->width(), 680);
        QCOMPARE(dialog->height(), 520);

        // It opens on every product; the factory-coded one is hidden while
        // the filter is on.
        const auto names = [dialog]() {
            QStringList n;
            for (const Product& p : dialog->listed())
                n << p.name;
            return n;
        };
        auto* only = dialog->findChild<QCheckBox*>(QStringLiteral("onlyInternalCheck"));
        QVERIFY(!only->isChecked());
        QCOMPARE(names(), (QStringList{"Cola", "Pan de molde", "Queso"}));
        only->click();
        // Cola drops out for its factory code, while bread stays although it has no code at all.
        QCOMPARE(names(), (QStringList{"Pan de molde", "Queso"}));
        auto* model = dialog->model();
        QCOMPARE(model->index(0).data(BulkLabelModel::SubtitleRole).toString(),
                 QStringLiteral("S/ 6.90  ·  sin código (se genera uno)"));
        // The price 11.995 is shown rounded to 12.00.
        QCOMPARE(model->index(1).data(BulkLabelModel::SubtitleRole).toString(), QStringLiteral("S/ 12.00  ·  99000000000042"));
        only->click();
        QCOMPARE(names(), (QStringList{"Cola", "Pan de molde", "Queso"}));

        auto* all = dialog->findChild<QCheckBox*>(QStringLiteral("selectAllCheck"));
        auto* print = dialog->findChild<QPushButton*>(QStringLiteral("printButton"));
        QCOMPARE(all->text(), QStringLiteral("Seleccionar todos (3)"));
        QVERIFY(!all->isChecked());
        QCOMPARE(print->text(), QStringLiteral("Imprimir (0)"));
        QVERIFY(!print->isEnabled());

        // One row ticked by a click; then all.
        auto* list = dialog->findChild<QListView*>(QStringLiteral("bulkList"));
        // visualRect() answers in viewport coordinates, so the click has to go to the viewport and
        // not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(0)).center());
        QCOMPARE(print->text(), QStringLiteral("Imprimir (1)"));
        QVERIFY(print->isEnabled());
        // One row is already ticked, and the click must complete the selection to 3 instead of
        // clearing it.
        all->click();
        QVERIFY(all->isChecked());
        QCOMPARE(print->text(), QStringLiteral("Imprimir (3)"));
        grabTo(dialog, QStringLiteral("bulk_dialog"));

        // The selection survives a reload by category.
        auto* category = dialog->findChild<QComboBox*>(QStringLiteral("categoryCombo"));
        QCOMPARE(category->itemText(0), QStringLiteral("Todas las categorías"));
        // Entry 0 stands for all categories, so the bakery passed to the constructor is entry 1.
        category->setCurrentIndex(1);
        QTRY_COMPARE(loaded.size(), 2);
        QCOMPARE(names(), QStringList{QStringLiteral("Pan de molde")});
        QCOMPARE(all->text(), QStringLiteral("Seleccionar todos (1)"));
        // The box judges only the rows listed now: bread was ticked before, so one of one is
        // selected.
        QVERIFY(all->isChecked());
        category->setCurrentIndex(0);
        QTRY_COMPARE(loaded.size(), 3);
        // Cola and cheese were out of the list during the bakery load, yet they still count as
        // selected.
        QCOMPARE(print->text(), QStringLiteral("Imprimir (3)"));

        // 3 products x 5 copies at 8 per sheet: 15 labels on 2 sheets; the
        // product without code gets one, saved, queued and shown.
        dialog->findChild<QComboBox*>(QStringLiteral("perSheetCombo"))->setCurrentIndex(3);
        dialog->findChild<QLineEdit*>(QStringLiteral("copiesEdit"))->setText(QStringLiteral("5"));
        QTemporaryDir dir;
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(dir.filePath(QStringLiteral("a.pdf"))));
        QSignalSpy printed(dialog, &BulkLabelsDialog::printFinished);
        print->click();
        QTRY_COMPARE(printed.size(), 1);
        QCOMPARE(Snack::current(dialog)->text(), QStringLiteral("15 etiquetas enviadas (2 hojas)"));
        QCOMPARE(pdfPages(dir.filePath(QStringLiteral("a.pdf"))), 2);
        // Read again from the database, because the local copy of the product still has the empty
        // barcode it was created with.
        const QString code = storedProduct(bread.id)->barcode;
        QVERIFY(LabelService::_isInternal(code));
        QCOMPARE(queued(QStringLiteral("products"), bread.id), 1);
        // Cola already had a code, so printing must not queue a change for it.
        QCOMPARE(queued(QStringLiteral("products"), cola.id), 0);
        QCOMPARE(storedProduct(cheese.id)->barcode, cheese.barcode);
        // The row is looked up by name, which works because the model keeps the same order as the
        // list. The subtitle must show the new code without a reload.
        QCOMPARE(model->index(names().indexOf(QStringLiteral("Pan de molde"))).data(BulkLabelModel::SubtitleRole).toString(),
                 QStringLiteral("S/ 6.90  ·  ") + code);
        QVERIFY(print->isEnabled());

        // "Copias" 500 prints 50 of each; 0 prints 1.
        dialog->findChild<QLineEdit*>(QStringLiteral("copiesEdit"))->setText(QStringLiteral("500"));
        // 3 products x 50 copies are 150 labels, and 150 / 8 rounded up gives 19 sheets. The limit
        // is 50 per product here, against 200 in the single label dialog.
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(dir.filePath(QStringLiteral("b.pdf"))));
        print->click();
        QTRY_COMPARE(printed.size(), 2);
        QCOMPARE(Snack::current(dialog)->text(), QStringLiteral("150 etiquetas enviadas (19 hojas)"));
        dialog->findChild<QLineEdit*>(QStringLiteral("copiesEdit"))->setText(QStringLiteral("0"));
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(dir.filePath(QStringLiteral("c.pdf"))));
        print->click();
        QTRY_COMPARE(printed.size(), 3);
        QCOMPARE(Snack::current(dialog)->text(), QStringLiteral("3 etiquetas enviadas (1 hojas)"));
    }
};

QTEST_MAIN(TestLabelDialogs)
#include "test_label_dialogs.moc"
