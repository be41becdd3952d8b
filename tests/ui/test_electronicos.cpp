// The electronic documents screen and its forms, against a fake invoicing
// service over HTTP that records the bodies.
#include "pos_test_fixture.h"

#include "core/fire_and_forget.h"
#include "data/app_database.h"
#include "platform/file_dialogs.h"
#include "services/invoicing/facturacion_service.h"
#include "support/fake_facturacion.h"
#include "ui/invoicing/cliente_picker.h"
#include "ui/invoicing/electronicos_screen.h"
#include "ui/invoicing/fecha_picker.h"
#include "ui/invoicing/lineas_editor.h"
#include "ui/invoicing/nota_dialog.h"
#include "ui/invoicing/ret_perc_dialog.h"
#include "ui/invoicing/verificacion_panel.h"
#include "ui/root/kalmora_app.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QtTest>

using ojson = nlohmann::ordered_json;
using FS = FacturacionService;

namespace {

// Builds one entry of the document list in the service's own field names. Without a message the
// key is left out altogether instead of being sent as null.
ojson doc(const std::string& id, const std::string& tipo, const std::string& numero, const std::string& estado,
          bool aceptado, double total = 0, std::optional<std::string> mensaje = std::nullopt, bool demo = false)
{
    ojson d = {{"id", id}, {"tipo_doc", tipo}, {"numero", numero}, {"estado", estado}, {"total", total},
               {"demo", demo}, {"aceptado", aceptado}};
    if (mensaje)
        d["mensaje"] = *mensaje;
    return d;
}

// An administrator's session with the screen in a window of its own.
struct Fixture {
    PosSession session{SeededDatabase::Role::Admin};
    FakeFacturacion service;
    QWidget* host = nullptr;
    ElectronicosScreen* screen = nullptr;

    // With conectar false the session gets no invoicing connection at all. A url replaces the fake
    // service's address, which is how a test points the screen at a server that does not answer.
    explicit Fixture(bool conectar = true, std::optional<QString> url = std::nullopt)
    {
        if (conectar)
            session.connectInvoicing(url.value_or(service.url()));
        FileDialogs::clearAnswers();
    }

    // Hands the documents to the service before building the screen, because the screen begins to
    // load by itself. It returns once that first load has ended, so a queue, a verification or a
    // company change meant for it must be set beforehand.
    void open(ojson documentos = ojson::array())
    {
        service.setDocumentos(std::move(documentos));
        host = new QWidget;
        host->resize(1100, 760);
        auto* layout = new QVBoxLayout(host);
        screen = new ElectronicosScreen(*session.auth, session.facturacion, host);
        layout->addWidget(screen);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        QTRY_VERIFY(!screen->loading());
    }

    template <typename T>
    T* child(const QString& name) const
    {
        return screen->findChild<T*>(name);
    }
    QString listMessage() const { return child<QLabel>(QStringLiteral("listaMensaje"))->text(); }
    // The list and the message share one stack. The list view sits inside its page, so it is the
    // view's parent that is compared with the current page.
    bool listShown() const
    {
        return child<QStackedWidget>(QStringLiteral("listaStack"))->currentWidget()
               == child<QListView>(QStringLiteral("cpeList"))->parentWidget();
    }
    // Reads each row's "titulo" property instead of its labels, so the check does not depend on
    // how a row is laid out.
    QStringList panelTitles() const
    {
        QStringList titles;
        for (auto* row : child<VerificacionPanel>(QStringLiteral("verificacionPanel"))->findChildren<QWidget*>(
                 QStringLiteral("verifRow")))
            titles << row->property("titulo").toString();
        return titles;
    }
    // Opens the entry's form and waits for it.
    template <typename T>
    T* openForm(const char* button, const char* dialogName)
    {
        child<QPushButton>(QString::fromLatin1(button))->click();
        return waitDialog<T>(QString::fromLatin1(dialogName));
    }
    // Writes the queue straight into the company's stored preference, as if earlier requests had
    // failed for lack of internet. Entry 0 has the key "v:s0:03" and a body for sale "s0" of type
    // "03", so the key repeats what the body holds. Call it before open(), so that the first load
    // finds the entries.
    void setQueue(int entries)
    {
        ojson cola = ojson::array();
        for (int i = 0; i < entries; ++i)
            cola.push_back({{"clave", "v:s" + std::to_string(i) + ":03"}, {"path", "/emitir"},
                            {"body", {{"tipo_doc", "03"}, {"sale_id", "s" + std::to_string(i)}}},
                            {"sale_id", "s" + std::to_string(i)}, {"creado", 1}});
        runTask(testDatabase().setPref(ColaFact::prefCola(SeededDatabase::companyId),
                                                QString::fromStdString(cola.dump())));
    }
};

// Typed key by key; letters outside ASCII are inserted as an input method would.
void typeInto(QLineEdit* e, const QString& text)
{
    // Going character by character lets a field's input rules act on each one, as with real
    // typing; a ninth digit in an eight-digit field is dropped this way.
    for (const QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClicks(e, QString(ch));
        else
            e->insert(QString(ch));
    }
}

// Clears the field first, so a value the form filled in does not mix with the typed one. A failed
// check returns from this helper only: the calling test runs on, already marked as failed.
void type(QWidget* dialog, const char* name, const QString& text)
{
    auto* e = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    QVERIFY2(e, name);
    e->clear();
    typeInto(e, text);
}

void choose(QWidget* dialog, const char* name)
{
    auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    b->click();
}

// Selects by the code stored with the item, not by its visible text. An unknown code gives index
// -1, which leaves the combo without a selection and is not reported here; it shows up later in
// the checks on the form or the body sent.
void chooseData(QWidget* dialog, const char* name, const QString& code)
{
    auto* c = dialog->findChild<QComboBox*>(QString::fromLatin1(name));
    QVERIFY2(c, name);
    c->setCurrentIndex(c->findData(code));
}

// The outcome dialog's title and text, closed afterwards.
QPair<QString, QString> closeOutcome(const QString& name)
{
    // When no dialog comes the result is a pair of empty strings, so the caller's comparison fails
    // with a readable difference instead of a crash.
    QDialog* d = waitDialog(name);
    if (!d)
        return {};
    // The texts are copied before the click, since the dialog may be gone once its button has been
    // pressed.
    const QPair<QString, QString> shown{d->findChild<QLabel*>(QStringLiteral("avisoTitulo"))->text(),
                                        d->findChild<QLabel*>(QStringLiteral("avisoTexto"))->text()};
    d->findChild<QPushButton*>(QStringLiteral("avisoBoton"))->click();
    return shown;
}

// Picks the customer of that name in the customer picker.
void pickCustomer(const QString& name)
{
    auto* picker = waitDialog<ClientePicker>(QStringLiteral("clientePicker"));
    QVERIFY(picker);
    // Until the picker has loaded, its model may have no rows and the search below would find
    // nobody.
    QTRY_VERIFY(picker->cargado());
    QListView* list = picker->lista();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        // A row's text is the name, a line break and further data. Including the break in the
        // prefix makes the name match whole: "Anne Martin" does not pick "Anne Martinez".
        if (index.data().toString().startsWith(name + QLatin1Char('\n'))) {
            // The row has to be inside the viewport, because the click goes to the centre of its
            // visible rectangle.
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
            QTRY_VERIFY(!picker->isVisible());
            return;
        }
    }
    QFAIL("customer not listed");
}

// Accepts a string made of the prefix followed by a random (version 4) UUID. The test
// rfind(prefix, 0) == 0 means "starts with", and holds for the empty prefix too. Malformed text
// after the prefix parses to a null UUID and is refused.
bool uuidV4(const ojson& value, const std::string& prefix = {})
{
    if (!value.is_string())
        return false;
    const std::string text = value.get<std::string>();
    if (text.rfind(prefix, 0) != 0)
        return false;
    const QUuid id = QUuid::fromString(QString::fromStdString(text.substr(prefix.size())));
    return !id.isNull() && id.version() == QUuid::Random;
}

#define SAME_JSON(got, want) QCOMPARE(QString::fromStdString((got).dump()), QString::fromStdString((want).dump()))

} // namespace

// A test prepares its Fixture, calls open(), works the screen through object names and then
// compares what is shown or what the fake service received. Object names, item roles and Spanish
// texts are thus part of what these tests hold fixed.
class TestElectronicos : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }
    // Qt Test calls this after each test function and data row, even a failed one, so a shortened
    // timeout never reaches the next test.
    void cleanup() { factTimeouts() = FactTimeouts{}; }

    void sinConexionConfigurada()
    {
        Fixture f(false);
        f.open();
        QCOMPARE(f.panelTitles(), QStringList{"Falta conectar con el servicio de facturación electrónica."});
        QCOMPARE(f.listMessage(), QStringLiteral("Falta conectar con el servicio de facturación electrónica (ruta y "
                                                 "token en Ajustes > Facturación SUNAT)."));
        // The fake service is running all the same; a count of zero shows that the screen does not
        // try to call anything without a configured connection.
        QCOMPARE(f.service.server.count(), size_t(0));
    }

    void servicioInalcanzable()
    {
        // Here a connection is configured but the server does not answer, which has to read
        // differently from having no connection set up.
        Fixture f(true, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        f.open();
        QVERIFY(f.screen->verificacion()->sinConexion);
        QCOMPARE(f.panelTitles(), QStringList{"Sin conexión con el servidor de facturación"});
        QCOMPARE(f.listMessage(), QStringLiteral("Sin conexión: no se puede cargar el historial."));
    }

    void listaAntesYDespuesDeCaerse()
    {
        Fixture f;
        f.open(ojson::array({doc("d1", "03", "B001-1", "ACEPTADO", true, 10)}));
        QVERIFY(f.listShown());
        // The service goes away: the list read before stays.
        f.session.connectInvoicing(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        f.child<QToolButton>(QStringLiteral("verifRefresh"))->click();
        // Both conditions are needed: right after the click loading() may still be false from the
        // previous load, and only the new verification sets sinConexion.
        QTRY_VERIFY(!f.screen->loading() && f.screen->verificacion()->sinConexion);
        QVERIFY(f.listShown());
        // With no earlier list the same failure shows a message instead, as servicioInalcanzable
        // checks.
        QCOMPARE(f.screen->documentos().size(), 1);
    }

    void tarjetaDeCola_data()
    {
        // The three counts cover the hidden card, the singular text and the plural text.
        QTest::addColumn<int>("entries");
        QTest::newRow("empty") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void tarjetaDeCola()
    {
        QFETCH(int, entries);
        Fixture f;
        f.setQueue(entries);
        f.open();
        auto* card = f.child<QWidget>(QStringLiteral("colaCard"));
        // Opening the screen does not send the queue by itself: the card still counts every entry
        // after the first load.
        QCOMPARE(card->isVisible(), entries > 0);
        if (entries > 0)
            QCOMPARE(f.child<QLabel>(QStringLiteral("colaTitulo"))->text(),
                     QString::number(entries) + (entries == 1 ? QStringLiteral(" solicitud esperando internet")
                                                              : QStringLiteral(" solicitudes esperando internet")));
        // Queued requests are not documents yet, so the list reads as empty whatever the size of
        // the queue.
        QCOMPARE(f.listMessage(), QStringLiteral("Aún no hay comprobantes electrónicos."));
    }

    void enviarCola()
    {
        Fixture f;
        f.setQueue(1);
        f.open();
        f.child<QPushButton>(QStringLiteral("colaEnviar"))->click();
        QTRY_COMPARE(snackText(f.screen), QStringLiteral("1 solicitud enviada"));
        // Polled, since the notice can appear before the card has been updated.
        QTRY_VERIFY(!f.child<QWidget>(QStringLiteral("colaCard"))->isVisible());
        QCOMPARE(f.screen->documentos().size(), 1); // reloaded: the boleta the queue sent
    }

    void filasPorEstado()
    {
        Fixture f;
        // Each document stands for one state, and the expected rows below are matched to them by
        // position. The unknown type "99" is there for the generic name "Comprobante".
        f.open(ojson::array({
            doc("a", "01", "F001-7", "ACEPTADO", true, 118, std::string("La Factura ha sido aceptada")),
            doc("g", "09", "T001-2", "EN_PROCESO", false),
            doc("g2", "09", "T001-3", "ACEPTADO", true),
            doc("r", "03", "B001-9", "RECHAZADO", false, 0, std::string("El RUC no existe")),
            doc("p", "20", "R001-1", "PENDIENTE", false, 0, std::nullopt, true),
            doc("x", "99", "Z-1", "GENERADA_DEMO", false),
        }));
        QVERIFY(f.listShown());
        struct Want {
            QString name;
            QString estado;
            QColor color;
            QString subtitulo;
            QStringList menu;
        };
        // One colour per meaning: a document on its way is never red, a test
        // document has the colour of test mode.
        const QColor green(0x2E, 0x7D, 0x32), orange(0xEF, 0x6C, 0x00), red(0xC6, 0x28, 0x28), blue(0x19, 0x76, 0xD2);
        // The subtitle is the total for the accepted invoice, even though it has a message, and
        // the message for the rejected one. A total of 0 gives no subtitle. The CDR is offered
        // only on the accepted rows, and the status query only on the guide still in process.
        const QList<Want> wants = {
            {"Factura F001-7", "Aceptado por SUNAT", green, "S/ 118.00",
             {"Ver detalle", "Descargar XML", "Descargar CDR"}},
            {"Guía de remisión T001-2", "En proceso en SUNAT", orange, "",
             {"Ver detalle", "Consultar estado en SUNAT", "Descargar XML"}},
            {"Guía de remisión T001-3", "Aceptado por SUNAT", green, "", {"Ver detalle", "Descargar XML", "Descargar CDR"}},
            {"Boleta B001-9", "Rechazado por SUNAT", red, "El RUC no existe", {"Ver detalle", "Descargar XML"}},
            {"Retención R001-1", "Pendiente de envío a SUNAT", orange, "", {"Ver detalle", "Descargar XML"}},
            {"Comprobante Z-1", "Generado en modo de prueba (no enviado)", blue, "", {"Ver detalle", "Descargar XML"}},
        };
        auto* list = f.child<QListView>(QStringLiteral("cpeList"));
        QCOMPARE(list->model()->rowCount(), int(wants.size()));
        for (int row = 0; row < wants.size(); ++row) {
            const QModelIndex i = list->model()->index(row, 0);
            QCOMPARE(i.data(Qt::DisplayRole).toString(), wants[row].name);
            // The roles after UserRole carry what the row is drawn from: +2 the state's text, +3
            // its colour, +4 the subtitle and +5 the test mark.
            QCOMPARE(i.data(Qt::UserRole + 2).toString(), wants[row].estado);
            QCOMPARE(i.data(Qt::UserRole + 3).value<QColor>(), wants[row].color);
            QCOMPARE(i.data(Qt::UserRole + 4).toString(), wants[row].subtitulo);
            QMenu* menu = f.screen->abrirMenu(row);
            QStringList texts;
            for (QAction* a : menu->actions())
                texts << a->text();
            // Closed before the comparison, because a failing QCOMPARE returns at once and would
            // leave the popup open.
            menu->close();
            QCOMPARE(texts, wants[row].menu);
        }
        // Row 4 is the document built with demo set. It keeps the orange of a pending one, so the
        // flag adds the mark without changing the colour, while row 5 is blue through its state
        // alone.
        QVERIFY(list->model()->index(4, 0).data(Qt::UserRole + 5).toBool()); // "Prueba"
    }

    void detalleYConsulta()
    {
        Fixture f;
        // An accepted invoice with everything the detail can show: a message, observations, a hash
        // and the note that cancelled it.
        ojson anulado = doc("a", "01", "F001-7", "ACEPTADO", true, 118, std::string("Aceptada"));
        anulado["observaciones"] = {"Obs uno", "Obs dos"};
        anulado["hash"] = "abc=";
        anulado["anulacion"] = {{"numero", "FC01-3"}};
        f.open(ojson::array({anulado, doc("g", "09", "T001-2", "EN_PROCESO", false)}));

        // Tapping the row shows its detail.
        auto* list = f.child<QListView>(QStringLiteral("cpeList"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        // closeOutcome also closes the detail, which must not stay open over the next step.
        const auto detalle = closeOutcome(QStringLiteral("detalleDialog"));
        QCOMPARE(detalle.first, QStringLiteral("Factura F001-7"));
        // The observations alone change the state's text: the document is ACEPTADO, yet it reads
        // "Aceptado con observaciones" instead of "Aceptado por SUNAT". A blank line separates the
        // blocks, and the hash and the cancelling note share the last one.
        QCOMPARE(detalle.second, QStringLiteral("Aceptado con observaciones\n\nAceptada\n\nObservaciones:\n- Obs uno\n- "
                                                "Obs dos\n\nHash: abc=\nAnulado con: FC01-3"));

        // Earlier loads have already asked for the list, so the count is taken now and only the
        // difference is checked.
        const size_t lists = f.service.requestsTo("GET /api/comprobantes");
        // The first argument is the row in the list: 1 is the guide "g", whose id must appear in
        // the request.
        runTask(f.screen->_accion(1, QStringLiteral("consultar")));
        QCOMPARE(snackText(f.screen), QStringLiteral("T001-2: Aceptado por SUNAT"));
        QCOMPARE(f.service.bodies("consultar_guia").back(), (ojson{{"operacion", "consultar_guia"}, {"id", "g"}}));
        // One more request for the list: the query reloads it, so the row does not keep its old
        // state.
        QCOMPARE(f.service.requestsTo("GET /api/comprobantes"), lists + 1);
    }

    void descargas()
    {
        Fixture f;
        // The second number contains slashes and "..", to see what becomes of it in a file name.
        f.open(ojson::array({doc("a", "01", "F001-7", "ACEPTADO", true), doc("b", "03", "../../B001/8", "ACEPTADO", true)}));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("guardado.xml"));
        // Sets the path the next file dialog will give back, so no real dialog has to be answered.
        FileDialogs::setNextAnswer(path);
        runTask(f.screen->_accion(0, QStringLiteral("xml")));
        QCOMPARE(snackText(f.screen), QStringLiteral("Archivo guardado"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The content carries the document's id, which shows that the file of row 0 was fetched.
        QCOMPARE(file.readAll(), QByteArray("<Invoice id=\"a\"/>"));
        FileDialogs::Request asked = FileDialogs::answeredRequests().last();
        QCOMPARE(asked.title, QStringLiteral("Guardar XML"));
        QCOMPARE(asked.suggestedName, QStringLiteral("F001-7.xml"));

        // A cancelled dialog writes nothing; the name proposed never climbs folders.
        FileDialogs::setNextAnswer(std::nullopt);
        runTask(f.screen->_accion(1, QStringLiteral("cdr")));
        asked = FileDialogs::answeredRequests().last();
        QCOMPARE(asked.title, QStringLiteral("Guardar CDR"));
        // The number "../../B001/8" becomes "_.._B001_8": the slashes turn into underscores and
        // the leading dots are gone, so the name can neither point to another folder nor begin as
        // a hidden file.
        QCOMPARE(asked.suggestedName, QStringLiteral("_.._B001_8.zip"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"guardado.xml"});

        // A refused download is reported, and no dialog is asked for.
        f.service.setOverride([](const FakeRequest& r) -> std::optional<FakeAnswer> {
            // Only the download is refused; an empty result leaves the other requests to the fake
            // service's normal answers.
            if (r.path == "/api/archivo")
                return FakeAnswer::json({{"error", "x"}}, 404);
            return std::nullopt;
        });
        runTask(f.screen->_accion(0, QStringLiteral("xml")));
        QCOMPARE(snackText(f.screen), QStringLiteral("No se pudo descargar el archivo (404)"));
        // Still the two requests from before. The file is therefore downloaded first and the place
        // to save it asked for afterwards, an order that spares the user a pointless question.
        QCOMPARE(FileDialogs::answeredRequests().size(), 2);
    }

    void tipoRechazadoAbreLaVerificacion()
    {
        Fixture f;
        // The company as a whole is not ready, and no type is listed on its own; that is enough to
        // block the note.
        f.service.setVerificacion({{"listo", false},
                                   {"problemas", {{{"codigo", "CERT"}, {"mensaje", "Falta el certificado"},
                                                   {"solucion", "Cárguelo en Ajustes"}}}},
                                   {"avisos", ojson::array()}});
        f.open();
        f.child<QPushButton>(QStringLiteral("btnNota"))->click();
        QDialog* d = waitDialog(QStringLiteral("verificacionDialog"));
        QVERIFY(d);
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("verificacionTitulo"))->text(),
                 QStringLiteral("No se puede emitir todavía"));
        // The explanation takes the place of the form; it does not open on top of it.
        QVERIFY(!dialogShown(QStringLiteral("notaDialog")));
        d->findChild<QPushButton*>(QStringLiteral("verificacionEntendido"))->click();
        QTRY_VERIFY(!dialogShown(QStringLiteral("verificacionDialog")));
    }

    // A company ready for everything but guides: the guide's button says
    // why guides are blocked, not that all is ready.
    void guiaBloqueadaMuestraSuMotivo()
    {
        Fixture f;
        // "listo" is true and "problemas" is empty, so only the entry for "09", the guide, holds
        // it back. Code that looked at "listo" alone would open the form.
        f.service.setVerificacion({{"listo", true},
                                   {"problemas", ojson::array()},
                                   {"avisos", ojson::array()},
                                   {"tipos", {{"09", false}}},
                                   {"razones", {{"09", "Faltan las credenciales de guías (client_id)"}}}});
        f.open();
        f.child<QPushButton>(QStringLiteral("btnGuia"))->click();
        QDialog* d = waitDialog(QStringLiteral("verificacionDialog"));
        QVERIFY(d);
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("verificacionTitulo"))->text(),
                 QStringLiteral("No se puede emitir todavía"));
        QStringList titles;
        for (QWidget* row : d->findChildren<QWidget*>(QStringLiteral("verifRow")))
            titles << row->property("titulo").toString();
        // The only row comes from "razones" under "09", as there is no general problem to list.
        QCOMPARE(titles, QStringList{"Faltan las credenciales de guías (client_id)"});
        QVERIFY(!dialogShown(QStringLiteral("guiaDialog")));
        d->findChild<QPushButton*>(QStringLiteral("verificacionEntendido"))->click();
        QTRY_VERIFY(!dialogShown(QStringLiteral("verificacionDialog")));
    }

    void notaDeCredito()
    {
        Fixture f;
        // A passport is not among the document kinds this form sends as such, which matters when
        // the customer is picked below.
        f.session.db.addCustomer({QStringLiteral("Anne Martin"), QStringLiteral("PASAPORTE"), QStringLiteral("X1234567")});
        f.open();
        auto* d = f.openForm<NotaDialog>("btnNota", "notaDialog");
        QVERIFY(d);
        QCOMPARE(d->findChild<QPushButton*>(QStringLiteral("formConfirmar"))->text(), QStringLiteral("Emitir nota"));
        // Reason "06" of a credit note becomes "01" for a debit note and stays "01" back.
        chooseData(d, "notaMotivo", QStringLiteral("06"));
        // "06" does not exist among the debit note's reasons, so the selection falls back to the
        // first one. Going back to a credit note keeps "01", which both lists have.
        choose(d, "notaTipo_08");
        QCOMPARE(d->findChild<QComboBox*>(QStringLiteral("notaMotivo"))->currentData().toString(), QStringLiteral("01"));
        QCOMPARE(d->findChild<QComboBox*>(QStringLiteral("notaMotivo"))->count(), 3);
        choose(d, "notaTipo_07");
        QCOMPARE(d->findChild<QComboBox*>(QStringLiteral("notaMotivo"))->currentData().toString(), QStringLiteral("01"));
        chooseData(d, "notaMotivo", QStringLiteral("07"));
        choose(d, "notaDocAfectado_03");
        // Typed in lower case with leading zeros: "b001-00045" has to leave as series "B001" and
        // the number 45.
        type(d, "notaSerieNumero", QStringLiteral("b001-00045"));
        type(d, "notaDescripcion", QStringLiteral("devolución de un ítem"));
        choose(d, "notaElegirCliente");
        pickCustomer(QStringLiteral("Anne Martin"));
        // The passport ends up under DNI, so the body carries tipoDoc "1" with the customer's
        // number unchanged.
        QTRY_VERIFY(d->findChild<QPushButton*>(QStringLiteral("notaClienteTipo_DNI"))->isChecked());

        LineasEditor* lines = d->editor();
        // A document needs at least one line, so the only line cannot be removed; the button comes
        // alive with the second.
        QVERIFY(!lines->botonQuitar(0)->isEnabled());
        lines->botonAgregar()->click();
        QCOMPARE(lines->count(), 2);
        QVERIFY(lines->botonQuitar(0)->isEnabled());
        QTest::keyClicks(lines->campo(0, LineasEditor::Campo::descripcion), QStringLiteral("Arroz 5 kg"));
        // The quantity starts filled in, and typing without clearing would add to that value.
        lines->campo(0, LineasEditor::Campo::cantidad)->clear();
        // The decimal comma is accepted: "1,5" is sent as 1.5 and the price "21,90" as 21.9.
        QTest::keyClicks(lines->campo(0, LineasEditor::Campo::cantidad), QStringLiteral("1,5"));
        QTest::keyClicks(lines->campo(0, LineasEditor::Campo::precio), QStringLiteral("21,90"));
        QTest::keyClicks(lines->campo(1, LineasEditor::Campo::descripcion), QStringLiteral("Bolsa"));
        // A third line is added and removed again; it must leave no trace in the body.
        lines->botonAgregar()->click();
        lines->botonQuitar(2)->click();
        QCOMPARE(lines->count(), 2);

        choose(d, "formConfirmar");
        const auto outcome = closeOutcome(QStringLiteral("resultadoDialog"));
        QCOMPARE(outcome.first, QStringLiteral("Nota de crédito FC01-1"));
        QCOMPARE(outcome.second, QStringLiteral("Generado en modo de prueba (no enviado)\n\nGenerado en modo de prueba"));

        const std::vector<ojson> sent = f.service.bodies("emitir");
        // Exactly one request: a single confirmation must not issue the note twice.
        QCOMPARE(sent.size(), size_t(1));
        ojson body = sent[0];
        // The reference is new on each run, so its form is checked first and a fixed text then
        // takes its place, which lets the whole body be compared.
        QVERIFY(uuidV4(body["sale_id"], "nota-"));
        body["sale_id"] = "<ref>";
        // The second line shows the defaults: its untouched quantity goes out as 1.0 and its empty
        // price as 0.0. The description typed in lower case is expected in capitals, accents
        // included.
        const ojson want = {
            {"operacion", "emitir"},
            {"tipo_doc", "07"},
            {"sale_id", "<ref>"},
            {"moneda", "PEN"},
            {"incluye_igv", true},
            {"cliente", {{"tipoDoc", "1"}, {"numDoc", "X1234567"}, {"nombre", "Anne Martin"}}},
            {"doc_afectado", {{"tipo_doc", "03"}, {"serie", "B001"}, {"correlativo", 45}}},
            {"motivo", {{"codigo", "07"}, {"descripcion", "DEVOLUCIÓN DE UN ÍTEM"}}},
            {"items",
             {{{"descripcion", "Arroz 5 kg"}, {"cantidad", 1.5}, {"precioUnitario", 21.9}, {"afectacion", "10"},
               {"porcentajeIgv", 18.0}},
              {{"descripcion", "Bolsa"}, {"cantidad", 1.0}, {"precioUnitario", 0.0}, {"afectacion", "10"},
               {"porcentajeIgv", 18.0}}}},
        };
        SAME_JSON(body, want);
        // The screen reloaded after the form closed and lists the note.
        QTRY_COMPARE(f.screen->documentos().size(), 1);
    }

    void notaSinRespuestaNoSeEncola()
    {
        Fixture f;
        f.open();
        // Shortened only after open(), and well below the 3000 ms the answer takes. The request
        // does reach the service, but the client gives up first and cannot know whether the note
        // was issued.
        factTimeouts().emision = 300;
        f.service.setOverride([](const FakeRequest& r) -> std::optional<FakeAnswer> {
            // Only the POST to /api is slow; the screen's other requests are answered as usual.
            if (r.path != "/api" || r.method != "POST")
                return std::nullopt;
            FakeAnswer slow = FakeAnswer::json(ojson::object());
            slow.delayMs = 3000;
            return slow;
        });
        auto* d = f.openForm<NotaDialog>("btnNota", "notaDialog");
        QVERIFY(d);
        choose(d, "formConfirmar");
        // The user is told to try again, and the outcome dialog stays away because there is no
        // outcome to show.
        QTRY_COMPARE(snackText(f.screen), QStringLiteral("Sin conexión con el servidor de facturación. Intente de nuevo."));
        QVERIFY(!dialogShown(QStringLiteral("resultadoDialog")));
        // Unlike the requests in setQueue, an unanswered note is not kept for sending later;
        // repeating it is left to the user.
        QCOMPARE(runTask(fs().pendientesEnCola(*f.session.auth->company())), 0);
    }

    void notaRechazada()
    {
        Fixture f;
        f.open();
        f.service.setOverride([](const FakeRequest& r) -> std::optional<FakeAnswer> {
            // The service answers here, but refuses the note with a 422. That leads to an error
            // dialog with its reasons, not to the notice used for a lost connection.
            if (r.path == "/api" && r.method == "POST")
                return FakeAnswer::json({{"errors", "El comprobante B001-45 no existe"}, {"detalles", {"Revise la serie"}}}, 422);
            return std::nullopt;
        });
        auto* d = f.openForm<NotaDialog>("btnNota", "notaDialog");
        QVERIFY(d);
        choose(d, "formConfirmar");
        const auto outcome = closeOutcome(QStringLiteral("emisionErrorDialog"));
        QCOMPARE(outcome.first, QStringLiteral("No se pudo emitir"));
        // Each entry of "detalles" goes on a line of its own after the main error, with a dash
        // before it.
        QCOMPARE(outcome.second, QStringLiteral("El comprobante B001-45 no existe\n- Revise la serie"));
    }

    void textosDelServicioSinMarcado()
    {
        Fixture f;
        // Markup in both the number and the message, two texts that the screen takes from the
        // service and shows.
        f.open(ojson::array({doc("g", "09", "<b>T001-2</b>", "EN_PROCESO", false, 0, std::string("<img src=\"x\">"))}));
        // The model passes the text on unchanged; it is neither stripped nor escaped, so it must
        // be drawn as plain text.
        QCOMPARE(f.child<QListView>(QStringLiteral("cpeList"))->model()->index(0, 0).data(Qt::UserRole + 4).toString(),
                 QStringLiteral("<img src=\"x\">"));
        f.service.setOverride([](const FakeRequest& r) -> std::optional<FakeAnswer> {
            if (r.path == "/api" && r.method == "POST")
                return FakeAnswer::json({{"error", "<h1>Rechazado</h1>"}}, 422);
            return std::nullopt;
        });
        runTask(f.screen->_accion(0, QStringLiteral("consultar")));
        const Snack* snack = Snack::current(f.screen);
        QVERIFY(snack);
        auto* label = snack->findChild<QLabel*>(QStringLiteral("snackText"));
        // A QLabel left to guess its format would render the tags as rich text. With PlainText the
        // user sees them as they were written.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), QStringLiteral("<h1>Rechazado</h1>"));
        // Started without waiting for it to finish, because the test itself has to inspect the
        // open dialog and close it at the end.
        fireAndForget(f.screen->_accion(0, QStringLiteral("detalle")));
        QDialog* d = waitDialog(QStringLiteral("detalleDialog"));
        QVERIFY(d);
        for (const QLabel* l : d->findChildren<QLabel*>()) {
            // Empty labels and those holding a picture show no text from the service, so their
            // format does not matter.
            if (!l->text().isEmpty() && l->pixmap().isNull())
                QCOMPARE(l->textFormat(), Qt::PlainText);
        }
        d->findChild<QPushButton*>(QStringLiteral("avisoBoton"))->click();
    }

    void certificados_data()
    {
        QTest::addColumn<QString>("clase");
        QTest::newRow("retencion") << "retencion";
        QTest::newRow("percepcion") << "percepcion";
    }
    void certificados()
    {
        QFETCH(QString, clase);
        // One dialog class serves both certificates. This flag picks the button, the titles, the
        // operation and the JSON keys that differ, while all the steps stay the same.
        const bool percepcion = clase == QLatin1String("percepcion");
        Fixture f;
        f.open();
        auto* d = f.openForm<RetPercDialog>(percepcion ? "btnPercepcion" : "btnRetencion", "retPercDialog");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), percepcion ? QStringLiteral("Comprobante de percepción")
                                              : QStringLiteral("Comprobante de retención"));
        // A customer with a CE is taken as a RUC here.
        d->copiarCliente(Customer{QString(), QString(), QStringLiteral("CE"), QStringLiteral("20100070970"),
                                  QStringLiteral("Comercial Andina SAC")});
        // The checked RUC button is what becomes tipoDoc "6" in the body.
        QVERIFY(d->findChild<QPushButton*>(QStringLiteral("rpTipo_RUC"))->isChecked());
        chooseData(d, "rpRegimen", QStringLiteral("02"));
        type(d, "rpDocNumero", QStringLiteral("f001-77"));
        // The exchange rate is asked for only with a foreign currency, so its field stays hidden
        // until USD is chosen.
        QVERIFY(!d->tipoCambioVisible());
        choose(d, "rpMoneda_USD");
        QVERIFY(d->tipoCambioVisible());
        // Amounts and rate are typed with a decimal comma: "1180,50" is sent as 1180.5, "1145,09"
        // as 1145.09 and "3,745" as 3.745.
        type(d, "rpImporteTotal", QStringLiteral("1180,50"));
        type(d, "rpImporte", QStringLiteral("1145,09"));
        type(d, "rpTipoCambio", QStringLiteral("3,745"));
        // The payment date through the date picker: the day after the related document.
        const QDate hoy = QDate::currentDate();
        d->findChild<QPushButton*>(QStringLiteral("rpFechaPago"))->click();
        auto* picker = waitDialog<FechaPicker>(QStringLiteral("fechaPicker"));
        QVERIFY(picker);
        // The payment may lie from 30 days back to 60 days ahead; the day chosen below falls
        // inside that range.
        QCOMPARE(picker->calendario()->minimumDate(), hoy.addDays(-30));
        QCOMPARE(picker->calendario()->maximumDate(), hoy.addDays(60));
        picker->calendario()->setSelectedDate(hoy.addDays(1));
        picker->findChild<QPushButton*>(QStringLiteral("fechaAceptar"))->click();
        const QString pagoTexto = (percepcion ? QStringLiteral("Fecha de cobro: ") : QStringLiteral("Fecha de pago: "))
                                  + hoy.addDays(1).toString(QStringLiteral("dd/MM/yyyy"));
        // Polled, since the form takes over the date only after the picker has closed. The label
        // speaks of "cobro" for a perception and of "pago" for a retention.
        QTRY_COMPARE(d->findChild<QPushButton*>(QStringLiteral("rpFechaPago"))->text(), pagoTexto);
        choose(d, "formConfirmar");
        // The texts are not compared here; the dialog is closed so that the form can finish.
        closeOutcome(QStringLiteral("resultadoDialog"));

        const std::vector<ojson> sent = f.service.bodies(percepcion ? "generar_percepcion" : "generar_retencion");
        QCOMPARE(sent.size(), size_t(1));
        ojson body = sent[0];
        // The reference is a bare UUID in this case, without the "nota-" prefix that notes use.
        QVERIFY(uuidV4(body["ref"]));
        body["ref"] = "<ref>";
        const std::string fecha = hoy.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        // Choosing a payment date other than today tells the two dates apart: the exchange rate
        // and the payment must carry this one, while fechaEmision, never touched in the form,
        // stays at today.
        const std::string pago = hoy.addDays(1).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        const ojson want = {
            {"operacion", percepcion ? "generar_percepcion" : "generar_retencion"},
            {"ref", "<ref>"},
            {"regimen", "02"},
            {percepcion ? "cliente" : "proveedor",
             {{"tipoDoc", "6"}, {"numDoc", "20100070970"}, {"nombre", "Comercial Andina SAC"}}},
            {"detalles",
             {{{"tipoDoc", "01"},
               {"numDoc", "F001-77"},
               {"fechaEmision", fecha},
               {"impTotal", 1180.5},
               {"moneda", "USD"},
               {"tipoCambio", {{"factor", 3.745}, {"fecha", pago}}},
               {percepcion ? "cobros" : "pagos", {{{"importe", 1145.09}, {"moneda", "USD"}, {"fecha", pago}}}}}}},
        };
        SAME_JSON(body, want);
    }

    void guiaPrivada()
    {
        Fixture f;
        // Written to the database, so the session has to reload its company before the screen
        // opens; otherwise the form would start from the old address.
        f.session.db.setCompanyColumn(QStringLiteral("address"), QStringLiteral("Jr. Unión 100, Lima"));
        f.session.reloadCompany();
        f.open();
        auto* d = f.openForm<QDialog>("btnGuia", "guiaDialog");
        QVERIFY(d);
        QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("guiaPartidaDireccion"))->text(),
                 QStringLiteral("Jr. Unión 100, Lima"));
        // The form opens with the public carrier's fields. Choosing modality "02" swaps them for
        // the vehicle and the driver.
        QVERIFY(d->findChild<QWidget*>(QStringLiteral("guiaPublico"))->isVisible());
        choose(d, "guiaElegirCliente");
        pickCustomer(QStringLiteral("Comercial Andina SAC"));
        // Polled, because the form is filled in after the picker closes. The customer's RUC also
        // switches the document kind, which becomes tipoDoc "6".
        QTRY_VERIFY(d->findChild<QLineEdit*>(QStringLiteral("guiaDestNumero"))->text() == QStringLiteral("20100070970"));
        QVERIFY(d->findChild<QPushButton*>(QStringLiteral("guiaDestTipo_RUC"))->isChecked());
        // Only the code is chosen here; the body must also carry its description, "Otros".
        chooseData(d, "guiaMotivo", QStringLiteral("13"));
        chooseData(d, "guiaModalidad", QStringLiteral("02"));
        QVERIFY(!d->findChild<QWidget*>(QStringLiteral("guiaPublico"))->isVisible());
        QVERIFY(d->findChild<QWidget*>(QStringLiteral("guiaPrivado"))->isVisible());
        type(d, "guiaPeso", QStringLiteral("25,5"));
        // Packages are whole numbers, so "3.5" does not count as one and the body carries null.
        // The weight above accepts decimals, with "25,5" sent as 25.5.
        type(d, "guiaBultos", QStringLiteral("3.5"));
        // Ten digits are typed and six remain: "1501011234" leaves as "150101".
        type(d, "guiaPartidaUbigeo", QStringLiteral("1501011234"));
        type(d, "guiaLlegadaUbigeo", QStringLiteral("040101"));
        type(d, "guiaLlegadaDireccion", QStringLiteral("Calle Mercaderes 5, Arequipa"));
        type(d, "guiaPlaca", QStringLiteral("abc-123"));
        // Nine digits are typed and a DNI has eight, so "876543210" leaves as "87654321".
        type(d, "guiaChoferDni", QStringLiteral("876543210"));
        type(d, "guiaLicencia", QStringLiteral("q87654321"));
        type(d, "guiaChoferNombres", QStringLiteral("Luis"));
        type(d, "guiaChoferApellidos", QStringLiteral("Quispe"));
        auto* lines = d->findChild<LineasEditor*>(QStringLiteral("lineasEditor"));
        // A guide's lines have no price: campo gives null for it, and a unit, "NIU" at first, is
        // there instead.
        QVERIFY(!lines->campo(0, LineasEditor::Campo::precio));
        QCOMPARE(lines->campo(0, LineasEditor::Campo::unidad)->text(), QStringLiteral("NIU"));
        typeInto(lines->campo(0, LineasEditor::Campo::descripcion), QStringLiteral("Sacos de azúcar"));
        // setText replaces the value already in the field, so nothing has to be cleared first. The
        // unit "bg" is then sent in capitals.
        lines->campo(0, LineasEditor::Campo::cantidad)->setText(QStringLiteral("12"));
        lines->campo(0, LineasEditor::Campo::unidad)->setText(QStringLiteral("bg"));
        choose(d, "formConfirmar");
        const auto outcome = closeOutcome(QStringLiteral("resultadoDialog"));
        QCOMPARE(outcome.first, QStringLiteral("Guía de remisión T001-1"));

        // at(0) throws if no guide was sent, so the test cannot go on with an absent body.
        ojson body = f.service.bodies("generar_guia").at(0);
        QVERIFY(uuidV4(body["ref"]));
        body["ref"] = "<ref>";
        const std::string hoy = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        // The empty note and the refused package count are sent as explicit nulls, not left out.
        // The transfer date was not touched and is today's. The plate, the licence and the
        // driver's names were typed in lower or mixed case and are expected in capitals, while the
        // addresses keep their case.
        const ojson want = {
            {"operacion", "generar_guia"},
            {"ref", "<ref>"},
            {"tipo_doc", "09"},
            {"observacion", nullptr},
            {"destinatario", {{"tipoDoc", "6"}, {"numDoc", "20100070970"}, {"nombre", "Comercial Andina SAC"}}},
            {"envio",
             {{"codTraslado", "13"},
              {"desTraslado", "Otros"},
              {"modTraslado", "02"},
              {"pesoTotal", 25.5},
              {"numBultos", nullptr},
              {"fecTraslado", hoy},
              {"partida", {{"ubigeo", "150101"}, {"direccion", "Jr. Unión 100, Lima"}}},
              {"llegada", {{"ubigeo", "040101"}, {"direccion", "Calle Mercaderes 5, Arequipa"}}},
              {"vehiculo", {{"placa", "ABC-123"}}},
              {"choferes",
               {{{"tipo", "Principal"}, {"tipoDoc", "1"}, {"nroDoc", "87654321"}, {"nombres", "LUIS"},
                 {"apellidos", "QUISPE"}, {"licencia", "Q87654321"}}}}}},
            {"items", {{{"descripcion", "Sacos de azúcar"}, {"cantidad", 12.0}, {"unidad", "BG"}}}},
        };
        SAME_JSON(body, want);
    }

    void cancelarNoEmite()
    {
        Fixture f;
        f.open();
        auto* d = f.openForm<QDialog>("btnGuia", "guiaDialog");
        QVERIFY(d);
        choose(d, "formCancelar");
        QTRY_VERIFY(!dialogShown(QStringLiteral("guiaDialog")));
        // Waits until the screen is at rest before checking that nothing was sent, so that a
        // request still on its way would not go unnoticed.
        QTRY_VERIFY(!f.screen->loading());
        QCOMPARE(f.service.bodies("generar_guia").size(), size_t(0));
    }
};

QTEST_MAIN(TestElectronicos)
#include "test_electronicos.moc"
