/*
 * Exercises the app's shared widgets and layout helpers through Qt Test, with real top-level
 * windows, synthetic input and pixels read back from rendered images. Qt Test calls the private
 * slots one by one, and a slot ending in _data fills the table for the slot of the same name. Each
 * test builds its own window, so what they share is the application set up once at the start.
 * Focus, layout and deletion may settle only when events run, so such results are polled with the
 * QTRY macros. Dialog tests start a task, act on the dialog while it is open, and only then
 * collect the answer with runTask.
 */
#include "core/dates.h"
#include "core/money.h"
#include "core/quantities.h"
#include "support/test_env.h"
#include "ui/root/kalmora_app.h"
#include "ui/theme/theme.h"
#include "ui/widgets/barcode_search_field.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/screen_header.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/stat_card.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// The caller owns the window, and widgets parented to it die with it. It is shown but not waited
// for: a test that needs focus or a painted window must wait for that itself.
std::unique_ptr<QWidget> window(int width, int height = 600)
{
    auto w = std::make_unique<QWidget>();
    w->resize(width, height);
    w->show();
    return w;
}

// Polls, since the dialog may appear only after events have run. The search starts from the
// top-level window, so any widget inside it will do as parent. Returns null after a timeout, so
// callers check the result before using it.
QDialog* openConfirm(QWidget* parent)
{
    QDialog* found = nullptr;
    // QTRY_VERIFY leaves by a plain return when it fails, which does not compile in a function
    // that returns a pointer. The lambda gives it a void function to return from.
    [&] { QTRY_VERIFY((found = parent->window()->findChild<QDialog*>(QStringLiteral("confirmDialog")))); }();
    return found;
}

} // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, after QTEST_MAIN has made the application. The tests set no
    // theme or locale of their own.
    void initTestCase() { KalmoraApp::configure(); }

    // A themed drop-down list, focused or not, ends in its small grey arrow
    // on the field's white: no dark frame runs along the field's end.
    void dropDownShowsItsArrowWithoutAFrame()
    {
        QWidget page;
        page.setObjectName(QStringLiteral("page"));
        auto* layout = new QVBoxLayout(&page);
        auto* plain = new QComboBox;
        plain->addItems({QStringLiteral("Sin categoría"), QStringLiteral("Bebidas")});
        auto* focused = new QComboBox;
        focused->addItems({QStringLiteral("Efectivo"), QStringLiteral("Yape")});
        layout->addWidget(plain);
        layout->addWidget(focused);
        page.resize(300, 140);
        page.show();
        focused->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (QComboBox* box : {plain, focused}) {
            // The widget is painted by itself, so pixel coordinates start at the field's own
            // corner, not the page's.
            const QImage shot = box->grab().toImage();
            // The grey pixels at the field's end (the light border and the
            // indigo focus ring are left out): they must form the arrow only.
            QRect grey;
            int count = 0;
            for (int y = 0; y < shot.height(); ++y) {
                // Only the last 40 columns are scanned, which keeps the item's text at the start
                // of the field out of the count.
                for (int x = shot.width() - 40; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // Distance between the strongest and weakest channel: 0 for a pure grey, small
                    // for a tinted one. A colour like (100, 100, 110) gives 10 and counts as grey,
                    // while (60, 80, 180) gives 120 and does not.
                    const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
                    if (qGray(c.rgb()) < 200 && spread < 40) {
                        // Uniting with a null rectangle yields the other one, so the first hit
                        // sets the box and later hits stretch it to the bounding box of the grey
                        // pixels.
                        grey |= QRect(x, y, 1, 1);
                        ++count;
                    }
                }
            }
            // The lower bound comes first because an empty box would pass the size check below
            // without any arrow being drawn.
            QVERIFY2(count >= 20, qPrintable(QString::number(count)));
            // A dark line along the field's end would stretch the box well past these limits, even
            // if the arrow itself were right.
            QVERIFY2(grey.width() <= 14 && grey.height() <= 10,
                     qPrintable(QStringLiteral("%1x%2").arg(grey.width()).arg(grey.height())));
        }
    }

    // Scrolling a form with the wheel scrolls it: a combo or spin box that
    // passes under the pointer keeps its value unless the user is in it.
    void wheelOverAFieldScrollsThePageUnlessTheFieldHasTheFocus()
    {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* form = new QWidget;
        auto* layout = new QVBoxLayout(form);
        auto* typing = new QLineEdit;
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("Red (IP)"), QStringLiteral("Cola CUPS"), QStringLiteral("Archivo de dispositivo")});
        auto* spin = new QSpinBox;
        spin->setRange(1, 9);
        spin->setValue(5);
        layout->addWidget(typing);
        layout->addWidget(combo);
        layout->addWidget(spin);
        // Makes the form far taller than the 300 pixel area, so the scroll bar has room to move on
        // each wheel step.
        layout->addSpacing(2000);
        area.setWidget(form);
        area.resize(400, 300);
        area.show();
        // Keyboard focus needs an active window; exposure alone would not be enough for the
        // hasFocus checks.
        QVERIFY(QTest::qWaitForWindowActive(&area));
        // Parks the focus in a third field, so that neither the combo nor the spin box has it
        // during the first half.
        typing->setFocus();
        QTRY_VERIFY(typing->hasFocus());

        QScrollBar* bar = area.verticalScrollBar();
        auto wheelOver = [](QWidget* field) {
            // The event carries both local and global positions. An angle delta of -120 is one
            // notch of an ordinary wheel, turned so that the page scrolls down. An event the field
            // ignores is passed on to its parents, which is how it reaches the scroll area.
            const QPointF at = QRectF(field->rect()).center();
            QWheelEvent down(at, field->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(field, &down);
        };
        // The element type is spelled out because the two pointers have different types and a bare
        // braced list could not be deduced.
        for (QWidget* field : std::initializer_list<QWidget*>{combo, spin}) {
            // Read afresh for each field, as the previous round has already moved the bar.
            const int before = bar->value();
            wheelOver(field);
            QVERIFY2(bar->value() > before, field->metaObject()->className());
            QVERIFY(!field->hasFocus());
            // With Qt::WheelFocus the wheel itself would hand the field the focus, and the field
            // would then start changing its value.
            QVERIFY(field->focusPolicy() != Qt::WheelFocus);
        }
        // The first item added to an empty combo becomes current, so 0 is the untouched state, as
        // 5 is for the spin box.
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(spin->value(), 5);

        // In the field the wheel changes it, and the page stays.
        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        // The position left by the two scrolls above is the new baseline; it must survive both
        // wheel steps that follow.
        const int at = bar->value();
        wheelOver(combo);
        // One notch down moves to the next item, 0 to 1, and below it lowers the spin box from 5
        // to 4.
        QCOMPARE(combo->currentIndex(), 1);
        spin->setFocus();
        QTRY_VERIFY(spin->hasFocus());
        wheelOver(spin);
        QCOMPARE(spin->value(), 4);
        QCOMPARE(bar->value(), at);
    }

    // A themed spin box shows an up arrow over a down arrow at its end, and
    // clicking them steps the value.
    void spinBoxShowsArrowsThatStepIt()
    {
        QWidget page;
        page.setObjectName(QStringLiteral("page"));
        auto* layout = new QVBoxLayout(&page);
        auto* spin = new QSpinBox;
        // One step either way from 5 reaches a limit, so both buttons start enabled and the clicks
        // below can cover the whole range.
        spin->setRange(4, 6);
        spin->setValue(5);
        layout->addWidget(spin);
        page.resize(260, 80);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // The option is filled by hand because the spin box's own initStyleOption is protected.
        // The style needs it to work out where the buttons lie.
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        option.frame = true;
        // These rectangles are in the spin box's coordinates, so they serve both to read pixels
        // from its image and to aim the clicks.
        const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
        const QRect down = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, spin);
        QVERIFY2(up.width() >= 16 && down.width() >= 16, qPrintable(QStringLiteral("%1 %2").arg(up.width()).arg(down.width())));
        // QRect::bottom() is the last row inside the rectangle, so the two buttons may share at
        // most one row.
        QVERIFY(up.bottom() <= down.top());

        const QImage shot = spin->grab().toImage();
        // The grey pixels of each button (the focus ring left out): an arrow
        // of about 10 by 6, the up one wider at its bottom, the down one at
        // its top.
        auto arrow = [&](const QRect& button) {
            QRect dark;
            int count = 0;
            // Indexed by the row in the whole image, not in the button, so the top and bottom of
            // the dark box can be used as indexes directly.
            QList<int> perRow(shot.height(), 0);
            // The bounds are inclusive because right() and bottom() are still inside the
            // rectangle.
            for (int y = button.top(); y <= button.bottom(); ++y)
                for (int x = button.left() + 2; x <= button.right(); ++x)
                    if (const QColor c = shot.pixelColor(x, y);
                        qGray(c.rgb()) < 200 &&
                        std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) < 40) {
                        dark |= QRect(x, y, 1, 1);
                        ++count;
                        ++perRow[y];
                    }
            return std::tuple{dark, count, perRow};
        };
        const auto [upDark, upCount, upRows] = arrow(up);
        const auto [downDark, downCount, downRows] = arrow(down);
        // Must stay ahead of the row comparisons: with no dark pixels the box is null, its
        // bottom() is -1, and at(-1) would be out of range.
        QVERIFY2(upCount >= 8 && downCount >= 8, qPrintable(QStringLiteral("%1 %2").arg(upCount).arg(downCount)));
        QVERIFY2(upDark.width() <= 14 && upDark.height() <= 10, qPrintable(QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8").arg(upDark.x()).arg(upDark.y()).arg(upDark.width()).arg(upDark.height()).arg(up.x()).arg(up.y()).arg(up.width()).arg(up.height())));
        // Comparing the first and last dark rows tells the direction: an up arrow starts narrow
        // and ends wide, a down arrow the reverse.
        QVERIFY(upRows.at(upDark.top()) < upRows.at(upDark.bottom()));
        QVERIFY(downRows.at(downDark.top()) > downRows.at(downDark.bottom()));

        QTest::mouseClick(spin, Qt::LeftButton, {}, up.center());
        QCOMPARE(spin->value(), 6);
        // From 6, two steps down pass 5 and end at 4, the lower limit.
        QTest::mouseClick(spin, Qt::LeftButton, {}, down.center());
        QTest::mouseClick(spin, Qt::LeftButton, {}, down.center());
        QCOMPARE(spin->value(), 4);
    }

    void widthRules()
    {
        // The limit is exclusive: 700 is already wide, 699 is still mobile.
        QVERIFY(!isMobileWidth(700));
        QVERIFY(isMobileWidth(699));
        // In a width of 400 the dialog gets 48 less, 352, since the wanted 420 does not fit. At
        // 1280 there is room, so the wanted width stands.
        QCOMPARE(dialogWidth(400, 420), 352);
        QCOMPARE(dialogWidth(1280, 420), 420);

        auto w = window(699);
        // The label is in no layout and keeps its size while the window is resized, so a changing
        // answer shows that the window's width is what counts.
        auto* child = new QLabel(w.get());
        QVERIFY(isMobileWidth(child));
        w->resize(700, 600);
        QVERIFY(!isMobileWidth(child));
        w->resize(400, 600);
        QCOMPARE(dialogWidth(child, 420), 352);
    }

    // A dialog never leaves the screen's available area: at most its size
    // less the margins, centred on its window, pushed back inside.
    void dialogsFitTheAvailableArea_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QRect>("placed");
        const QRect laptop(0, 0, 1024, 560); // 1024 x 600 less a taskbar
        // Centred on the laptop rectangle: (1024 - 400) / 2 = 312 and (560 - 300) / 2 = 130.
        QTest::newRow("small, centred on its window") << QSize(400, 300) << QSize(0, 0) << laptop
                                                      << QRect(312, 130, 400, 300);
        // The height is cut from 640 to 512, which is 560 less 48. Centring would put the top at
        // 24, so it is pushed down to 40 and the dialog ends at 552, 8 above the bottom.
        QTest::newRow("too tall: the room less the title bar") << QSize(440, 640) << QSize(0, 0) << laptop
                                                               << QRect(292, 40, 440, 512);
        // The width is cut to 1024 - 16 = 1008, leaving 8 on each side.
        QTest::newRow("too wide and tall") << QSize(1400, 900) << QSize(0, 0) << laptop << QRect(8, 40, 1008, 512);
        // The window's centre is at 700 + 162 = 862, so a centred dialog would run from 662 to
        // 1062. It is pushed left to end at 1016, 8 short of the edge: 1016 - 400 = 616.
        QTest::newRow("window near the right edge") << QSize(400, 300) << QSize(0, 0) << QRect(700, 0, 324, 560)
                                                    << QRect(616, 130, 400, 300);
        // The minimum of 540 exceeds the usual 512, so the margins are given up, but the top 32
        // stay free: the height stops at 560 - 32 = 528.
        QTest::newRow("a minimum larger than the room still counts")
            << QSize(300, 900) << QSize(300, 540) << laptop << QRect(362, 32, 300, 528);
    }
    void dialogsFitTheAvailableArea()
    {
        QFETCH(QSize, wanted);
        QFETCH(QSize, minimum);
        QFETCH(QRect, over);
        QFETCH(QRect, placed);
        // The available area is passed in as a fixed rectangle, so the result does not depend on
        // the screen of the machine running the test.
        QCOMPARE(fittedGeometry(wanted, minimum, over, QRect(0, 0, 1024, 560)), placed);
    }

    void openDialogKeepsATallDialogOnTheScreen()
    {
        auto w = window(800);
        auto* dialog = new QDialog(w.get());
        auto* column = new QVBoxLayout(dialog);
        auto* body = new QLabel(QStringLiteral("Vista previa"), dialog);
        // A small minimum lets the layout shrink the body; the dialog's 2000 is only a wish that
        // openDialog can cut down.
        body->setMinimumHeight(100);
        column->addWidget(body, 1);
        auto* close = new QPushButton(QStringLiteral("Cerrar"), dialog);
        column->addWidget(close);
        dialog->resize(400, 2000);
        // The dialog opens without runTask being called; the task is kept so that its result can
        // be read at the end.
        auto task = openDialog(dialog);
        QTRY_VERIFY(dialog->isVisible());
        const QRect area = availableArea(dialog);
        QVERIFY2(area.contains(dialog->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(dialog->y())
                                                                   .arg(dialog->x())
                                                                   .arg(dialog->width())
                                                                   .arg(dialog->height())));
        // The button is last in the column, so it would be the first thing lost if the dialog were
        // cut off by the screen instead of being laid out smaller.
        QVERIFY(area.contains(QRect(close->mapToGlobal(QPoint(0, 0)), close->size())));
        dialog->reject();
        QCOMPARE(runTask(std::move(task)), int(QDialog::Rejected));
        // Opening the dialog leaves its ownership here. It is deleted after the task has finished
        // and before the parent window goes.
        delete dialog;
    }

    void barcodeFieldSubmitsChangesAndClears()
    {
        auto w = window(800);
        auto* layout = new QVBoxLayout(w.get());
        auto* other = new QLineEdit(w.get());
        // The second argument turns autofocus off, so the focus moves below come from the test or
        // from the clear button.
        auto* field = new BarcodeSearchField(QStringLiteral("Escanear código o buscar producto..."), false, w.get());
        layout->addWidget(other);
        layout->addWidget(field);
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QSignalSpy changed(field, &BarcodeSearchField::changed);
        QSignalSpy submitted(field, &BarcodeSearchField::submitted);
        auto* edit = field->findChild<QLineEdit*>(QStringLiteral("barcodeSearchEdit"));
        QCOMPARE(edit->placeholderText(), QStringLiteral("Escanear código o buscar producto..."));

        // A scanner types the code and Enter.
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("7750001"));
        // One signal per key, seven for the seven digits, each carrying the whole text so far.
        QCOMPARE(changed.count(), 7);
        QCOMPARE(changed.last().first().toString(), QStringLiteral("7750001"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(submitted.first().first().toString(), QStringLiteral("7750001"));

        // The focus is moved away first, so that finding it back in the edit after the click shows
        // that the clear button returned it.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        auto* clear = field->findChild<QToolButton*>(QStringLiteral("barcodeClearButton"));
        QVERIFY(clear);
        QCOMPARE(clear->toolTip(), QStringLiteral("Limpiar"));
        QVERIFY(clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(edit->text(), QString());
        // Clearing is announced like typing, with an empty text, so a listener can drop its
        // filter.
        QCOMPARE(changed.last().first().toString(), QString());
        QTRY_VERIFY(edit->hasFocus());

        // With autofocus the field takes the focus as soon as it is shown.
        auto second = std::make_unique<QWidget>();
        auto* secondLayout = new QVBoxLayout(second.get());
        // A plain field comes first in the window, so focus found in the second one is not just
        // the default choice.
        secondLayout->addWidget(new QLineEdit(second.get()));
        auto* focused = new BarcodeSearchField(QStringLiteral("Buscar"), true, second.get());
        secondLayout->addWidget(focused);
        second->show();
        QVERIFY(QTest::qWaitForWindowActive(second.get()));
        QTRY_VERIFY(focused->lineEdit()->hasFocus());
    }

    // A button along the bottom (COBRAR, a dialog's actions) stays in sight:
    // the message rises above it.
    void snackDoesNotCoverTheButtonsBelow()
    {
        auto w = window(800, 600);
        auto* pay = new QPushButton(QStringLiteral("COBRAR"), w.get());
        // The button lies under the middle of the window, where a centred snack would otherwise
        // land.
        pay->setGeometry(300, 540, 300, 48);
        pay->show();
        showSnack(w.get(), QStringLiteral("Stock insuficiente"), true);
        Snack* snack = Snack::current(w.get());
        QVERIFY(snack);
        QVERIFY(!snack->geometry().intersects(pay->geometry()));
        // Stricter than not overlapping: a snack placed beside the button would pass the check
        // above but fail here.
        QVERIFY(snack->geometry().bottom() < 540);
    }

    void snackSitsAtTheBottomAndANewOneReplacesTheOld()
    {
        auto w = window(800, 600);
        // Two levels below the window, to show that the snack attaches to the top-level window and
        // not to the widget passed in.
        auto* deep = new QLabel(new QWidget(w.get()));
        showSnack(deep, QStringLiteral("Producto guardado"));
        Snack* first = Snack::current(w.get());
        QVERIFY(first);
        QCOMPARE(first->parentWidget(), w.get());
        QCOMPARE(first->text(), QStringLiteral("Producto guardado"));
        QVERIFY(!first->isError());
        // bottom() is the last row inside, so adding 1 gives the real edge: 576 in a window 600
        // high.
        QCOMPARE(first->geometry().bottom() + 1, 600 - 24);
        // One pixel of slack, because the centre of an even width is rounded to a whole pixel.
        QVERIFY(qAbs(first->geometry().center().x() - 400) <= 1);
        // It follows the window.
        w->resize(500, 400);
        QTRY_COMPARE(first->geometry().bottom() + 1, 400 - 24);
        // At least 32 pixels of the window's width stay free, however long the message.
        QVERIFY(first->width() <= 500 - 32);

        // QPointer turns null when its object is destroyed, which lets the test watch the old
        // snack go without touching a dangling pointer.
        QPointer<Snack> old(first);
        showSnack(w.get(), QStringLiteral("No se pudo guardar"), true);
        Snack* second = Snack::current(w.get());
        QVERIFY(second && second != first);
        QVERIFY(second->isError());
        QCOMPARE(second->text(), QStringLiteral("No se pudo guardar"));
        QTRY_VERIFY(!old);
        // Counted only after the old snack is gone, since its deletion may come later than the
        // arrival of the new one.
        QCOMPARE(w->findChildren<Snack*>().size(), 1);
        // Dark red for an error.
        const QImage shot = second->grab().toImage();
        // Sampled near the top edge at mid-width, away from the corners.
        QCOMPARE(shot.pixelColor(shot.width() / 2, 3).rgb(), Theme::error.rgb());
    }

    void errorSnackStaysTwiceAsLong_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("durationMs");
        QTest::newRow("message") << false << 2000;
        QTest::newRow("error") << true << 4000;
    }

    // The snack's own timer decides when it goes: its interval is checked and
    // then it is driven, so the wall clock of a loaded machine plays no part.
    void errorSnackStaysTwiceAsLong()
    {
        QFETCH(bool, error);
        QFETCH(int, durationMs);
        auto w = window(800, 600);
        showSnack(w.get(), QStringLiteral("Listo"), error);
        QPointer<Snack> snack(Snack::current(w.get()));
        QVERIFY(snack);
        // Found by type alone, so this relies on the timer being a child object of the snack.
        QTimer* timer = snack->findChild<QTimer*>();
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), durationMs);
        QCOMPARE(snack->durationMs(), durationMs);
        // Still shown until its time is up.
        QCoreApplication::processEvents();
        QVERIFY(snack && snack->isVisible());
        // Restarting with 0 replaces the checked interval, so the timer fires on the next pass of
        // the event loop. The snack must then delete itself, which clears the QPointer.
        timer->start(0);
        QTRY_VERIFY(!snack);
        QVERIFY(!Snack::current(w.get()));
    }

    void confirmDialogAnswers_data()
    {
        // The text selects the branch that ends the dialog, and the flag is the answer expected
        // from the task.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm button") << "confirm" << true;
        QTest::newRow("cancel button") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("closed") << "close" << false;
        QTest::newRow("enter does not confirm, then escape") << "enter" << false;
        QTest::newRow("click outside it") << "outside" << false;
    }

    void confirmDialogAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        auto w = window(400, 600);
        // The task is already under way here, so the dialog can be found and operated before its
        // answer is asked for.
        auto task = confirmDialog(w.get(), QStringLiteral("Eliminar producto"), QStringLiteral("Se eliminará Arroz."),
                                  QStringLiteral("Eliminar"), true);
        QDialog* dialog = openConfirm(w.get());
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        // The same 352 that dialogWidth gives for a window 400 wide.
        QVERIFY(dialog->width() <= 352);
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QCOMPARE(confirm->text(), QStringLiteral("Eliminar"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancelar"));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text().contains("Arroz"));
        if (how == "confirm")
            QTest::mouseClick(confirm, Qt::LeftButton);
        else if (how == "cancel")
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == "close")
            dialog->close();
        else if (how == "outside") // through the window system, as a real click
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        else {
            // Return must leave the dialog open, so that a stray Enter cannot confirm. Escape then
            // ends it, as runTask needs the dialog to be answered.
            QTest::keyClick(dialog, Qt::Key_Return);
            QVERIFY(dialog->isVisible());
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        QCOMPARE(runTask(std::move(task)), answer);
        // Polled because the dialog may be destroyed a little after the answer is available.
        QTRY_VERIFY(!w->findChild<QDialog*>(QStringLiteral("confirmDialog")));
    }

    // Qt's controls speak Spanish (Peru); amounts, quantities and dates keep
    // their en_US form.
    void controlsAreSpanishWhileFiguresKeepTheirFormat()
    {
        // A default-constructed QLocale is the application's default locale, which widgets such as
        // the edit below take over unless given another.
        QCOMPARE(QLocale().name(), QStringLiteral("es_PE"));
        QLineEdit edit;
        // QLocale counts months from 1 for January and days from 1 for Monday.
        QCOMPARE(edit.locale().monthName(1), QStringLiteral("enero"));
        QCOMPARE(edit.locale().dayName(1), QStringLiteral("lunes"));
        // Money groups thousands and shows two decimals, while a quantity has neither grouping nor
        // padding: the same 1234.5 gives 1,234.50 and 1234.5.
        QCOMPARE(Money::format(1234.5, QStringLiteral("S/")), QStringLiteral("S/ 1,234.50"));
        QCOMPARE(Quantities::format(1234.5), QStringLiteral("1234.5"));
        const QDateTime monday(QDate(2026, 3, 2), QTime(15, 4));
        QCOMPARE(Dates::dayName(monday), QStringLiteral("Lun"));
    }

    void confirmDialogAnswersFalseWhenItsWindowGoes()
    {
        auto w = window(800);
        auto task = confirmDialog(w.get(), QStringLiteral("Salir"), QStringLiteral("Seguro?"), QStringLiteral("Si"));
        QVERIFY(openConfirm(w.get()));
        // Destroying the window takes the open dialog with it. The task must still finish, and
        // count as a refusal, instead of waiting for an answer that can no longer come.
        w.reset();
        QCOMPARE(runTask(std::move(task)), false);
    }

    void screenHeaderWideAndNarrow()
    {
        auto w = window(1000, 600);
        auto* layout = new QVBoxLayout(w.get());
        // The buttons are created without a parent; the header takes them in, and mapTo below
        // works only because it is then their ancestor.
        QList<QWidget*> actions;
        for (const char* text : {"Nuevo producto con nombre largo", "Importar desde archivo", "Etiquetas"})
            actions << new QPushButton(QString::fromLatin1(text));
        auto* header = new ScreenHeader(QStringLiteral("Productos"), QStringLiteral("120 productos"), actions, w.get());
        layout->addWidget(header);
        layout->addStretch(1);
        auto* title = header->findChild<QLabel*>(QStringLiteral("headerTitle"));
        // Positions mean something only after the first layout, so the test waits for the title to
        // show before measuring.
        QTRY_VERIFY(title->isVisible());
        QVERIFY(!header->isNarrow());
        // Wide: the actions follow the title block on the same row.
        const auto inHeader = [header](QWidget* widget) { return widget->mapTo(header, QPoint(0, 0)); };
        for (QWidget* action : actions) {
            QVERIFY(inHeader(action).x() > title->width());
            QVERIFY(inHeader(action).y() < title->height() + 30);
        }
        QCOMPARE(inHeader(actions[0]).y(), inHeader(actions[2]).y());

        w->resize(360, 600);
        QTRY_VERIFY(header->isNarrow());
        auto* subtitle = header->findChild<QLabel*>(QStringLiteral("headerSubtitle"));
        // Polled, since the rearranged layout may settle after isNarrow() has already changed.
        QTRY_VERIFY(inHeader(actions[0]).y() >= inHeader(subtitle).y() + subtitle->height());
        // They wrap, 8 apart both ways.
        QCOMPARE(inHeader(actions[0]).x(), 0);
        // The first two labels are too long to share a row at 360, so the second must start a new
        // one.
        QTRY_VERIFY(inHeader(actions[1]).y() > inHeader(actions[0]).y());
        QCOMPARE(inHeader(actions[1]).y(), inHeader(actions[0]).y() + actions[0]->height() + 8);
        // Whether the third button fits beside the second depends on the font's widths, so the
        // horizontal gap is checked only if they share a row.
        if (inHeader(actions[2]).y() == inHeader(actions[1]).y())
            QCOMPARE(inHeader(actions[2]).x(), inHeader(actions[1]).x() + actions[1]->width() + 8);

        // 700 is the smallest width that widthRules counts as wide, so the header must switch back
        // exactly there.
        w->resize(700, 600);
        QTRY_VERIFY(!header->isNarrow());
    }

    void statCardShrinksItsValueToFit()
    {
        auto w = window(800);
        auto* layout = new QVBoxLayout(w.get());
        // The empty braces leave the subtitle out; its label still exists but stays hidden until
        // setSubtitle gives it a text.
        auto* card = new StatCard(QStringLiteral("Ventas de hoy"), QStringLiteral("S/ 1,234,567,890.00"),
                                  QStringLiteral("payments"), Theme::seed, {}, w.get());
        layout->addWidget(card);
        auto* value = card->findChild<QLabel*>(QStringLiteral("statValue"));
        QTRY_VERIFY(value->isVisible());
        // With 800 pixels of room the value keeps its full size, the starting point for the
        // shrinking below.
        QCOMPARE(value->font().pixelSize(), 21);
        QVERIFY(value->font().bold());
        QVERIFY(!card->findChild<QLabel*>(QStringLiteral("statSubtitle"))->isVisible());
        card->setSubtitle(QStringLiteral("12 ventas"));
        QVERIFY(card->findChild<QLabel*>(QStringLiteral("statSubtitle"))->isVisible());

        w->resize(180, 200);
        QTRY_VERIFY(value->font().pixelSize() < 21);
        // A smaller font alone proves little: the text measured in that font must also fit the
        // label's width.
        QVERIFY(QFontMetrics(value->font()).horizontalAdvance(value->text()) <= value->width());
    }

    void emptyStateHoldsItsAction()
    {
        auto w = window(600);
        auto* layout = new QVBoxLayout(w.get());
        // Created without a parent: the empty state adopts it, so the window's destruction frees
        // it too.
        auto* action = new QPushButton(QStringLiteral("Nuevo producto"));
        auto* empty = new EmptyState(QStringLiteral("inventory_2"), QStringLiteral("Sin productos"), {}, action, w.get());
        layout->addWidget(empty);
        QTRY_VERIFY(action->isVisible());
        QCOMPARE(action->parentWidget(), empty);
        // Checked after the action is visible, because isVisible() is false for every child of a
        // window not yet shown.
        QVERIFY(!empty->findChild<QLabel*>(QStringLiteral("emptySubtitle"))->isVisible());
        QCOMPARE(empty->findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(), QStringLiteral("Sin productos"));
    }
};

// Supplies main() with a QApplication and runs the slots. The moc file is included below because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
