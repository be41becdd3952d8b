/*
 * Builds the JSON bodies that ask for a sale's document, a credit or debit note, a retention or
 * perception, a transport guide or a voiding. The functions only read their arguments: they send
 * and store nothing and keep no state between calls. A sale is described by the figures it stored,
 * while the bodies made from typed data convert their text through DocumentosFact. Input is not
 * refused here: several unreadable or unknown values turn into 0, null or a default code, so
 * required fields have to be checked before these calls.
 */
#include "services/invoicing/cuerpos_fact.h"

#include "core/cents.h"
#include "core/sale_amounts.h"
#include "core/tax_type.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

namespace {

using ojson = nlohmann::ordered_json;

std::string s(const QString& text)
{
    return text.toStdString();
}

// Each call gives a new random value, so a body built twice from the same data carries two
// different references.
std::string nuevaRef()
{
    return s(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// A text that is exactly a whole number (an optional sign and digits).
std::optional<qint64> entero(const QString& text)
{
    // The pattern settles the form and the conversion settles the range: "12a", "1.5" and an empty
    // text already stop here.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Digits alone can still be too many: 9223372036854775808 is one above the qint64 maximum and
    // gives nullopt.
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

ojson persona(const DatosPersona& p)
{
    ojson o = ojson::object();
    o["tipoDoc"] = s(CuerposFact::tipoDocIdentidad(p.tipo));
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

ojson clienteDe(const std::optional<Customer>& cliente)
{
    ojson c = ojson::object();
    // The document number decides, not the name: a customer with a name but no number is also sent
    // as the general customer, and the name is dropped.
    if (!cliente || cliente->docNumber.trimmed().isEmpty()) {
        c["tipoDoc"] = "0";
        c["numDoc"] = "-";
        c["nombre"] = "CLIENTES VARIOS";
        return c;
    }
    const QString nombre = cliente->name.trimmed();
    c["tipoDoc"] = s(CuerposFact::tipoDocIdentidad(cliente->docType));
    c["numDoc"] = s(cliente->docNumber.trimmed());
    // A customer who has a number but no name still gets a non-empty "nombre".
    c["nombre"] = nombre.isEmpty() ? std::string("CLIENTE") : s(nombre);
    // Address and email are left out when blank instead of being sent as empty text.
    if (const QString d = cliente->address.trimmed(); !d.isEmpty())
        c["direccion"] = s(d);
    if (const QString e = cliente->email.trimmed(); !e.isEmpty())
        c["email"] = s(e);
    return c;
}

} // namespace

namespace CuerposFact {

ojson venta(const Company& company, const Sale& sale, const QString& tipoDoc, const std::optional<Customer>& cliente,
            const std::optional<ojson>& extras)
{
    ojson body = ojson::object();
    body["tipo_doc"] = s(tipoDoc);
    body["sale_id"] = s(sale.id);
    // Peru keeps UTC-5 all year: the date is the same whatever this computer's zone.
    body["fecha_emision"] = s(sale.date.toUTC().addSecs(-18000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Only a "$" in the symbol matters: "US$" gives USD, while "S/" or any other symbol gives PEN.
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
        // A product without a barcode sends null, so the member is present on every line.
        i["codigo"] = item.barcode.isEmpty() ? ojson(nullptr) : ojson(s(item.barcode));
        i["descripcion"] = s(item.productName);
        i["cantidad"] = item.quantity;
        i["precioUnitario"] = Cents::orZero(item.unitPrice).toDouble();
        i["afectacion"] = s(TaxTypes::afectacion(tipo));
        if (tipo == TaxType::Gravado)
            i["porcentajeIgv"] = sale.taxRate;
        else
            i["porcentajeIgv"] = 0;
        // The line's own discount, on the same footing as its price (with
        // the tax when "incluye_igv"): the line comes to cantidad x
        // precioUnitario - descuento, the amount the sale stored.
        if (const Cents off = Cents::orZero(item.discount); off > Cents())
            i["descuento"] = off.toDouble();
        items.push_back(std::move(i));
    }
    body["items"] = std::move(items);
    // A sale-wide discount over lines of more than one tax type: how it is
    // shared among the bases decides the tax, so the body states the split
    // the sale stored and its receipt prints.
    const SaleAmounts bases = sale.bases();
    // Counts the tax types that have an amount: bases of 100.00 taxed, 50.00 exonerated and 0.00
    // unaffected give 2. The taxed base counts whenever it is not zero, the other two only above
    // zero.
    const int kinds = (bases.gravada != Cents() ? 1 : 0) + (bases.exonerada > Cents() ? 1 : 0)
        + (bases.inafecta > Cents() ? 1 : 0);
    // With a single tax type the whole discount falls on one base, so there is no split to state
    // and the totals are omitted.
    if (Cents::orZero(sale.discount) > Cents() && kinds > 1) {
        body["total_gravada"] = bases.gravada.toDouble();
        body["total_exonerada"] = bases.exonerada.toDouble();
        body["total_inafecta"] = bases.inafecta.toDouble();
        body["total_igv"] = bases.tax.toDouble();
        body["total"] = bases.total.toDouble();
    }
    // Merged last, so an extra member replaces one of the same name built above: an "items" in
    // extras would displace the sale's lines. Anything but an object is ignored.
    if (extras && extras->is_object()) {
        for (auto it = extras->begin(); it != extras->end(); ++it)
            body[it.key()] = it.value();
    }
    return body;
}

ojson nota(const Company& company, const DatosNota& datos)
{
    ojson body = ojson::object();
    body["tipo_doc"] = s(datos.tipoDoc);
    // The member is filled with a fresh "nota-<uuid>" rather than the id of a sale, so each note
    // built has its own.
    body["sale_id"] = "nota-" + nuevaRef();
    body["moneda"] = company.currencySymbol.contains(QLatin1Char('$')) ? "USD" : "PEN";
    // Unlike a sale, a note follows the company's present settings, both here and for the rate of
    // its lines.
    body["incluye_igv"] = company.pricesIncludeTax;
    body["cliente"] = persona(datos.cliente);

    // "f001-00000123" gives series "F001" and number 123. split returns at least one piece even
    // for an empty text, so first() is valid.
    const QStringList piezas = datos.serieNumero.trimmed().toUpper().split(QLatin1Char('-'));
    ojson afectado = ojson::object();
    afectado["tipo_doc"] = s(datos.docAfectadoTipo);
    afectado["serie"] = s(piezas.first());
    qint64 correlativo = 0;
    // Without a dash, or with a last piece that is not a whole number, such as "12X", the number
    // stays 0.
    if (piezas.size() >= 2)
        correlativo = entero(piezas.last()).value_or(0);
    afectado["correlativo"] = correlativo;
    body["doc_afectado"] = std::move(afectado);

    ojson motivo = ojson::object();
    motivo["codigo"] = s(datos.motivo);
    motivo["descripcion"] = s(datos.descripcionMotivo.trimmed().toUpper());
    body["motivo"] = std::move(motivo);

    ojson items = ojson::array();
    // The company's rate decides for the whole note: above 0 every line gets "10", otherwise every
    // line gets "20".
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

ojson retPerc(const DatosRetPerc& datos)
{
    // Any class other than "percepcion" is built as a retention. The choice only changes member
    // names: "cliente" and "cobros" against "proveedor" and "pagos".
    const bool percepcion = datos.clase == QLatin1String("percepcion");
    // Only the exact text "USD" selects dollars; everything else goes as PEN and without an
    // exchange rate.
    const bool usd = datos.moneda == QLatin1String("USD");
    const std::string moneda = usd ? "USD" : "PEN";
    const std::string fechaPago = s(DocumentosFact::fecha(datos.fechaPago));

    ojson body = ojson::object();
    body["ref"] = nuevaRef();
    body["regimen"] = s(datos.regimen);
    // Copied because datos is const and the person's type has to be adapted before persona() turns
    // it into a code.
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
    // The exchange rate is dated with the payment, not with the issue of the document.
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
    // One document with one payment per body, yet both levels are sent as lists of one element.
    detalle[percepcion ? "cobros" : "pagos"] = ojson::array({std::move(pago)});
    body["detalles"] = ojson::array({std::move(detalle)});
    return body;
}

ojson guia(const DatosGuia& datos)
{
    // This one test picks the transport block below: "02" sends vehicle and driver, any other
    // value sends the carrier.
    const bool privado = datos.modalidad == QLatin1String("02");
    ojson body = ojson::object();
    body["ref"] = nuevaRef();
    body["tipo_doc"] = "09";
    const QString obs = datos.observacion.trimmed();
    // A blank observation is sent as null here, whereas retPerc leaves the member out.
    body["observacion"] = obs.isEmpty() ? ojson(nullptr) : ojson(s(obs));
    body["destinatario"] = persona(datos.destinatario);

    ojson envio = ojson::object();
    envio["codTraslado"] = s(datos.motivo);
    // The other reasons travel as their code alone, without a description.
    if (datos.motivo == QLatin1String("13"))
        envio["desTraslado"] = "Otros";
    envio["modTraslado"] = s(datos.modalidad);
    envio["pesoTotal"] = DocumentosFact::numero(datos.peso);
    // Blank leaves the member out, "12" sends the number 12, and "12 cajas" sends null because
    // entero() accepts digits only.
    if (const QString bultos = datos.bultos.trimmed(); !bultos.isEmpty()) {
        const std::optional<qint64> n = entero(bultos);
        envio["numBultos"] = n ? ojson(*n) : ojson(nullptr);
    }
    envio["fecTraslado"] = s(DocumentosFact::fecha(datos.fecha));
    envio["partida"] = lugar(datos.partidaUbigeo, datos.partidaDireccion);
    envio["llegada"] = lugar(datos.llegadaUbigeo, datos.llegadaDireccion);
    if (!privado) {
        ojson t = ojson::object();
        // Fixed because the number comes from the carrier's RUC field; it is the code
        // tipoDocIdentidad gives for "RUC".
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
        // Likewise the code for "DNI", the only kind of driver's document this body can carry.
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
        // Lines of a guide carry a unit and no price or tax, unlike those of a sale or a note.
        i["unidad"] = s(l.unidad.trimmed().toUpper());
        items.push_back(std::move(i));
    }
    body["items"] = std::move(items);

    // The number decides whether a related document is sent; a type chosen without a number is
    // ignored.
    if (const QString rel = datos.docRelNumero.trimmed(); !rel.isEmpty()) {
        ojson d = ojson::object();
        d["tipo"] = s(datos.docRelTipo);
        d["nro"] = s(rel.toUpper());
        body["doc_relacionados"] = ojson::array({std::move(d)});
    }
    return body;
}

ojson anulacion(const CpeInfo& documento, const QString& motivo)
{
    ojson body = ojson::object();
    // The document is named by its id alone, so documento must be one whose id the service has
    // already reported; its type and number are not sent.
    body["id"] = s(documento.id);
    body["motivo"] = s(motivo);
    body["modo"] = "nota_credito";
    return body;
}

QString tipoDocIdentidad(const QString& tipo)
{
    // Upper-casing makes "dni" and "DNI" equal. Unknown or empty types end in "0", the code
    // clienteDe also uses for the general customer.
    const QString t = tipo.toUpper();
    if (t == QLatin1String("DNI"))
        return QStringLiteral("1");
    if (t == QLatin1String("RUC"))
        return QStringLiteral("6");
    if (t == QLatin1String("CE"))
        return QStringLiteral("4");
    if (t == QLatin1String("PASAPORTE"))
        return QStringLiteral("7");
    return QStringLiteral("0");
}

} // namespace CuerposFact
