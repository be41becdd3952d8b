// Sales' documents: the emission body, emission, the offline queue, voiding
// and refreshing, and the per-sale document cache.
#include "services/invoicing/facturacion_service.h"

#include "core/cents.h"
#include "core/errors.h"
#include "core/tax_type.h"
#include "data/app_database.h"
#include "data/clock.h"
#include "data/pref_store.h"
#include "data/sale_repo.h"
#include "platform/technical_log.h"
#include "services/invoicing/envios_en_curso.h"
#include "services/invoicing/json_text.h"

#include <QHash>
#include <exception>
#include <memory>

namespace {

using ojson = nlohmann::ordered_json;

std::string s(const QString& text)
{
    return text.toStdString();
}

// The queue as stored: a JSON list; anything else reads as empty.
ojson colaDe(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return ojson::array();
    ojson cola = parseJson(*stored);
    if (!cola.is_array())
        return ojson::array();
    return cola;
}

QSet<QString>& colasEnCurso()
{
    static QSet<QString> ids;
    return ids;
}

QString clave(const QString& saleId, const QString& tipoDoc)
{
    return QStringLiteral("v:") + saleId + QLatin1Char(':') + tipoDoc;
}

ojson clienteDe(const std::optional<Customer>& cliente)
{
    ojson c = ojson::object();
    if (!cliente || cliente->docNumber.trimmed().isEmpty()) {
        c["tipoDoc"] = "0";
        c["numDoc"] = "-";
        c["nombre"] = "CLIENTES VARIOS";
        return c;
    }
    const QString nombre = cliente->name.trimmed();
    c["tipoDoc"] = s(FacturacionService::tipoDocIdentidad(cliente->docType));
    c["numDoc"] = s(cliente->docNumber.trimmed());
    c["nombre"] = nombre.isEmpty() ? std::string("CLIENTE") : s(nombre);
    if (const QString d = cliente->address.trimmed(); !d.isEmpty())
        c["direccion"] = s(d);
    if (const QString e = cliente->email.trimmed(); !e.isEmpty())
        c["email"] = s(e);
    return c;
}

} // namespace

ojson FacturacionService::payloadVenta(const Company& company, const Sale& sale, const QString& tipoDoc,
                                       const std::optional<Customer>& cliente, const std::optional<ojson>& extras)
{
    ojson body = ojson::object();
    body["tipo_doc"] = s(tipoDoc);
    body["sale_id"] = s(sale.id);
    // Peru keeps UTC-5 all year: the date is the same whatever this computer's zone.
    body["fecha_emision"] = s(sale.date.toUTC().addSecs(-18000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    body["moneda"] = company.currencySymbol.contains(QLatin1Char('$')) ? "USD" : "PEN";
    // The rule the sale was recorded under, whatever the company uses today.
    body["incluye_igv"] = sale.pricesIncludeTax;
    // Amounts go as whole cents, the figures the sale stored.
    if (const Cents discount = Cents::orZero(sale.discount); discount > Cents())
        body["descuento_global"] = discount.toDouble();
    body["cliente"] = clienteDe(cliente);
    ojson items = ojson::array();
    for (const SaleItem& item : sale.items) {
        // Each line's own tax type (catalogue 07); exonerated and unaffected
        // lines carry no tax.
        const TaxType tipo = TaxTypes::resolve(item.taxType, sale.taxRate);
        ojson i = ojson::object();
        i["codigo"] = item.barcode.isEmpty() ? ojson(nullptr) : ojson(s(item.barcode));
        i["descripcion"] = s(item.productName);
        i["cantidad"] = item.quantity;
        i["precioUnitario"] = Cents::orZero(item.unitPrice).toDouble();
        i["afectacion"] = s(TaxTypes::afectacion(tipo));
        if (tipo == TaxType::Gravado)
            i["porcentajeIgv"] = sale.taxRate;
        else
            i["porcentajeIgv"] = 0;
        items.push_back(std::move(i));
    }
    body["items"] = std::move(items);
    if (extras && extras->is_object()) {
        for (auto it = extras->begin(); it != extras->end(); ++it)
            body[it.key()] = it.value();
    }
    return body;
}

QCoro::Task<CpeInfo> FacturacionService::emitirVenta(Company company, Sale sale, QString tipoDoc,
                                                     std::optional<Customer> cliente, std::optional<ojson> extras)
{
    const ojson body = payloadVenta(company, sale, tipoDoc, cliente, extras);
    const QString claveVenta = clave(sale.id, tipoDoc);

    // One sale, at most one document: none while the sale is being voided
    // or its document is already on its way.
    EnviosEnCurso& envios = EnviosEnCurso::instance();
    if (envios.anulando(sale.id))
        throw StateError(QStringLiteral("La venta se está anulando: no se emite su comprobante."));
    if (envios.enEnvio(sale.id))
        throw StateError(QStringLiteral("El comprobante de esta venta ya se está enviando."));
    const EnviosEnCurso::Envio marca(sale.id);
    co_await _unDocumentoPorVenta(company.id, sale.id, tipoDoc);

    // The entry is on disk before the request leaves: a kill or a power cut
    // while the answer is awaited leaves the document queued, and the service
    // deduplicates a resend by its "sale_id". An entry of an earlier failed
    // attempt is left where it is, as it is, until this attempt fails too.
    ojson entrada = ojson::object();
    entrada["clave"] = s(claveVenta);
    entrada["path"] = "/emitir";
    entrada["body"] = body;
    entrada["sale_id"] = s(sale.id);
    entrada["creado"] = _now();
    const bool yaEncolada = co_await _reservar(company.id, entrada);

    std::optional<CpeInfo> cpe;
    std::exception_ptr rechazo;
    try {
        QString method = QStringLiteral("POST");
        QString path = QStringLiteral("/emitir");
        const ojson answer = co_await _call(company, method, path, body, std::nullopt, timeouts().emision);
        cpe = _documento(answer);
    } catch (const FacturacionException&) {
        rechazo = std::current_exception();
    } catch (const TransportError&) {
        // No network or a time-out: the entry stays queued.
    } catch (const RespuestaIlegible&) {
        // An answer that names no document: the entry stays queued.
    } catch (const std::exception& e) {
        // Anything else leaves the entry queued too, and a trace.
        _registrar(QStringLiteral("Emisión de la venta %1 sin respuesta legible: %2").arg(sale.id, errorText(e)));
    }

    if (rechazo) {
        // The service answered with an error, or nothing is configured: the
        // caller is told and this attempt is not queued. An entry of an
        // earlier failed attempt stays where it was.
        if (!yaEncolada)
            co_await _quitarDeCola(company.id, claveVenta);
        std::rethrow_exception(rechazo);
    }
    if (!cpe) {
        // A second failed attempt replaces the first and goes to the end.
        if (yaEncolada)
            co_await _encolar(company.id, entrada);
        throw FacturacionEncolada();
    }

    // The service accepted the document: that is what the caller hears,
    // whatever happens to this computer's copy of it.
    bool guardado = false;
    try {
        co_await _guardarDeVenta(sale.id, *cpe);
        guardado = true;
    } catch (const std::exception& e) {
        // The entry stays: the next queue run sends it again, the service
        // answers the same document and the copy is written then.
        _registrar(QStringLiteral("El comprobante %1 de la venta %2 fue aceptado pero no se pudo guardar: %3")
                       .arg(cpe->numero, sale.id, errorText(e)));
    }
    if (guardado) {
        try {
            co_await _quitarDeCola(company.id, claveVenta);
        } catch (const std::exception& e) {
            // A leftover entry is sent again and the service answers the same document.
            _registrar(QStringLiteral("La entrada %1 quedó en la cola: %2").arg(claveVenta, errorText(e)));
        }
    }
    co_return *cpe;
}

QCoro::Task<int> FacturacionService::procesarCola(Company company)
{
    if (colasEnCurso().contains(company.id))
        co_return 0;
    colasEnCurso().insert(company.id);
    struct Running {
        QString id;
        ~Running() { colasEnCurso().remove(id); }
    } running{company.id};

    const ojson cola = co_await _leerCola(company.id);
    EnviosEnCurso& envios = EnviosEnCurso::instance();
    int enviados = 0;
    for (const ojson& entrada : cola) {
        const QString claveEntrada = jsonMemberText(entrada, "clave");
        const ojson path = entrada.is_object() ? entrada.value("path", ojson()) : ojson();
        const ojson body = entrada.is_object() ? entrada.value("body", ojson::object()) : ojson::object();
        const QString venta = jsonMemberText(entrada, "sale_id");
        std::optional<EnviosEnCurso::Envio> marca;
        if (!venta.isEmpty()) {
            // Its direct emission waits for the answer and settles it; the
            // entries after it go now.
            if (envios.enEnvio(venta))
                continue;
            // Its entry goes with the void under way.
            if (envios.anulando(venta))
                continue;
            marca.emplace(venta);
        }
        bool descartar = false;
        bool detener = false;
        try {
            // Settled since the run began (the sale voided, or its document
            // issued by a direct emission): nothing to send.
            const bool sigue = co_await _enCola(company.id, claveEntrada);
            if (!sigue)
                continue;
            // Voided on another computer: the document is never issued.
            if (!venta.isEmpty()) {
                const SaleRepo repo(company.id);
                const std::optional<QString> estado = co_await repo.statusOf(venta);
                if (estado && *estado != QLatin1String("emitida")) {
                    co_await _quitarDeCola(company.id, claveEntrada);
                    continue;
                }
            }
            QString method = QStringLiteral("POST");
            QString ruta = path.is_string() ? jsonText(path) : QStringLiteral("/emitir");
            const ojson answer = co_await _call(company, method, ruta, body, std::nullopt, timeouts().emision);
            // Only a readable document settles the entry: an empty answer, a
            // 204, an HTML page or a list leaves it queued and stops the run.
            CpeInfo cpe = _documento(answer);
            const QString devolucion = jsonMemberText(entrada, "return_id");
            if (!venta.isEmpty())
                co_await _guardarDeVenta(venta, std::move(cpe));
            else if (!devolucion.isEmpty()) {
                // A return's credit note is found by the return's id.
                cpe.tipoDoc = QStringLiteral("07");
                co_await _guardar(devolucion, std::move(cpe));
            }
            co_await _quitarDeCola(company.id, claveEntrada);
            ++enviados;
        } catch (const FacturacionException& e) {
            const int status = e.status.value_or(0);
            // The service rejected the document itself: it will never pass as it is.
            if (status >= 400 && status <= 499 && status != 401)
                descartar = true;
            else
                detener = true;
        } catch (const TransportError&) {
            detener = true;
        } catch (const RespuestaIlegible&) {
            detener = true;
        } catch (const std::exception& e) {
            _registrar(QStringLiteral("Envío de la cola detenido en %1: %2").arg(claveEntrada, errorText(e)));
            detener = true;
        }
        if (detener)
            break;
        if (descartar)
            co_await _quitarDeCola(company.id, claveEntrada);
    }
    co_return enviados;
}

bool FacturacionService::enEnvio(const QString& saleId)
{
    return EnviosEnCurso::instance().enEnvio(saleId);
}

QSet<QString> FacturacionService::ventasEnEnvio()
{
    return EnviosEnCurso::instance().ventasEnEnvio();
}

QCoro::Task<void> FacturacionService::anularVenta(Company company, Sale sale, bool notaEmitida)
{
    // From here no emission starts and no queue run sends this sale's entry.
    const EnviosEnCurso::Anulacion marca(sale.id);
    // A send under way has its answer first: an accepted document is not
    // left standing for a voided sale.
    co_await EnviosEnCurso::instance().esperar(sale.id);
    if (!notaEmitida) {
        const std::optional<CpeInfo> documento = co_await cacheDeVenta(sale.id);
        if (documento && documento->aceptado && !documento->numeroAnulacion)
            throw RequiereNotaCredito(*documento);
    }
    // The void and the removal of the sale's queued entries are one
    // transaction: no document of a voided sale is ever sent from here.
    SaleRepo::Settle settle = [cola = _prefCola(company.id), saleId = sale.id](SqlExecutor& ex) {
        const ojson stored = colaDe(PrefStore::read(ex, cola));
        ojson kept = ojson::array();
        for (const ojson& e : stored) {
            if (jsonMemberText(e, "sale_id") != saleId)
                kept.push_back(e);
        }
        if (kept.size() != stored.size())
            PrefStore::write(ex, cola, jsonDump(kept));
    };
    const SaleRepo repo(company.id);
    co_await repo.voidSale(std::move(sale), std::move(settle));
}

QCoro::Task<int> FacturacionService::pendientesEnCola(Company company)
{
    const ojson cola = co_await _leerCola(company.id);
    co_return static_cast<int>(cola.size());
}

QCoro::Task<QSet<QString>> FacturacionService::ventasEnCola(Company company)
{
    const ojson cola = co_await _leerCola(company.id);
    QSet<QString> ids;
    for (const ojson& entrada : cola) {
        if (entrada.is_object() && entrada.contains("sale_id") && entrada.at("sale_id").is_string())
            ids.insert(jsonText(entrada.at("sale_id")));
    }
    co_return ids;
}

QCoro::Task<std::optional<CpeInfo>> FacturacionService::cacheDeVenta(QString saleId)
{
    QStringList tipos;
    tipos << QStringLiteral("01") << QStringLiteral("03");
    for (const QString& tipo : tipos) {
        QString key = _prefCpe(saleId, tipo);
        const std::optional<QString> stored = co_await AppDatabase::instance().getPref(std::move(key));
        if (stored)
            co_return CpeInfo::fromJson(parseJson(*stored));
    }
    co_return std::nullopt;
}

QCoro::Task<CpeInfo> FacturacionService::anular(Company company, QString saleId, CpeInfo documento, QString motivo)
{
    ojson body = ojson::object();
    body["id"] = s(documento.id);
    body["motivo"] = s(motivo);
    body["modo"] = "nota_credito";
    QString method = QStringLiteral("POST");
    QString path = QStringLiteral("/anular");
    const ojson answer = co_await _call(company, method, path, std::move(body), std::nullopt, timeouts().emision);
    if (!answer.is_object() || !answer.contains("nota_credito"))
        throw RespuestaIlegible();
    const CpeInfo nota = _documento(answer.at("nota_credito"));
    // The cached document is replaced only by one that can be read.
    if (answer.contains("original") && _esDocumento(answer.at("original"))) {
        CpeInfo original = CpeInfo::fromJson(answer.at("original"));
        co_await _guardar(saleId, std::move(original));
    }
    co_return nota;
}

QCoro::Task<std::optional<CpeInfo>> FacturacionService::actualizar(Company company, QString saleId, QString tipoDoc)
{
    ojson answer;
    bool desconocido = false;
    try {
        FactQuery query;
        query.emplace_back(QStringLiteral("sale_id"), saleId);
        query.emplace_back(QStringLiteral("tipo_doc"), tipoDoc);
        QString method = QStringLiteral("GET");
        QString path = QStringLiteral("/comprobante");
        answer = co_await _call(company, method, path, std::nullopt, std::move(query), timeouts().actualizar);
    } catch (const FacturacionException& e) {
        if (e.status != 404)
            throw;
        desconocido = true;
    }
    if (desconocido)
        co_return std::nullopt;
    const CpeInfo cpe = _documento(answer);
    co_await _guardar(saleId, cpe);
    co_return cpe;
}

bool FacturacionService::_esDocumento(const ojson& answer)
{
    if (!answer.is_object())
        return false;
    // An accepted answer without the document's id and number ({} for one)
    // names no document: it cannot be downloaded, voided nor printed.
    return !jsonMemberText(answer, "id").isEmpty() && !jsonMemberText(answer, "numero").isEmpty();
}

CpeInfo FacturacionService::_documento(const ojson& answer)
{
    if (!_esDocumento(answer))
        throw RespuestaIlegible();
    return CpeInfo::fromJson(answer);
}

QCoro::Task<ojson> FacturacionService::_leerCola(QString companyId)
{
    QString key = _prefCola(companyId);
    const std::optional<QString> stored = co_await AppDatabase::instance().getPref(std::move(key));
    co_return colaDe(stored);
}

QCoro::Task<bool> FacturacionService::_encolar(QString companyId, ojson entrada)
{
    // Read, change and write back in one transaction on the database thread,
    // so that no entry is lost to another writer, here or in another process.
    auto existed = std::make_shared<bool>(false);
    auto change = [entrada = std::move(entrada), existed](const std::optional<QString>& stored) {
        const QString claveNueva = jsonMemberText(entrada, "clave");
        const ojson cola = colaDe(stored);
        _unaEntradaPorVenta(cola, entrada);
        ojson nueva = ojson::array();
        for (const ojson& e : cola) {
            if (jsonMemberText(e, "clave") != claveNueva)
                nueva.push_back(e);
            else
                *existed = true;
        }
        nueva.push_back(entrada);
        return std::optional<QString>(jsonDump(nueva));
    };
    QString key = _prefCola(companyId);
    co_await PrefStore::update(std::move(key), std::move(change));
    co_return *existed;
}

QCoro::Task<void> FacturacionService::_quitarDeCola(QString companyId, QString claveVieja)
{
    auto change = [claveVieja](const std::optional<QString>& stored) -> std::optional<QString> {
        const ojson cola = colaDe(stored);
        ojson nueva = ojson::array();
        for (const ojson& e : cola) {
            if (jsonMemberText(e, "clave") != claveVieja)
                nueva.push_back(e);
        }
        if (nueva.size() == cola.size())
            return std::nullopt;
        return jsonDump(nueva);
    };
    QString key = _prefCola(companyId);
    co_await PrefStore::update(std::move(key), std::move(change));
}

QCoro::Task<void> FacturacionService::_guardar(QString saleId, CpeInfo cpe)
{
    QString key = _prefCpe(saleId, cpe.tipoDoc);
    QString text = jsonDump(cpe.toJson());
    co_await AppDatabase::instance().setPref(std::move(key), std::move(text));
}

QCoro::Task<bool> FacturacionService::_reservar(QString companyId, ojson entrada)
{
    auto existed = std::make_shared<bool>(false);
    auto change = [entrada = std::move(entrada), existed](const std::optional<QString>& stored) -> std::optional<QString> {
        ojson cola = colaDe(stored);
        _unaEntradaPorVenta(cola, entrada);
        const QString claveNueva = jsonMemberText(entrada, "clave");
        for (const ojson& e : cola) {
            if (jsonMemberText(e, "clave") == claveNueva) {
                *existed = true;
                return std::nullopt;
            }
        }
        cola.push_back(entrada);
        return jsonDump(cola);
    };
    QString key = _prefCola(companyId);
    co_await PrefStore::update(std::move(key), std::move(change));
    co_return *existed;
}

void FacturacionService::_unaEntradaPorVenta(const ojson& cola, const ojson& entrada)
{
    const QString venta = jsonMemberText(entrada, "sale_id");
    const QString claveNueva = jsonMemberText(entrada, "clave");
    if (venta.isEmpty())
        return;
    for (const ojson& e : cola) {
        if (jsonMemberText(e, "sale_id") == venta && jsonMemberText(e, "clave") != claveNueva)
            throw StateError(QStringLiteral("La venta ya tiene otro comprobante en cola."));
    }
}

QCoro::Task<bool> FacturacionService::_enCola(QString companyId, QString claveBuscada)
{
    const ojson cola = co_await _leerCola(std::move(companyId));
    for (const ojson& e : cola) {
        if (jsonMemberText(e, "clave") == claveBuscada)
            co_return true;
    }
    co_return false;
}

QCoro::Task<void> FacturacionService::_unDocumentoPorVenta(QString companyId, QString saleId, QString tipoDoc)
{
    const SaleRepo repo(companyId);
    const std::optional<QString> estado = co_await repo.statusOf(saleId);
    if (estado && *estado != QLatin1String("emitida"))
        throw StateError(QStringLiteral("La venta está anulada: no se emite su comprobante."));
    // A document of the other kind stands for the sale unless SUNAT refused it.
    QString otra = _prefCpe(saleId, tipoDoc == QLatin1String("01") ? QStringLiteral("03") : QStringLiteral("01"));
    const std::optional<QString> stored = co_await AppDatabase::instance().getPref(std::move(otra));
    if (stored) {
        const CpeInfo otro = CpeInfo::fromJson(parseJson(*stored));
        if (!otro.rechazado())
            throw StateError(QStringLiteral("La venta ya tiene el comprobante %1.").arg(otro.numero));
    }
}

QCoro::Task<void> FacturacionService::_guardarDeVenta(QString saleId, CpeInfo cpe)
{
    const QString tipo = cpe.tipoDoc;
    co_await _guardar(saleId, std::move(cpe));
    // The refused document of the other kind is replaced by this one.
    if (tipo == QLatin1String("01") || tipo == QLatin1String("03")) {
        QString otra = _prefCpe(saleId, tipo == QLatin1String("01") ? QStringLiteral("03") : QStringLiteral("01"));
        co_await AppDatabase::instance().removePref(std::move(otra));
    }
}

void FacturacionService::_registrar(const QString& texto)
{
    TechnicalLog::write(AppDatabase::instance().folder(), QStringLiteral("Facturación: ") + texto);
}
