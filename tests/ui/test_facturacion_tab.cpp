// The "Facturación SUNAT" tab against a fake invoicing service over HTTP.
#include "pos_test_fixture.h"

#include "data/app_database.h"
#include "platform/file_dialogs.h"
#include "services/invoicing/facturacion_service.h"
#include "support/fake_facturacion.h"
#include "ui/invoicing/facturacion_tab.h"
#include "ui/invoicing/fila.h"
#include "ui/root/kalmora_app.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using ojson = nlohmann::ordered_json;

namespace {

// Drives the invoicing settings tab in a shown window against a fake HTTP service, and checks both
// ends: what the user reads on screen and what the service receives. Apart from the row layout
// test at the end, a test builds its own Fixture, stores a connection if it needs one, and then
// calls open(), because the tab does not exist before that. Clicks start work that finishes later,
// so results are awaited through QTRY checks or waitDialog before dependent values are read. Saved
// state is confirmed in the database or in the recorded requests, not only in the widgets.
constexpr const char* kRucValido = "20100070970";

// The tab is built on objects the session owns, so it must go first. The destructor resets it
// explicitly, and tab is also declared last so that it would be destroyed first anyway.
struct Fixture {
    PosSession session{SeededDatabase::Role::Admin};
    FakeFacturacion service;
    std::unique_ptr<FacturacionTab> tab;

    // Whatever the tab should find while loading (stored connection, fake configuration) has to be
    // in place before this call. A failed check here returns from this helper alone, and the
    // calling test goes on.
    void open()
    {
        tab = std::make_unique<FacturacionTab>(*session.auth, session.facturacion);
        tab->resize(900, 760);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        // The load fills the fields, so a test that typed before it ended would race with the
        // loaded values.
        QTRY_VERIFY(!tab->loading());
    }
    ~Fixture() { tab.reset(); }

    // Widgets are found by object name. An unknown name gives null, and callers use the result
    // directly, so renaming a widget in the tab means changing the name here too.
    QLineEdit* field(const char* name) const { return tab->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) const { return tab->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // A hidden label counts as no error, even if it still holds an old text. Visibility includes
    // the parents, so this means something only once the tab is shown.
    QString errorText() const
    {
        auto* l = tab->findChild<QLabel*>(QStringLiteral("factError"));
        return l->isVisible() ? l->text() : QString();
    }
    // Returns only when the dialog has gone, so that a later waitDialog cannot pick up this one
    // again.
    void closeVerification()
    {
        QDialog* d = waitDialog(QStringLiteral("verificacionDialog"));
        QVERIFY(d);
        d->findChild<QPushButton*>(QStringLiteral("verificacionEntendido"))->click();
        QTRY_VERIFY(!dialogShown(QStringLiteral("verificacionDialog")));
    }
    // Counts what has reached the server, not what the tab has started: a lookup still on its way
    // is not included. rfind with position 0 is a "starts with" test, so
    // /api/consulta/ruc/20100070970 counts and /api/config does not.
    size_t lookups() const
    {
        size_t n = 0;
        for (const FakeRequest& r : service.server.requests())
            n += r.path.rfind("/api/consulta/ruc/", 0) == 0 ? 1 : 0;
        return n;
    }
};

// Reads the token back from the database, since the tab empties its field after saving and cannot
// prove what was stored.
QString storedToken()
{
    return runTask(ConexionFact::leer(testDatabase(), Company{SeededDatabase::companyId})).token;
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot whose name ends in _data
// supplies the rows for the slot it is named after, which then runs once per row.
class TestFacturacionTab : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }
    // Runs after each test, also a failed one, so a file answer that was queued but not used
    // cannot reach the next test.
    void cleanup() { FileDialogs::clearAnswers(); }

    void conexionNueva()
    {
        Fixture f;
        f.open();
        QVERIFY(!f.tab->tokenGuardado());
        // No token yet: nothing is saved or asked.
        f.field("factRuta")->setText(f.service.url());
        // The refusal happens in the tab itself. The request count of zero below also shows that
        // opening the tab without a connection asks the service nothing.
        f.button("factConectar")->click();
        QCOMPARE(f.errorText(), QStringLiteral("Ingrese la ruta y el token del servicio de facturación."));
        QCOMPARE(f.service.server.count(), size_t(0));

        // Surrounding spaces and trailing slashes, as left by a careless paste, must not end up in
        // the request addresses.
        f.field("factRuta")->setText(QStringLiteral("  ") + f.service.url() + QStringLiteral("// "));
        QTest::keyClicks(f.field("factToken"), QStringLiteral("secreto-1"));
        f.button("factConectar")->click();
        f.closeVerification();
        QCOMPARE(storedToken(), QStringLiteral("secreto-1"));
        QCOMPARE(f.field("factToken")->text(), QString());
        QCOMPARE(f.field("factToken")->placeholderText(), QStringLiteral("Guardado. Déjelo vacío para no cambiarlo"));
        QCOMPARE(f.service.server.last().header("Authorization"), std::string("Token token=\"secreto-1\""));
        // The comparison is exact, so slashes kept from the typed address would show up here. It
        // also fixes the order: reading the configuration is the last request of connecting.
        QCOMPARE(f.service.server.last().path, std::string("/api/config"));
    }

    void tokenGuardadoSeConserva()
    {
        Fixture f;
        // Written straight to the database before the tab exists, so the tab meets it as a
        // connection left by an earlier run.
        runTask(ConexionFact::guardar(testDatabase(), *f.session.auth->company(), f.service.url(), QStringLiteral("secreto-viejo")));
        f.open();
        QVERIFY(f.tab->tokenGuardado());
        QCOMPARE(f.field("factRuta")->text(), f.service.url());
        QCOMPARE(f.field("factToken")->text(), QString()); // never shown
        // Goes through every line edit and label rather than the token field alone, so the token
        // cannot surface in some other widget. The fragment "secreto" is enough to match the
        // stored value.
        for (const QLineEdit* e : f.tab->findChildren<QLineEdit*>())
            QVERIFY2(!e->text().contains(QStringLiteral("secreto")), qPrintable(e->objectName()));
        for (const QLabel* l : f.tab->findChildren<QLabel*>())
            QVERIFY(!l->text().contains(QStringLiteral("secreto")));
        // Taken after opening, so that only the click is measured, whatever loading has already
        // asked.
        const size_t before = f.service.requestsTo("GET /api/verificar");
        f.button("factConectar")->click();
        f.closeVerification();
        // An empty token field on connecting means "keep the stored one", not "erase it".
        QCOMPARE(storedToken(), QStringLiteral("secreto-viejo"));
        QCOMPARE(f.service.requestsTo("GET /api/verificar"), before + 1);
        QCOMPARE(f.errorText(), QString());
    }

    void avisoHttp_data()
    {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<bool>("aviso");
        QTest::newRow("https") << "https://facturas.example.pe/api" << false;
        QTest::newRow("http to a host") << "http://facturas.example.pe/api" << true;
        QTest::newRow("HTTP to an address") << "HTTP://192.168.1.20:8080" << true;
        QTest::newRow("http to loopback") << "http://127.0.0.1:8080/api" << false;
        QTest::newRow("http to localhost") << "http://localhost/api" << false;
    }
    void avisoHttp()
    {
        QFETCH(QString, ruta);
        QFETCH(bool, aviso);
        Fixture f;
        f.open();
        // No button is pressed: the warning follows the text itself, and is checked without
        // waiting.
        f.field("factRuta")->setText(ruta);
        QCOMPARE(f.tab->findChild<QLabel*>(QStringLiteral("factRutaAviso"))->isVisible(), aviso);
    }

    void guardarDatos()
    {
        Fixture f;
        f.session.connectInvoicing(f.service.url());
        f.open();
        // Filled from the company where the service has nothing.
        QCOMPARE(f.field("factSerieBoletas")->text(), QStringLiteral("B001"));
        // The legal name is preferred; a company without one falls back to its ordinary name.
        QCOMPARE(f.field("factRazonSocial")->text(), f.session.auth->company()->legalName.isEmpty()
                                                          ? f.session.auth->company()->name
                                                          : f.session.auth->company()->legalName);
        f.tab->findChild<QPushButton*>(QStringLiteral("factAmbiente_produccion"))->click();
        f.field("factRuc")->setText(QStringLiteral("20100070970"));
        // The stray spaces and lower case are deliberate. All the padded values here are trimmed,
        // but only some are put in capitals: " lima " becomes "LIMA" and " b002 " becomes "B002",
        // while the names, the street and the client id keep their case.
        f.field("factRazonSocial")->setText(QStringLiteral(" Bodega Kalmora SAC "));
        f.field("factNombreComercial")->setText(QStringLiteral("Bodega"));
        f.field("factDireccion")->setText(QStringLiteral(" Av. Los Olivos 123 "));
        f.field("factUbigeo")->setText(QStringLiteral("150101"));
        f.field("factDepartamento")->setText(QStringLiteral(" lima "));
        f.field("factProvincia")->setText(QStringLiteral("lima"));
        f.field("factDistrito")->setText(QStringLiteral("los olivos"));
        f.field("factSerieBoletas")->setText(QStringLiteral(" b002 "));
        f.field("factUsuarioSol")->setText(QStringLiteral(" moddatos "));
        f.field("factClientId")->setText(QStringLiteral(" id-1 "));
        f.button("factGuardar")->click();
        QTRY_COMPARE(snackText(f.tab.get()), QStringLiteral("Datos de facturación guardados"));
        // The SOL password and the client secret are absent because their fields are empty: an
        // empty secret is left out of the request instead of being sent as blank. Series 01 was
        // not touched and still goes along as F001.
        const ojson want = {
            {"ambiente", "produccion"},
            {"ruc", "20100070970"},
            {"razon_social", "Bodega Kalmora SAC"},
            {"nombre_comercial", "Bodega"},
            {"direccion", {{"direccion", "Av. Los Olivos 123"}, {"ubigeo", "150101"}, {"departamento", "LIMA"},
                           {"provincia", "LIMA"}, {"distrito", "LOS OLIVOS"}}},
            {"usuario_sol", "MODDATOS"},
            {"gre_client_id", "id-1"},
            {"series", {{"03", "B002"}, {"01", "F001"}}},
        };
        // Comparing the dumped text makes key order and unexpected extra keys count, and a failure
        // prints both documents.
        QCOMPARE(QString::fromStdString(f.service.bodies("PUT /config").at(0).dump()),
                 QString::fromStdString(want.dump()));

        // Typed secrets go once, exactly as typed, and leave the fields.
        f.field("factClaveSol")->setText(QStringLiteral(" clave sol "));
        f.field("factClientSecret")->setText(QStringLiteral("s3cr3t"));
        // Refuses only the save. For other methods the empty optional leaves the answer to the
        // fake service. The text in "error" is what the tab must show word for word.
        f.service.setOverride([](const FakeRequest& r) -> std::optional<FakeAnswer> {
            if (r.method == "PUT")
                return FakeAnswer::json({{"error", "Usuario SOL inválido"}}, 422);
            return std::nullopt;
        });
        f.button("factGuardar")->click();
        QTRY_COMPARE(f.errorText(), QStringLiteral("Usuario SOL inválido"));
        QCOMPARE(f.field("factClaveSol")->text(), QStringLiteral(" clave sol ")); // a failed save keeps them
        f.service.setOverride(nullptr);
        f.button("factGuardar")->click();
        QTRY_COMPARE(f.service.bodies("PUT /config").size(), size_t(2));
        const ojson sent = f.service.bodies("PUT /config").at(1);
        QCOMPARE(sent.at("clave_sol"), ojson(" clave sol "));
        QCOMPARE(sent.at("gre_client_secret"), ojson("s3cr3t"));
        // The secrets leave the fields only once the service has accepted them, which comes after
        // the request is recorded, hence the wait.
        QTRY_COMPARE(f.field("factClaveSol")->text(), QString());
        QCOMPARE(f.field("factClientSecret")->text(), QString());
        QCOMPARE(f.field("factClaveSol")->placeholderText(), QStringLiteral("Guardada. Déjela vacía para no cambiarla"));
        // A successful save also takes away the message of the failed one before it.
        QVERIFY(!f.tab->findChild<QLabel*>(QStringLiteral("factError"))->isVisible());
    }

    void probarSoloEnProduccion()
    {
        Fixture f;
        f.session.connectInvoicing(f.service.url());
        f.open();
        QVERIFY(!f.button("factProbar")->isVisible());
        QCOMPARE(f.tab->findChild<QWidget*>(QStringLiteral("factChipAmbiente"))->findChild<QLabel*>("chipLabel")->text(),
                 QStringLiteral("Modo de prueba"));
        // Choosing the environment changes the page at once, without saving, so the checks that
        // follow do not wait.
        f.tab->findChild<QPushButton*>(QStringLiteral("factAmbiente_produccion"))->click();
        QVERIFY(f.button("factProbar")->isVisible());
        QCOMPARE(f.tab->findChild<QLabel*>(QStringLiteral("factHabilitarSub"))->text(),
                 QStringLiteral("Al habilitar aparece la opción de emitir boleta o factura al cobrar. Pruebe primero en "
                                "modo de prueba."));
        f.button("factProbar")->click();
        QTRY_COMPARE(snackText(f.tab.get()), QStringLiteral("Credenciales SOL correctas"));
        // Testing the credentials must not issue a document.
        QCOMPARE(f.service.bodies("emitir").size(), size_t(0));
        QCOMPARE(f.service.server.last().body, std::string("{}"));
    }

    void interruptor()
    {
        Fixture f;
        // Nothing listens on this port, so the connection fails at once instead of running into a
        // timeout.
        f.session.connectInvoicing(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        f.open();
        auto* sw = f.tab->findChild<QCheckBox*>(QStringLiteral("factHabilitar"));
        QVERIFY(!sw->isChecked());
        sw->click();
        // The click alone must not move the switch. It shows the state the service has confirmed,
        // so it stays off while the request runs and after it fails.
        QVERIFY(!sw->isChecked());
        QTRY_COMPARE(f.errorText(), QStringLiteral("No se pudo conectar con el servidor. Revise su conexión a internet."));
        QVERIFY(!sw->isChecked());

        // The tab stays open while the connection changes, so the next click has to use the new
        // address rather than one remembered from loading.
        f.session.connectInvoicing(f.service.url());
        sw->click();
        QTRY_VERIFY(sw->isChecked());
        QCOMPARE(snackText(f.tab.get()), QStringLiteral("Facturación electrónica habilitada"));
        // The switch sends its own key and nothing else, so unsaved edits in the form are not
        // stored by accident. The failed attempt went to the other address, which makes this the
        // first body here.
        QCOMPARE(f.service.bodies("PUT /config").at(0), (ojson{{"habilitado", true}}));
        QCOMPARE(f.tab->findChild<QWidget*>(QStringLiteral("factChipHabilitada"))->findChild<QLabel*>("chipLabel")->text(),
                 QStringLiteral("Habilitada"));
    }

    void certificadoPorVencer_data()
    {
        QTest::addColumn<ojson>("certificado");
        QTest::addColumn<QString>("linea");
        // The limit lies just under 30 days: 30 gives no warning, 29.7 does. The time part is cut
        // off, so 2027-01-17T00:00:00 reads 2027-01-17.
        QTest::newRow("30 days") << ojson{{"vigente_hasta", "2027-01-17T00:00:00"}, {"dias_para_vencer", 30}}
                                 << "Cargado · vence 2027-01-17";
        QTest::newRow("29 days") << ojson{{"vigente_hasta", "2027-01-16"}, {"dias_para_vencer", 29.7}}
                                 << "Cargado · vence 2027-01-16 (¡por vencer!)";
        QTest::newRow("no dates") << ojson(nullptr) << "Cargado";
    }
    void certificadoPorVencer()
    {
        QFETCH(ojson, certificado);
        QFETCH(QString, linea);
        Fixture f;
        ojson config = f.service.config();
        // The flag alone decides that a certificate is present. With the details null, the line is
        // just "Cargado", and the button still offers a replacement.
        config["tiene_certificado"] = true;
        config["certificado"] = certificado;
        f.service.setConfig(config);
        f.session.connectInvoicing(f.service.url());
        f.open();
        QCOMPARE(f.tab->findChild<QLabel*>(QStringLiteral("factCertEstado"))->text(), linea);
        QCOMPARE(f.button("factCertificado")->text(), QStringLiteral("Reemplazar certificado (.pfx)"));
    }

    void cargarCertificado()
    {
        Fixture f;
        f.session.connectInvoicing(f.service.url());
        f.open();
        QVERIFY(f.tab->findChild<QLabel*>(QStringLiteral("factCertEstado"))->text().startsWith("Aún no hay certificado."));
        QTemporaryDir dir;
        // The capitals check that the extension is compared without regard to case.
        const QString path = dir.filePath(QStringLiteral("empresa.PFX"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The explicit length is needed because of the zero byte: read as a C string, the data
        // would end after three bytes. Bytes that are not text also show up any conversion on the
        // way to base64.
        const QByteArray bytes("\x30\x82\x01\x00 pkcs12 \xff", 14);
        file.write(bytes);
        file.close();
        // Queued before the click, because the click is what asks for the file.
        FileDialogs::setNextAnswer(path);
        f.button("factCertificado")->click();
        QDialog* d = waitDialog(QStringLiteral("certClaveDialog"));
        QVERIFY(d);
        auto* clave = d->findChild<QLineEdit*>(QStringLiteral("certClave"));
        QCOMPARE(clave->echoMode(), QLineEdit::Password);
        QTest::keyClicks(clave, QStringLiteral("mi clave"));
        // Return in the password field accepts the dialog, with no button needed.
        QTest::keyClick(clave, Qt::Key_Return);
        QTRY_COMPARE(snackText(f.tab.get()), QStringLiteral("Certificado cargado"));
        const ojson sent = f.service.bodies("PUT /certificado").at(0);
        QCOMPARE(sent, (ojson{{"pfx_base64", bytes.toBase64().toStdString()}, {"clave", "mi clave"}}));
        QCOMPARE(FileDialogs::answeredRequests().last().extensions, QStringList({"pfx", "p12"}));
        // The state line is refreshed after the upload, without reopening the tab.
        QTRY_COMPARE(f.tab->findChild<QLabel*>(QStringLiteral("factCertEstado"))->text(),
                     QStringLiteral("Cargado · vence 2027-12-31"));

        // Another kind of file is refused before any password is asked.
        FileDialogs::setNextAnswer(dir.filePath(QStringLiteral("foto.png")));
        // foto.png was never created on the disk, so the refusal rests on the name alone and comes
        // before the file is read.
        f.button("factCertificado")->click();
        QTRY_COMPARE(snackText(f.tab.get()), QStringLiteral("Elija un archivo .pfx o .p12"));
        QVERIFY(!dialogShown(QStringLiteral("certClaveDialog")));
    }

    void buscarRuc()
    {
        Fixture f;
        f.session.connectInvoicing(f.service.url());
        f.open();
        QLineEdit* ruc = f.field("factRuc");
        // The search button is an action inside the line edit, so it is looked up from the field
        // and not from the tab.
        auto* buscar = ruc->findChild<QAction*>(QStringLiteral("factBuscarRuc"));
        QVERIFY(buscar);
        // Loading may have filled in a number already, and the digits below must start from an
        // empty field.
        ruc->clear();
        // Ten digits and the button: nothing.
        QTest::keyClicks(ruc, QString::fromLatin1(kRucValido).left(10));
        buscar->trigger();
        QVERIFY(!f.tab->buscandoRuc());
        QCOMPARE(f.lookups(), size_t(0));
        // The eleventh digit starts one lookup.
        QTest::keyClicks(ruc, QStringLiteral("0"));
        // Checked with no wait in between: the lookup starts within the key press itself. The
        // later check that nothing started relies on this.
        QVERIFY(f.tab->buscandoRuc());
        QTRY_COMPARE(f.field("factRazonSocial")->text(), QStringLiteral("BODEGA KALMORA S.A.C."));
        QCOMPARE(snackText(f.tab.get()), QStringLiteral("Datos fiscales completados desde SUNAT"));
        QCOMPARE(f.field("factDistrito")->text(), QStringLiteral("LIMA"));
        QCOMPARE(f.lookups(), size_t(1));
        // The same RUC typed again does not; the button always does.
        QTest::keyClick(ruc, Qt::Key_Backspace);
        QTest::keyClicks(ruc, QStringLiteral("0"));
        // A lookup would have started at once, before waiting for anything.
        QVERIFY(!f.tab->buscandoRuc());
        QCOMPARE(f.lookups(), size_t(1));
        // The button skips the rule against repeating a number, so the user can ask again for the
        // same one.
        buscar->trigger();
        QTRY_COMPARE(f.lookups(), size_t(2));
        // A wrong check digit.
        QTest::keyClick(ruc, Qt::Key_Backspace);
        // The first ten digits, weighted 5 4 3 2 7 6 5 4 3 2, add up to 89. That leaves 1 when
        // divided by 11, and 11 - 1 = 10 is written as 0, so the number ends in 0 and a final 1 is
        // wrong. It is refused in the tab, and the lookup count stays at 2.
        QTest::keyClicks(ruc, QStringLiteral("1"));
        buscar->trigger();
        QTRY_COMPARE(snackText(f.tab.get()), QStringLiteral("El RUC no es válido"));
        QCOMPARE(f.lookups(), size_t(2));
    }

    void verificarMuestraElPanel()
    {
        Fixture f;
        f.session.connectInvoicing(f.service.url());
        f.open();
        // The service is ready but emission is still switched off: the
        // panel says what is missing, not "all ready".
        f.button("factVerificar")->click();
        QDialog* d = waitDialog(QStringLiteral("verificacionDialog"));
        QVERIFY(d);
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("verificacionTitulo"))->text(),
                 QStringLiteral("No se puede emitir todavía"));
        auto rows = d->findChildren<QWidget*>(QStringLiteral("verifRow"));
        QCOMPARE(rows.size(), 1);
        // The row carries its title as a dynamic property, so the test does not depend on how the
        // row is drawn.
        QCOMPARE(rows[0]->property("titulo").toString(), QStringLiteral("Falta habilitar la facturación electrónica"));
        d->findChild<QPushButton*>(QStringLiteral("verificacionEntendido"))->click();
        QTRY_VERIFY(!dialogShown(QStringLiteral("verificacionDialog")));

        // The switch stands right under the state chips it changes.
        auto* sw = f.tab->findChild<QCheckBox*>(QStringLiteral("factHabilitar"));
        auto* chip = f.tab->findChild<QWidget*>(QStringLiteral("factChipHabilitada"));
        // Both points are mapped to the tab, since positions are relative to each widget's own
        // parent. The gap runs from the bottom of the chip to the top of the switch: a chip at 100
        // with height 24 and a switch at 132 give 8. A negative gap would mean that they overlap
        // or stand in the wrong order.
        const int gap = sw->mapTo(f.tab.get(), QPoint(0, 0)).y() - chip->mapTo(f.tab.get(), QPoint(0, chip->height())).y();
        QVERIFY2(gap >= 0 && gap < 40, qPrintable(QString::number(gap)));
        sw->click();
        // The second check must wait for this: until the service has confirmed, emission still
        // counts as switched off and the panel would report it missing again.
        QTRY_VERIFY(sw->isChecked());
        f.button("factVerificar")->click();
        d = waitDialog(QStringLiteral("verificacionDialog"));
        QVERIFY(d);
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("verificacionTitulo"))->text(), QStringLiteral("Facturación electrónica"));
        rows = d->findChildren<QWidget*>(QStringLiteral("verifRow"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]->property("titulo").toString(), QStringLiteral("Todo listo para emitir comprobantes electrónicos"));
        d->findChild<QPushButton*>(QStringLiteral("verificacionEntendido"))->click();
    }

    // Stacking depends on both the width and the number of fields. Four fields fit in one row at
    // 460 and stack at 459; at 300 two still fit and three do not. The button is added in each
    // case and is not part of the count.
    void filaApila_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fields");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("460, four fields") << 460 << 4 << false;
        QTest::newRow("459, four fields") << 459 << 4 << true;
        QTest::newRow("300, two fields and a button") << 300 << 2 << false;
        QTest::newRow("300, three fields") << 300 << 3 << true;
    }
    void filaApila()
    {
        QFETCH(int, width);
        QFETCH(int, fields);
        QFETCH(bool, stacked);
        QList<Fila::Item> items;
        for (int i = 0; i < fields; ++i)
            items << Fila::Item{new QLineEdit, 1, false};
        items << Fila::Item{new QPushButton(QStringLiteral("Elegir")), 0, true};
        Fila fila(items);
        fila.resize(width, 200);
        fila.show();
        // Geometry can be trusted only once the widget has been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&fila));
        QCOMPARE(fila.apilada(), stacked);
        const auto edits = fila.findChildren<QLineEdit*>();
        // The flag is compared with the real positions: stacked, the first edit ends above the
        // second; in a row, both start at the same height.
        if (stacked)
            QVERIFY(edits[0]->geometry().bottom() < edits[1]->geometry().top());
        else
            QCOMPARE(edits[0]->geometry().top(), edits[1]->geometry().top());
    }
};

// Widgets need a QApplication, which this macro creates before running the tests. The .moc include
// below is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFacturacionTab)
#include "test_facturacion_tab.moc"
