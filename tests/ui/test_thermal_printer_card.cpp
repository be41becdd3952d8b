/*
 * Works the thermal printer card inside the full settings screen, with a fake printer listening on
 * a local port. Tab opens the screen on a signed-in session and waits until the card has loaded;
 * the tests then choose, type and click by object name. Results are read in three places: the
 * snack, the bytes the printer received and the settings stored in the database. Opening the
 * screen again on the same session shows whether the saved values come back.
 */
#include "data/app_database.h"
#include "platform/printing.h"
#include "services/escpos/thermal_printer_settings.h"
#include "support/escpos_decoder.h"
#include "support/fake_escpos_printer.h"
#include "ui/pos_test_fixture.h"
#include "ui/root/kalmora_app.h"
#include "ui/settings/labeled_field.h"
#include "ui/settings/printer_tab.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/thermal_printer_card.h"
#include "ui/settings/toggle_switch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

struct Tab {
    // Declared before the screen, which is built on its providers and so has to be destroyed
    // first.
    PosSession session{SeededDatabase::Role::Admin};
    std::unique_ptr<SettingsScreen> screen;
    // Owned by the screen. It is valid only until the next open(), which looks it up again, and
    // the same goes for any pointer child() returned.
    ThermalPrinterCard* card = nullptr;

    Tab() { open(); }
    void open()
    {
        // The old screen goes before the new one is built; a plain assignment would have both
        // alive for a moment on the same session.
        screen.reset();
        screen = std::make_unique<SettingsScreen>(*session.auth, *session.sync, session.facturacion);
        screen->resize(1100, 760);
        screen->show();
        // qFatal ends the whole run. QVERIFY would only return from this helper, and the test
        // would carry on without a usable screen.
        if (!QTest::qWaitForWindowExposed(screen.get()))
            qFatal("settings window not exposed");
        screen->showTab(SettingsScreen::printer);
        card = screen->findChild<ThermalPrinterCard*>(QStringLiteral("thermalCard"));
        // The card loads its settings asynchronously, so no test touches a field before it reports
        // that it is done.
        if (!card || !QTest::qWaitFor([this]() { return card->loaded(); }, TestWaits::eventWaitMs))
            qFatal("thermal printer settings not shown");
    }
    ~Tab() { screen.reset(); }
    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        return screen->findChild<T*>(name);
    }
    // Picks by the entry's data, so the tests do not depend on the displayed wording. Unknown data
    // gives index -1, which clears the selection.
    void choose(const QString& combo, const QVariant& data)
    {
        auto* box = child<QComboBox>(combo);
        box->setCurrentIndex(box->findData(data));
    }
    // Replaces the whole text at once. Unlike real typing, this raises textChanged but not
    // textEdited.
    void type(const QString& field, const QString& text) { child<QLineEdit>(field)->setText(text); }
    QString snack() const
    {
        const Snack* s = Snack::current(screen.get());
        return s ? s->text() + (s->isError() ? QStringLiteral(" (error)") : QString()) : QString();
    }
};

} // namespace

class TestThermalPrinterCard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }

    // A wide page: the cards keep their width and their wrapped texts
    // their lines, so no field is squeezed under its helper text.
    void helpersStayBelowTheirFields()
    {
        Tab tab;
        // The address and port fields are shown only for this kind, so it is chosen before
        // anything is measured.
        tab.choose(QStringLiteral("printerKind"), QStringLiteral("escpos"));
        QWidget* page = tab.child(QStringLiteral("printerTab"));
        QTRY_VERIFY(tab.child(QStringLiteral("thermalHost"))->isVisible());
        // The fields whose helper text covers the field.
        auto squeezed = [page](int& shown) {
            QStringList names;
            // Reset on each call, because QTRY_COMPARE may call this repeatedly and the count
            // would otherwise add up.
            shown = 0;
            for (LabeledField* field : page->findChildren<LabeledField*>()) {
                // A helper is found by its field's name, as in "thermalHost" and
                // "thermalHostHelper".
                const auto* helper = field->findChild<QLabel*>(field->edit()->objectName() + QStringLiteral("Helper"));
                if (!field->isVisible() || !helper || !helper->isVisible())
                    continue;
                ++shown;
                // With an edit covering rows 0 to 29, a helper starting at row 30 is fine and one
                // starting at row 20 is reported.
                if (helper->geometry().top() < field->edit()->geometry().bottom())
                    names << field->objectName();
            }
            return names;
        };
        int shown = 0;
        for (const int width : {1100, 1280, 1366}) {
            tab.screen->resize(width, 760);
            // Retried because the new layout settles only after the resize events have run.
            QTRY_COMPARE(squeezed(shown), QStringList());
            // Without this the test would also pass with no helper visible, as the list would be
            // empty then too.
            QVERIFY(shown >= 4); // printed width and margin, address and port
        }
    }

    void testTicketGoesToTheShownPrinterAndSettingsAreKept()
    {
        // Declared before the tab, so the printer is still listening for as long as the card
        // exists.
        FakeEscPosPrinter printer;
        Tab t;
        QVERIFY(t.card);
        // The system's printing until the thermal kind is chosen.
        QVERIFY(!t.child("thermalBox")->isVisible());
        t.choose(QStringLiteral("printerKind"), QStringLiteral("escpos"));
        QVERIFY(t.child("thermalBox")->isVisible());
        QVERIFY(t.child("thermalHost")->isVisible());
        QVERIFY(!t.child("thermalDevice")->isVisible());
        t.type(QStringLiteral("thermalHost"), QStringLiteral("127.0.0.1"));
        t.type(QStringLiteral("thermalPort"), QString::number(printer.port()));
        t.choose(QStringLiteral("thermalPaper"), QStringLiteral("58"));
        t.choose(QStringLiteral("thermalCodePage"), int(EscPosCodePage::Wpc1252));
        t.child<ToggleSwitch>(QStringLiteral("drawerOnCash"))->setChecked(true);
        t.choose(QStringLiteral("drawerPin"), int(DrawerPin::Pin5));

        // Nothing has been saved yet, so the ticket can only reach this port if the card prints
        // with the values on screen.
        t.child<QPushButton>(QStringLiteral("thermalTestButton"))->click();
        QTRY_COMPARE(t.snack(), QStringLiteral("Ticket de prueba enviado a la impresora"));
        // Waited for separately, as the snack reports the sending and this counts what arrived at
        // the other end.
        QTRY_COMPARE(printer.jobs(), 1);
        const EscPosDecoded d = decodeEscPos(printer.received());
        // The printer must have been switched to page 16, the number sent for the Wpc1252 choice;
        // the accented line below is readable only if text and page agree.
        QCOMPARE(d.codePages, QList<int>{16});
        QVERIFY(d.lines.contains(QStringLiteral("Acentos: áéíóú ÁÉÍÓÚ ñ Ñ ü ¿? ¡!")));
        // Paper of 58 mm gives 32 columns. value(0) yields an empty string when no such line was
        // printed, so the check fails instead of reading past the list.
        QVERIFY(d.lines.filter(QStringLiteral("Columnas:")).value(0).endsWith(QStringLiteral("32")));

        t.child<QPushButton>(QStringLiteral("thermalSaveButton"))->click();
        QTRY_COMPARE(t.snack(), QStringLiteral("Impresora térmica guardada"));
        // Read straight from the database, so values merely kept in the card's fields would not
        // pass.
        const ThermalPrinterSettings stored = runTask(ThermalPrinterSettings::load(testDatabase()));
        QVERIFY(stored.enabled && stored.drawerOnCash);
        QCOMPARE(stored.target.port, int(printer.port()));
        QCOMPARE(stored.layout.paper, EscPosLayout::Paper::Mm58);
        QCOMPARE(stored.drawerPin, DrawerPin::Pin5);

        // The settings screen opened again shows what was stored.
        t.open();
        // Index 1 is the thermal kind chosen before saving.
        QCOMPARE(t.child<QComboBox>(QStringLiteral("printerKind"))->currentIndex(), 1);
        QCOMPARE(t.child<QLineEdit>(QStringLiteral("thermalPort"))->text(), QString::number(printer.port()));
    }

    void unreachableOrUnusableSettingsSaySo()
    {
        Tab t;
        t.choose(QStringLiteral("printerKind"), QStringLiteral("escpos"));
        t.type(QStringLiteral("thermalHost"), QStringLiteral("127.0.0.1"));
        // Nobody listens on this port, so the connection is refused at once and the test need not
        // sit out a timeout.
        t.type(QStringLiteral("thermalPort"), QString::number(FakeEscPosPrinter::closedPort()));
        t.child<QPushButton>(QStringLiteral("thermalTestButton"))->click();
        QTRY_VERIFY(t.snack().contains(QStringLiteral("rechazó la conexión")));
        QVERIFY(t.snack().endsWith(QStringLiteral("(error)")));

        // A device outside /dev is not stored.
        t.choose(QStringLiteral("thermalConnection"), int(RawPrinterTarget::Kind::Device));
        t.type(QStringLiteral("thermalDevice"), QStringLiteral("/home/caja/notas.txt"));
        t.child<QPushButton>(QStringLiteral("thermalSaveButton"))->click();
        QTRY_VERIFY(t.snack().contains(QStringLiteral("debe estar en /dev")));
        // Still not enabled: neither the test ticket nor the rejected save stored the kind chosen
        // above.
        QVERIFY(!runTask(ThermalPrinterSettings::load(testDatabase())).enabled);
    }
};

QTEST_MAIN(TestThermalPrinterCard)
#include "test_thermal_printer_card.moc"
