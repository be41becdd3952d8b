#pragma once

#include "core/cents.h"
#include "data/records/company.h"
#include "data/records/customer.h"
#include "data/records/sale.h"
#include "services/invoicing/cpe_info.h"
#include "services/invoicing/verificacion.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

class FacturacionService;

// The rules of the checkout, kept apart from its dialogs so they can be
// checked on their own: reading typed amounts, the customer check, the
// prefill, when the sale may be accepted, the factura options, and the texts
// shown once the sale is recorded.
namespace Checkout {

// Payment methods, in the order the drop-down shows them.
QStringList metodosPago();

struct TipoComprobante {
    QString codigo; // "nv", "03", "01"
    QString nombre;
};
// "Nota de venta", "Boleta electronica", "Factura electronica".
QList<TipoComprobante> tiposComprobante();

struct RegimenPercepcion {
    QString codigo;
    QString nombre;
    double porcentaje;
};
// "51" 2 %, "52" 1 %, "53" 0.5 %.
QList<RegimenPercepcion> regimenesPercepcion();
// The rate of a regime code; 0 for an unknown code.
double tasaPercepcion(const QString& codigo);

// An amount typed by the user, "," or "." as the decimal mark, rounded to
// cents; none when the text is not an amount.
std::optional<Cents> leerCentimos(const QString& text);
// The same as a double (always whole cents).
std::optional<double> leerMonto(const QString& text);
// The same, 0 when it is not a number.
double montoOCero(const QString& text);
// A typed discount, clamped to the range 0 to the cart's gross total.
double descuentoDesdeTexto(const QString& text, double grossTotal);

// A discount typed as an amount ("5", "2,50") or as a percent of the gross
// ("10%", "12,5 %"), in cents and at most the gross; with the problem to
// show instead when it is no amount or goes above the largest percent the
// user may give (maxPercent of the gross, rounded down to the cent).
struct DescuentoTecleado {
    Cents monto;
    std::optional<QString> problema;
};
DescuentoTecleado leerDescuento(const QString& text, Cents gross, double maxPercent, const QString& currencySymbol);

// The first problem of the customer data for the document kind, or none.
std::optional<QString> problemaCliente(const QString& kind, const QString& docType, const QString& number,
                                       const QString& name, double total, const QString& currencySymbol);

// The state of one checkout.
struct CheckoutState {
    double total = 0;
    QString metodoPago = QStringLiteral("Efectivo");
    QString kind = QStringLiteral("nv");
    std::optional<Verificacion> verificacion;
    bool verificacionCargando = false;
    QString docType = QStringLiteral("SIN");
    QString numero;
    QString nombre;
    QString direccion;
    bool guardarCliente = true;
    bool buscando = false;
    std::optional<QString> aviso;
    QString ultimoBuscado;
    bool detraccion = false;
    QString detraccionPorcentaje = QStringLiteral("12");
    QString detraccionCodBien;
    QString detraccionCtaBanco;
    bool percepcion = false;
    QString percepcionRegimen = QStringLiteral("51");
    bool anticipo = false;
    QString anticipoDocumento;
    QString anticipoTotal;
    QString ordenCompra;
    QString montoRecibido;

    // A new checkout of the grand total; the amount received starts as the
    // total with two decimals.
    static CheckoutState inicial(double total);

    bool electronico() const { return kind != QStringLiteral("nv"); }
    std::optional<QString> problema(const QString& currencySymbol) const;
    // The amount received, read as a number (0 when it is not one).
    double recibido() const { return montoOCero(montoRecibido); }
    // The amount received once accepted: the total when it is not a number.
    double recibidoAlAceptar() const;
    // Received minus total; none when negative.
    std::optional<double> vuelto() const;
    bool montoSuficiente() const;
    // The confirm button's rule: amount, customer check, verification.
    bool puedeConfirmar(const QString& currencySymbol) const;
    // The number to look up now, or none (wrong length or the number just
    // looked up). Does not change the state.
    std::optional<QString> numeroParaBuscar() const;

    // Fills the customer fields for the chosen electronic kind from the
    // cart's customer.
    void prefill(const std::optional<Customer>& cartCustomer, const QString& currencySymbol);
    // The factura options for the invoicing service, or none for the other
    // kinds.
    std::optional<nlohmann::ordered_json> extras() const;
    // The options the preview lists under "Incluye:".
    QStringList etiquetasOpciones() const;
};

// The customer of the document once the checkout is accepted: the cart's
// customer for a nota de venta, none for "SIN", else the stored customer with
// that number (or a new one, saved when asked) carrying the typed name and
// address. A new customer that is not saved comes back without id, so that
// the sale does not point at a row that does not exist.
QCoro::Task<std::optional<Customer>> resolverCliente(QString companyId, CheckoutState state,
                                                     std::optional<Customer> cartCustomer);

// The outcome of sending the document of a recorded sale.
struct Emision {
    std::optional<CpeInfo> cpe;
    std::optional<QString> mensaje;
    bool encolada = false;
};
// Sends the document; a queued request and a refusal are outcomes, not
// errors. Any other failure is passed on.
QCoro::Task<Emision> emitirElectronico(FacturacionService& facturacion, Company company, Sale sale, QString kind,
                                       std::optional<Customer> cliente, std::optional<nlohmann::ordered_json> extras);
// "Sin conexion con el servidor de facturacion. ..." (the queued message).
QString mensajeEncolada();

// The amounts of the preview: those the sale will store (SaleAmounts of
// the cart's total after the discount); `total` is no longer needed.
struct MontosVistaPrevia {
    double base = 0;
    double impuesto = 0;
};
MontosVistaPrevia montosVistaPrevia(double total, double cartTotal, double taxRate, bool pricesIncludeTax);

// Texts of the after-sale dialog.
QString tituloPostVenta(const Sale& sale, const std::optional<CpeInfo>& cpe);
QString textoPostVenta(const Sale& sale, const std::optional<CpeInfo>& cpe, const std::optional<QString>& mensaje,
                       bool encolada, const QString& currencySymbol);
QString etiquetaImprimir(const std::optional<CpeInfo>& cpe);

} // namespace Checkout
