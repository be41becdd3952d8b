/*
 * Puts a scan field, a button, a line edit, a spin box and a list in one window, sends key events
 * to them and checks which keys a ScanKeyRouter moves into the field. Each test makes its own
 * Screen, so text, focus and router start fresh. A key sent to the button can end in the field,
 * which then holds the text and the focus; other keys must stay with the widget they were sent to.
 * The remaining cases change what surrounds the router: a modal dialog, a second window, a hidden
 * screen, a destroyed router.
 */
#include "ui/pos/scan_key_router.h"
#include "ui/widgets/barcode_search_field.h"

#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

// A screen with the scan field, a button (where the focus rests after a
// click), another input and a list with keys of its own, in a window of its
// own with the router installed.
struct Screen {
    // Stands first so that it is destroyed last: members go in reverse order, so the router is
    // gone before the screen and field it was given. The raw pointers below belong to this window
    // through Qt's parent chain and must not be deleted by hand.
    QWidget window;
    QWidget* screen;
    BarcodeSearchField* field;
    QPushButton* button;
    QLineEdit* other;
    QSpinBox* spin;
    QListView* list;
    std::unique_ptr<ScanKeyRouter> router;

    Screen()
    {
        auto* outer = new QVBoxLayout(&window);
        screen = new QWidget(&window);
        outer->addWidget(screen);
        auto* layout = new QVBoxLayout(screen);
        field = new BarcodeSearchField(QStringLiteral("Escanear"), false, screen);
        button = new QPushButton(QStringLiteral("Vaciar"), screen);
        other = new QLineEdit(screen);
        spin = new QSpinBox(screen);
        list = new QListView(screen);
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(button), static_cast<QWidget*>(other),
                           static_cast<QWidget*>(spin), static_cast<QWidget*>(list)})
            layout->addWidget(w);
        router = std::make_unique<ScanKeyRouter>(screen, field);
        // The "+" row of the data test depends on this exemption.
        router->leaveAlone(list);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

class TestScanKeyRouter : public QObject {
    Q_OBJECT

private slots:
    void aBurstOnAButtonLandsInTheFieldAndEnterSubmitsIt()
    {
        Screen s;
        // The spy keeps its own copy of the submitted text, so the code can still be checked after
        // the slot below has emptied the field.
        QSignalSpy submitted(s.field, &BarcodeSearchField::submitted);
        // The screen takes the code, as the POS does.
        QObject::connect(s.field, &BarcodeSearchField::submitted, s.field, [&s]() { s.field->setText(QString()); });
        s.button->setFocus();
        // QTest delivers each key to the widget named here, whatever has the focus. The later
        // digits therefore still arrive at the button after the focus has moved, and they must
        // reach the field in order as well.
        QTest::keyClicks(s.button, QStringLiteral("7750001000011"));
        QCOMPARE(s.field->text(), QStringLiteral("7750001000011"));
        QCOMPARE(s.window.focusWidget(), s.field->lineEdit());
        // The Enter that ends the scan reaches the field too, wherever sent.
        QTest::keyClick(s.button, Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(submitted.first().first().toString(), QStringLiteral("7750001000011"));
    }

    void keysThatAreNoScanStayWhereTheyAre_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Enter counts as part of a scan only when the field holds text, as in the test above;
        // with nothing scanned it stays with the button.
        QTest::newRow("Enter with an empty field") << "button" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("space") << "button" << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+A") << "button" << int(Qt::Key_A) << int(Qt::ControlModifier);
        QTest::newRow("Alt+7") << "button" << int(Qt::Key_7) << int(Qt::AltModifier);
        QTest::newRow("a function key") << "button" << int(Qt::Key_F5) << int(Qt::NoModifier);
        QTest::newRow("typing in another field") << "other" << int(Qt::Key_7) << int(Qt::NoModifier);
        QTest::newRow("typing in a spin box") << "spin" << int(Qt::Key_7) << int(Qt::NoModifier);
        QTest::newRow("a list with its own keys") << "list" << int(Qt::Key_Plus) << int(Qt::NoModifier);
    }
    void keysThatAreNoScanStayWhereTheyAre()
    {
        QFETCH(QString, target);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Screen s;
        QWidget* to = target == QLatin1String("other") ? static_cast<QWidget*>(s.other)
                      : target == QLatin1String("spin") ? static_cast<QWidget*>(s.spin)
                      : target == QLatin1String("list") ? static_cast<QWidget*>(s.list)
                                                         : static_cast<QWidget*>(s.button);
        to->setFocus();
        QSignalSpy submitted(s.field, &BarcodeSearchField::submitted);
        QTest::keyClick(to, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(s.field->text().isEmpty());
        QCOMPARE(submitted.count(), 0);
        QCOMPARE(s.window.focusWidget(), to);
        if (target == QLatin1String("other"))
            QCOMPARE(s.other->text(), QStringLiteral("7"));
    }

    void nothingIsRoutedWhileTheScreenCannotTakeIt()
    {
        Screen s;
        // A modal dialog is open.
        {
            // The inner block destroys the dialog at its end, so no modal widget is left to
            // influence the steps that follow.
            QDialog dialog(&s.window);
            dialog.setModal(true);
            dialog.show();
            QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
            QTest::keyClicks(s.button, QStringLiteral("77"));
            QVERIFY(s.field->text().isEmpty());
        }
        // A key of another window.
        QWidget elsewhere;
        auto* button = new QPushButton(QStringLiteral("Otro"), &elsewhere);
        elsewhere.show();
        QTest::keyClicks(button, QStringLiteral("77"));
        QVERIFY(s.field->text().isEmpty());
        // The screen is hidden (another section is on view).
        s.screen->hide();
        QTest::keyClicks(s.button, QStringLiteral("77"));
        QVERIFY(s.field->text().isEmpty());
        s.screen->show();
        QTest::keyClicks(s.button, QStringLiteral("77"));
        // Exactly "77" also shows that the three earlier bursts were dropped and not kept for
        // later: a delayed delivery would have made the text longer.
        QCOMPARE(s.field->text(), QStringLiteral("77"));
    }

    void aRouterGoneRoutesNothing()
    {
        Screen s;
        s.router.reset();
        s.button->setFocus();
        QTest::keyClicks(s.button, QStringLiteral("77"));
        QVERIFY(s.field->text().isEmpty());
        QCOMPARE(s.window.focusWidget(), s.button);
    }
};

QTEST_MAIN(TestScanKeyRouter)
#include "test_scan_key_router.moc"
