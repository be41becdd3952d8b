// Documents that are not sales: credit and debit notes, retention and
// perception certificates and dispatch guides. Their bodies, built from what
// was typed, and the requests that issue them. Nothing of these documents is
// stored here and they are never queued.
#include "services/invoicing/facturacion_service.h"

#include "core/cents.h"
#include "core/decimal_text.h"
#include "core/errors.h"
#include "services/invoicing/facturacion_documentos.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUuid>
#include <cmath>

namespace {

using ojson = nlohmann::ordered_json;

std::string s(const QString& text)
{
    return text.toStdString();
}

std::string nuevaRef()
{
    return s(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// A text that is exactly a whole number (an optional sign and digits).
std::optional<qint64> entero(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

ojson persona(const DatosPersona& p)
{
    ojson o = ojson::object();
    o["tipoDoc"] = s(FacturacionService::tipoDocIdentidad(p.tipo));
    o["numDoc"] = s(p.numero.trimmed());
    o["nombre"] = s(p.nombre.trimmed());
    return o;
}

ojson lugar(const QString& ubigeo, const QString& direccion)
{
    ojson o = ojson::object();
    o["ubigeo"] = s(ubigeo.trimmed());
    o["direccion"] = s(direccion.trimmed());
    return o;
}

QCoro::Task<CpeInfo> documento(Company company, QString path, ojson body)
{
    QString method = QStringLiteral("POST");
    std::optional<ojson> sent = std::move(body);
    const int timeout = FacturacionService::timeouts().emision;
    const ojson answer = co_await FacturacionService::_call(company, method, path, sent, std::nullopt, timeout);
    if (!answer.is_object())
        throw RespuestaIlegible();
    co_return CpeInfo::fromJson(answer);
}

} // namespace

namespace DocumentosFact {

QList<Opcion> motivosNota(const QString& tipoNota)
{
    if (tipoNota == QLatin1String("08")) {
        return {
            {QStringLiteral("01"), QStringLiteral("Intereses por mora")},
            {QStringLiteral("02"), QStringLiteral("Aumento en el valor")},
            {QStringLiteral("03"), QStringLiteral("Penalidades / otros conceptos")},
        };
    }
    return {
        {QStringLiteral("01"), QStringLiteral("Anulación de la operación")},
        {QStringLiteral("02"), QStringLiteral("Anulación por error en el RUC")},
        {QStringLiteral("03"), QStringLiteral("Corrección por error en la descripción")},
        {QStringLiteral("06"), QStringLiteral("Devolución total")},
        {QStringLiteral("07"), QStringLiteral("Devolución por ítem")},
        {QStringLiteral("09"), QStringLiteral("Disminución en el valor")},
        {QStringLiteral("10"), QStringLiteral("Otros conceptos")},
    };
}

QString motivoTrasCambio(const QString& tipoNota, const QString& codigoActual)
{
    const QList<Opcion> tabla = motivosNota(tipoNota);
    for (const Opcion& o : tabla) {
        if (o.codigo == codigoActual)
            return codigoActual;
    }
    return tabla.first().codigo;
}

QList<Opcion> regimenes(const QString& clase)
{
    if (clase == QLatin1String("percepcion")) {
        return {
            {QStringLiteral("01"), QStringLiteral("Venta interna - 2%")},
            {QStringLiteral("02"), QStringLiteral("Combustibles - 1%")},
            {QStringLiteral("03"), QStringLiteral("Tasa especial - 0.5%")},
        };
    }
    return {
        {QStringLiteral("01"), QStringLiteral("Tasa 3%")},
        {QStringLiteral("02"), QStringLiteral("Tasa 6%")},
    };
}

QList<Opcion> motivosTraslado()
{
    return {
        {QStringLiteral("01"), QStringLiteral("Venta")},
        {QStringLiteral("02"), QStringLiteral("Compra")},
        {QStringLiteral("04"), QStringLiteral("Traslado entre establecimientos")},
        {QStringLiteral("05"), QStringLiteral("Consignación")},
        {QStringLiteral("06"), QStringLiteral("Devolución")},
        {QStringLiteral("13"), QStringLiteral("Otros")},
    };
}

QList<Opcion> modalidadesTransporte()
{
    return {
        {QStringLiteral("01"), QStringLiteral("Transporte público")},
        {QStringLiteral("02"), QStringLiteral("Transporte privado (propio)")},
    };
}

QString tipoPersonaNota(const QString& docType)
{
    if (docType == QLatin1String("RUC") || docType == QLatin1String("DNI") || docType == QLatin1String("CE"))
        return docType;
    return QStringLiteral("DNI");
}

QString tipoPersonaRetPerc(const QString& docType)
{
    return docType == QLatin1String("DNI") ? QStringLiteral("DNI") : QStringLiteral("RUC");
}

double numero(const QString& texto)
{
    QString t = texto;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return parseDecimalText(t).value_or(0.0);
}

double precioUnitario(const QString& texto)
{
    const double value = numero(texto);
    // Beyond ten decimals the service refuses the line; a price that large
    // has no decimals to lose.
    if (std::abs(value) >= 1e8)
        return value;
    return std::round(value * 1e10) / 1e10;
}

double monto(const QString& texto)
{
    return Cents::parse(texto).value_or(Cents{}).toDouble();
}

QString fecha(const QDate& dia)
{
    return dia.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace DocumentosFact

ojson FacturacionService::payloadNota(const Company& company, const DatosNota& datos)
{
    ojson body = ojson::object();
    body["tipo_doc"] = s(datos.tipoDoc);
    body["sale_id"] = "nota-" + nuevaRef();
    body["moneda"] = company.currencySymbol.contains(QLatin1Char('$')) ? "USD" : "PEN";
    body["incluye_igv"] = company.pricesIncludeTax;
    body["cliente"] = persona(datos.cliente);

    const QStringList piezas = datos.serieNumero.trimmed().toUpper().split(QLatin1Char('-'));
    ojson afectado = ojson::object();
    afectado["tipo_doc"] = s(datos.docAfectadoTipo);
    afectado["serie"] = s(piezas.first());
    qint64 correlativo = 0;
    if (piezas.size() >= 2)
        correlativo = entero(piezas.last()).value_or(0);
    afectado["correlativo"] = correlativo;
    body["doc_afectado"] = std::move(afectado);

    ojson motivo = ojson::object();
    motivo["codigo"] = s(datos.motivo);
    motivo["descripcion"] = s(datos.descripcionMotivo.trimmed().toUpper());
    body["motivo"] = std::move(motivo);

    ojson items = ojson::array();
    const std::string afectacion = company.taxRate > 0 ? "10" : "20";
    for (const DatosLinea& l : datos.lineas) {
        ojson i = ojson::object();
        i["descripcion"] = s(l.descripcion.trimmed());
        i["cantidad"] = DocumentosFact::numero(l.cantidad);
        i["precioUnitario"] = DocumentosFact::precioUnitario(l.precio);
        i["afectacion"] = afectacion;
        i["porcentajeIgv"] = company.taxRate;
        items.push_back(std::move(i));
    }
    body["items"] = std::move(items);
    return body;
}

ojson FacturacionService::payloadRetPerc(const DatosRetPerc& datos)
{
    const bool percepcion = datos.clase == QLatin1String("percepcion");
    const bool usd = datos.moneda == QLatin1String("USD");
    const std::string moneda = usd ? "USD" : "PEN";
    const std::string fechaPago = s(DocumentosFact::fecha(datos.fechaPago));

    ojson body = ojson::object();
    body["ref"] = nuevaRef();
    body["regimen"] = s(datos.regimen);
    DatosPersona p = datos.persona;
    p.tipo = DocumentosFact::tipoPersonaRetPerc(p.tipo);
    body[percepcion ? "cliente" : "proveedor"] = persona(p);
    if (const QString obs = datos.observacion.trimmed(); !obs.isEmpty())
        body["observacion"] = s(obs);

    ojson detalle = ojson::object();
    detalle["tipoDoc"] = s(datos.docTipo);
    detalle["numDoc"] = s(datos.docNumero.trimmed().toUpper());
    detalle["fechaEmision"] = s(DocumentosFact::fecha(datos.docFecha));
    detalle["impTotal"] = DocumentosFact::monto(datos.importeTotal);
    detalle["moneda"] = moneda;
    if (usd) {
        ojson cambio = ojson::object();
        cambio["factor"] = DocumentosFact::numero(datos.tipoCambio);
        cambio["fecha"] = fechaPago;
        detalle["tipoCambio"] = std::move(cambio);
    }
    ojson pago = ojson::object();
    pago["importe"] = DocumentosFact::monto(datos.importe);
    pago["moneda"] = moneda;
    pago["fecha"] = fechaPago;
    detalle[percepcion ? "cobros" : "pagos"] = ojson::array({std::move(pago)});
    body["detalles"] = ojson::array({std::move(detalle)});
    return body;
}

ojson FacturacionService::payloadGuia(const DatosGuia& datos)
{
    const bool privado = datos.modalidad == QLatin1String("02");
    ojson body = ojson::object();
    body["ref"] = nuevaRef();
    body["tipo_doc"] = "09";
    const QString obs = datos.observacion.trimmed();
    body["observacion"] = obs.isEmpty() ? ojson(nullptr) : ojson(s(obs));
    body["destinatario"] = persona(datos.destinatario);

    ojson envio = ojson::object();
    envio["codTraslado"] = s(datos.motivo);
    if (datos.motivo == QLatin1String("13"))
        envio["desTraslado"] = "Otros";
    envio["modTraslado"] = s(datos.modalidad);
    envio["pesoTotal"] = DocumentosFact::numero(datos.peso);
    if (const QString bultos = datos.bultos.trimmed(); !bultos.isEmpty()) {
        const std::optional<qint64> n = entero(bultos);
        envio["numBultos"] = n ? ojson(*n) : ojson(nullptr);
    }
    envio["fecTraslado"] = s(DocumentosFact::fecha(datos.fecha));
    envio["partida"] = lugar(datos.partidaUbigeo, datos.partidaDireccion);
    envio["llegada"] = lugar(datos.llegadaUbigeo, datos.llegadaDireccion);
    if (!privado) {
        ojson t = ojson::object();
        t["tipoDoc"] = "6";
        t["numDoc"] = s(datos.transportistaRuc.trimmed());
        t["nombre"] = s(datos.transportistaNombre.trimmed());
        t["nroMtc"] = s(datos.transportistaMtc.trimmed());
        envio["transportista"] = std::move(t);
    } else {
        ojson v = ojson::object();
        v["placa"] = s(datos.placa.trimmed().toUpper());
        envio["vehiculo"] = std::move(v);
        ojson c = ojson::object();
        c["tipo"] = "Principal";
        c["tipoDoc"] = "1";
        c["nroDoc"] = s(datos.choferDni.trimmed());
        c["nombres"] = s(datos.choferNombres.trimmed().toUpper());
        c["apellidos"] = s(datos.choferApellidos.trimmed().toUpper());
        c["licencia"] = s(datos.choferLicencia.trimmed().toUpper());
        envio["choferes"] = ojson::array({std::move(c)});
    }
    body["envio"] = std::move(envio);

    ojson items = ojson::array();
    for (const DatosLinea& l : datos.lineas) {
        ojson i = ojson::object();
        i["descripcion"] = s(l.descripcion.trimmed());
        i["cantidad"] = DocumentosFact::numero(l.cantidad);
        i["unidad"] = s(l.unidad.trimmed().toUpper());
        items.push_back(std::move(i));
    }
    body["items"] = std::move(items);

    if (const QString rel = datos.docRelNumero.trimmed(); !rel.isEmpty()) {
        ojson d = ojson::object();
        d["tipo"] = s(datos.docRelTipo);
        d["nro"] = s(rel.toUpper());
        body["doc_relacionados"] = ojson::array({std::move(d)});
    }
    return body;
}

QCoro::Task<CpeInfo> FacturacionService::emitirNota(Company company, ojson body)
{
    QString path = QStringLiteral("/emitir");
    co_return co_await documento(company, path, body);
}

QCoro::Task<CpeInfo> FacturacionService::emitirRetPerc(Company company, QString clase, ojson body)
{
    // Only these two kinds have an operation of their own; anything else
    // would be sent as a request to a path of the caller's choosing.
    if (clase != QLatin1String("retencion") && clase != QLatin1String("percepcion"))
        throw ArgumentError(QStringLiteral("Tipo de comprobante desconocido."));
    QString path = QLatin1Char('/') + clase;
    co_return co_await documento(company, path, body);
}

QCoro::Task<CpeInfo> FacturacionService::emitirGuia(Company company, ojson body)
{
    QString path = QStringLiteral("/guia");
    co_return co_await documento(company, path, body);
}
