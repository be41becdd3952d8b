#include "services/checkout/checkout_rules.h"

#include "core/decimal_text.h"

#include "core/cents.h"
#include "core/money.h"
#include "core/sale_amounts.h"
#include "core/tax_type.h"
#include "core/quantities.h"
#include "data/customer_repo.h"
#include "services/invoicing/facturacion_exception.h"
#include "services/invoicing/facturacion_service.h"
#include "services/lookup/consulta_doc.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

namespace Checkout {

namespace {

const QString kNv = QStringLiteral("nv");
const QString kBoleta = QStringLiteral("03");
const QString kFactura = QStringLiteral("01");
const QString kSimbolo700 = QStringLiteral("S/");

bool soloDigitos(const QString& text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// An amount held as a double (always whole cents here) as Cents; a value
// that is no amount counts as 0.
Cents centimos(double amount)
{
    return Cents::tryFromDouble(amount).value_or(Cents());
}

} // namespace

QStringList metodosPago()
{
    return {QStringLiteral("Efectivo"), QStringLiteral("Yape"), QStringLiteral("Plin"), QStringLiteral("Tarjeta"),
            QStringLiteral("Transferencia")};
}

QList<TipoComprobante> tiposComprobante()
{
    return {{kNv, QStringLiteral("Nota de venta")},
            {kBoleta, QStringLiteral("Boleta electrónica")},
            {kFactura, QStringLiteral("Factura electrónica")}};
}

QList<RegimenPercepcion> regimenesPercepcion()
{
    return {{QStringLiteral("51"), QStringLiteral("Venta interna - 2%"), 2.0},
            {QStringLiteral("52"), QStringLiteral("Combustibles - 1%"), 1.0},
            {QStringLiteral("53"), QStringLiteral("Tasa especial - 0.5%"), 0.5}};
}

double tasaPercepcion(const QString& codigo)
{
    for (const auto& r : regimenesPercepcion()) {
        if (r.codigo == codigo)
            return r.porcentaje;
    }
    return 0.0;
}

std::optional<Cents> leerCentimos(const QString& text)
{
    return Cents::parse(text);
}

std::optional<double> leerMonto(const QString& text)
{
    const std::optional<Cents> cents = leerCentimos(text);
    if (!cents)
        return std::nullopt;
    return cents->toDouble();
}

double montoOCero(const QString& text)
{
    return leerMonto(text).value_or(0.0);
}

double descuentoDesdeTexto(const QString& text, double grossTotal)
{
    const Cents value = leerCentimos(text).value_or(Cents());
    return std::clamp(value, Cents(), std::max(centimos(grossTotal), Cents())).toDouble();
}

DescuentoTecleado leerDescuento(const QString& text, Cents gross, double maxPercent, const QString& currencySymbol)
{
    DescuentoTecleado result;
    QString typed = text.trimmed();
    const bool percent = typed.endsWith(QLatin1Char('%'));
    if (percent)
        typed = typed.chopped(1).trimmed();
    if (typed.isEmpty()) {
        result.monto = Cents();
        return result;
    }
    const std::optional<Cents> value = leerCentimos(typed);
    if (!value || value->isNegative()) {
        result.problema = QStringLiteral("Escribe un monto (5.00) o un porcentaje (10%).");
        return result;
    }
    const Cents top = std::max(gross, Cents());
    Cents amount = *value;
    if (percent) {
        // The percent read as typed, to hundredths ("12,5" is 12.50).
        const double rate = static_cast<double>(value->cents()) / 100.0;
        if (rate > 100) {
            result.problema = QStringLiteral("El porcentaje no puede ser mayor que 100%.");
            return result;
        }
        amount = top.percent(rate);
    }
    amount = std::min(amount, top);
    const double limit = std::clamp(std::isfinite(maxPercent) ? maxPercent : 0.0, 0.0, 100.0);
    const qint64 allowed =
        static_cast<qint64>(std::floor(static_cast<double>(top.cents()) * limit / 100.0 + 1e-9));
    if (amount.cents() > allowed) {
        result.problema = limit <= 0
            ? QStringLiteral("Tu usuario no puede dar descuentos.")
            : QStringLiteral("El descuento máximo que puedes dar es %1% (%2).")
                  .arg(TaxTypes::rateText(limit), Cents::fromCents(allowed).format(currencySymbol));
        return result;
    }
    result.monto = amount;
    return result;
}

std::optional<QString> problemaCliente(const QString& kind, const QString& docType, const QString& number,
                                       const QString& name, double total, const QString& currencySymbol)
{
    const QString numero = number.trimmed();
    if (kind == kFactura) {
        if (docType != QStringLiteral("RUC") || !rucValidoPe(numero))
            return QStringLiteral("La factura necesita el RUC del cliente (11 dígitos válidos).");
        if (name.trimmed().isEmpty())
            return QStringLiteral("Falta la razón social del cliente.");
        return std::nullopt;
    }
    if (kind != kBoleta)
        return std::nullopt;
    if (docType != QStringLiteral("SIN")) {
        if (docType == QStringLiteral("DNI") && (numero.size() != 8 || !soloDigitos(numero)))
            return QStringLiteral("El DNI debe tener 8 dígitos.");
        if (docType == QStringLiteral("RUC") && !rucValidoPe(numero))
            return QStringLiteral("RUC inválido.");
        if (docType == QStringLiteral("CE") && numero.size() < 6)
            return QStringLiteral("Documento inválido.");
        if (name.trimmed().isEmpty())
            return QStringLiteral("Falta el nombre del cliente.");
        return std::nullopt;
    }
    if (total > 700 && currencySymbol == kSimbolo700)
        return QStringLiteral("Boleta de más de S/ 700: SUNAT exige el nombre y el DNI del cliente.");
    return std::nullopt;
}

CheckoutState CheckoutState::inicial(double total)
{
    CheckoutState s;
    s.total = centimos(total).toDouble();
    s.montoRecibido = centimos(total).inputText();
    return s;
}

std::optional<QString> CheckoutState::problema(const QString& currencySymbol) const
{
    return problemaCliente(kind, docType, numero, nombre, total, currencySymbol);
}

double CheckoutState::recibidoAlAceptar() const
{
    return leerMonto(montoRecibido).value_or(total);
}

std::optional<double> CheckoutState::vuelto() const
{
    const Cents v = leerCentimos(montoRecibido).value_or(Cents()) - centimos(total);
    if (v.isNegative())
        return std::nullopt;
    return v.toDouble();
}

bool CheckoutState::montoSuficiente() const
{
    return leerCentimos(montoRecibido).value_or(Cents()) >= centimos(total);
}

bool CheckoutState::puedeConfirmar(const QString& currencySymbol) const
{
    if (!montoSuficiente())
        return false;
    if (problema(currencySymbol))
        return false;
    if (kind == kNv)
        return true;
    return verificacion && !verificacionCargando && verificacion->puedeEmitir(kind);
}

std::optional<QString> CheckoutState::numeroParaBuscar() const
{
    const QString n = numero.trimmed();
    const bool largoOk = (docType == QStringLiteral("RUC") && n.size() == 11) ||
                         (docType == QStringLiteral("DNI") && n.size() == 8);
    if (!largoOk || n == ultimoBuscado)
        return std::nullopt;
    return n;
}

void CheckoutState::prefill(const std::optional<Customer>& cartCustomer, const QString& currencySymbol)
{
    aviso.reset();
    ultimoBuscado.clear();
    const bool conDoc = cartCustomer && !cartCustomer->docNumber.trimmed().isEmpty();
    auto tomar = [this, &cartCustomer]() {
        numero = cartCustomer->docNumber.trimmed();
        nombre = cartCustomer->name;
        direccion = cartCustomer->address;
    };
    auto vaciar = [this]() {
        numero.clear();
        nombre.clear();
        direccion.clear();
    };
    if (kind == kFactura) {
        docType = QStringLiteral("RUC");
        if (conDoc && cartCustomer->docType == QStringLiteral("RUC"))
            tomar();
        else
            vaciar();
        return;
    }
    if (kind != kBoleta)
        return;
    const QString t = conDoc ? cartCustomer->docType : QString();
    if (t == QStringLiteral("DNI") || t == QStringLiteral("RUC") || t == QStringLiteral("CE")) {
        docType = t;
        tomar();
        return;
    }
    docType = (total > 700 && currencySymbol == kSimbolo700) ? QStringLiteral("DNI") : QStringLiteral("SIN");
    vaciar();
}

std::optional<nlohmann::ordered_json> CheckoutState::extras() const
{
    if (kind != kFactura)
        return std::nullopt;
    nlohmann::ordered_json e = nlohmann::ordered_json::object();
    if (detraccion) {
        nlohmann::ordered_json d = nlohmann::ordered_json::object();
        d["codBienDetraccion"] = detraccionCodBien.trimmed().toStdString();
        d["codMedioPago"] = "001";
        d["ctaBanco"] = detraccionCtaBanco.trimmed().toStdString();
        d["porcentaje"] = parseDecimalText(detraccionPorcentaje).value_or(0.0);
        e["detraccion"] = d;
    }
    if (percepcion) {
        nlohmann::ordered_json p = nlohmann::ordered_json::object();
        p["codReg"] = percepcionRegimen.toStdString();
        p["porcentaje"] = tasaPercepcion(percepcionRegimen);
        e["percepcion"] = p;
    }
    if (anticipo) {
        nlohmann::ordered_json a = nlohmann::ordered_json::object();
        a["tipoDocRel"] = "02";
        a["nroDocRel"] = anticipoDocumento.trimmed().toUpper().toStdString();
        a["total"] = montoOCero(anticipoTotal);
        e["anticipos"] = nlohmann::ordered_json::array({a});
    }
    const QString orden = ordenCompra.trimmed();
    if (!orden.isEmpty())
        e["orden_compra"] = orden.toStdString();
    return e;
}

QStringList CheckoutState::etiquetasOpciones() const
{
    QStringList labels;
    if (kind != kFactura)
        return labels;
    if (detraccion)
        labels << QStringLiteral("Detracción ") + detraccionPorcentaje + QStringLiteral("%");
    if (percepcion)
        labels << QStringLiteral("Percepción ") + Quantities::format(tasaPercepcion(percepcionRegimen)) +
                      QStringLiteral("%");
    if (anticipo)
        labels << QStringLiteral("Anticipo ") + anticipoDocumento;
    return labels;
}

QCoro::Task<std::optional<Customer>> resolverCliente(QString companyId, CheckoutState state,
                                                     std::optional<Customer> cartCustomer)
{
    if (state.kind == kNv)
        co_return cartCustomer;
    if (state.docType == QStringLiteral("SIN"))
        co_return std::nullopt;
    const QString numero = state.numero.trimmed();
    CustomerRepo repo(companyId);
    const QList<Customer> found = co_await repo.search(numero);
    std::optional<Customer> stored;
    for (const Customer& c : found) {
        if (c.docNumber.trimmed() == numero) {
            stored = c;
            break;
        }
    }
    Customer customer;
    if (stored) {
        customer = *stored;
    } else {
        customer.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        customer.companyId = companyId;
        customer.docType = state.docType;
        customer.docNumber = numero;
        customer.address = state.direccion.trimmed();
        customer.isWholesale = false;
    }
    customer.name = state.nombre.trimmed();
    if (!state.direccion.trimmed().isEmpty())
        customer.address = state.direccion.trimmed();
    if (!stored && state.guardarCliente)
        co_await repo.save(customer);
    else if (!stored)
        customer.id.clear(); // not stored: the sale keeps its name and document, no dangling id
    co_return customer;
}

QString mensajeEncolada()
{
    return FacturacionEncolada::mensajeFijo();
}

QCoro::Task<Emision> emitirElectronico(FacturacionService& facturacion, Company company, Sale sale, QString kind,
                                       std::optional<Customer> cliente, std::optional<nlohmann::ordered_json> extras)
{
    Emision result;
    try {
        result.cpe = co_await facturacion.emitirVenta(std::move(company), std::move(sale), std::move(kind),
                                                      std::move(cliente), std::move(extras));
    } catch (const FacturacionEncolada&) {
        result.mensaje = mensajeEncolada();
        result.encolada = true;
    } catch (const FacturacionException& e) {
        result.mensaje = e.text();
    }
    co_return result;
}

MontosVistaPrevia montosVistaPrevia([[maybe_unused]] double total, double cartTotal, double taxRate,
                                    bool pricesIncludeTax)
{
    // The figures the sale will store: from the cart's total after the
    // discount (which, with the tax included, is also the grand total).
    const SaleAmounts a = SaleAmounts::of(centimos(cartTotal), Cents(), taxRate, pricesIncludeTax);
    MontosVistaPrevia m;
    m.base = a.subtotal.toDouble();
    m.impuesto = a.tax.toDouble();
    return m;
}

QString tituloPostVenta(const Sale& sale, const std::optional<CpeInfo>& cpe)
{
    if (!cpe)
        return QStringLiteral("Venta ") + sale.receiptNumber() + QStringLiteral(" registrada");
    return cpe->numero + QStringLiteral(" - ") + cpe->estadoTexto();
}

QString textoPostVenta(const Sale& sale, const std::optional<CpeInfo>& cpe, const std::optional<QString>& mensaje,
                       bool encolada, const QString& currencySymbol)
{
    QString t = QStringLiteral("Total: ") + Cents::orZero(sale.total).format(currencySymbol);
    if (Cents::orZero(sale.changeGiven) > Cents())
        t += QStringLiteral("\nVuelto: ") + Cents::orZero(sale.changeGiven).format(currencySymbol);
    if (cpe && cpe->demo)
        t += QStringLiteral("\n\nModo de PRUEBA: no tiene valor fiscal.");
    if (cpe && cpe->pendiente)
        t += QStringLiteral("\n\nSe enviará a SUNAT automáticamente cuando haya conexión.");
    if (cpe && cpe->mensaje && !cpe->mensaje->isEmpty() && !cpe->aceptado && !cpe->pendiente)
        t += QStringLiteral("\n\n") + *cpe->mensaje;
    if (mensaje && encolada)
        t += QStringLiteral("\n\n") + *mensaje;
    if (mensaje && !encolada)
        t += QStringLiteral("\n\nNo se emitió el comprobante electrónico:\n") + *mensaje +
             QStringLiteral("\nLa venta quedó registrada como nota de venta; puede reintentar desde Ventas.");
    return t;
}

QString etiquetaImprimir(const std::optional<CpeInfo>& cpe)
{
    if (!cpe)
        return QStringLiteral("Imprimir nota de venta");
    return cpe->tipoDoc == kFactura ? QStringLiteral("Imprimir factura") : QStringLiteral("Imprimir boleta");
}

} // namespace Checkout
