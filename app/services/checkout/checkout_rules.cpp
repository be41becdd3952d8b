/*
 * Holds the rules of the payment step: what may be charged, which customer data a document needs,
 * and what is sent and told afterwards. CheckoutState carries the form; prefill() fills its
 * customer fields, and canConfirm() joins the checks on money, customer and verification.
 * resolveCustomer() and extras() produce the kinds of value that sendElectronic() takes, and the
 * after-sale functions word its outcome. Totals are held as doubles but compared as Cents, so that
 * sums and limits are exact to the cent.
 */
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

// "03" and "01" are SUNAT's document type codes, while "nv" is internal and marks a sale without
// an electronic document.
const QString kNv = QStringLiteral("nv");
const QString kBoleta = QStringLiteral("03");
const QString kFactura = QStringLiteral("01");
// The limit of 700 applies only when the currency symbol equals this text exactly.
const QString kSolesSymbol = QStringLiteral("S/");

// Accepts ASCII digits only. Empty text passes, so the caller must check the length as well.
bool digitsOnly(const QString& text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// An amount held as a double (always whole cents here) as Cents; a value
// that is no amount counts as 0.
Cents toCents(double amount)
{
    return Cents::tryFromDouble(amount).value_or(Cents());
}

} // namespace

QStringList paymentMethods()
{
    // The credit entry uses PaymentSplit's own constant, so the name offered here and the one used
    // there cannot drift apart.
    return {QStringLiteral("Efectivo"), QStringLiteral("Yape"),          QStringLiteral("Plin"),
            QStringLiteral("Tarjeta"),  QStringLiteral("Transferencia"), PaymentSplit::creditMethod};
}

QList<DocumentKind> documentKinds()
{
    return {{kNv, QStringLiteral("Nota de venta")},
            {kBoleta, QStringLiteral("Boleta electrónica")},
            {kFactura, QStringLiteral("Factura electrónica")}};
}

// The percent stands twice, in the label and as a number; both must change together.
QList<PerceptionRegime> perceptionRegimes()
{
    return {{QStringLiteral("51"), QStringLiteral("Venta interna - 2%"), 2.0},
            {QStringLiteral("52"), QStringLiteral("Combustibles - 1%"), 1.0},
            {QStringLiteral("53"), QStringLiteral("Tasa especial - 0.5%"), 0.5}};
}

// An unknown code gives 0 instead of an error.
double perceptionRate(const QString& code)
{
    for (const auto& r : perceptionRegimes()) {
        if (r.code == code)
            return r.percent;
    }
    return 0.0;
}

std::optional<Cents> readCents(const QString& text)
{
    return Cents::parse(text);
}

// Keeps unreadable text (no value) apart from a typed zero; amountOrZero() is for callers that
// need no such difference.
std::optional<double> readAmount(const QString& text)
{
    const std::optional<Cents> cents = readCents(text);
    if (!cents)
        return std::nullopt;
    return cents->toDouble();
}

double amountOrZero(const QString& text)
{
    return readAmount(text).value_or(0.0);
}

// Keeps the discount between zero and the gross: "15" on 10.00 gives 10.00, and unreadable or
// negative text gives 0. The upper bound is raised to zero first, because clamp needs its bounds
// in order.
double discountFromText(const QString& text, double grossTotal)
{
    const Cents value = readCents(text).value_or(Cents());
    return std::clamp(value, Cents(), std::max(toCents(grossTotal), Cents())).toDouble();
}

// Reads "5.00" as an amount and "10%" as a share of the gross, then checks it against the user's
// limit. Callers must look at problem first: when the limit is exceeded, percent may already be
// filled in while amount has not been set.
TypedDiscount readDiscount(const QString& text, Cents gross, double maxPercent, const QString& currencySymbol,
                           Cents listWorth, Cents alreadyGiven)
{
    TypedDiscount result;
    QString typed = text.trimmed();
    const bool percent = typed.endsWith(QLatin1Char('%'));
    if (percent)
        typed = typed.chopped(1).trimmed();
    // Empty text, or a lone "%", means no discount and is not an error.
    if (typed.isEmpty()) {
        result.amount = Cents();
        return result;
    }
    const std::optional<Cents> value = readCents(typed);
    if (!value || value->isNegative()) {
        result.problem = QStringLiteral("Escribe un monto (5.00) o un porcentaje (10%).");
        return result;
    }
    const Cents top = std::max(gross, Cents());
    Cents amount = *value;
    if (percent) {
        // The percent read as typed, to hundredths ("12,5" is 12.50).
        const double rate = static_cast<double>(value->cents()) / 100.0;
        if (rate > 100) {
            result.problem = QStringLiteral("El porcentaje no puede ser mayor que 100%.");
            return result;
        }
        // A percent is taken from the gross: 10% of 80.00 is 8.00.
        amount = top.percent(rate);
        result.percent = rate;
    }
    // An amount larger than the gross is lowered to it, not refused.
    amount = std::min(amount, top);
    // A limit that is not a finite number counts as 0, which allows no discount.
    const double limit = std::clamp(std::isfinite(maxPercent) ? maxPercent : 0.0, 0.0, 100.0);
    // The limit is measured on the list worth when there is one, otherwise on the gross.
    const Cents base = listWorth > Cents() ? listWorth : top;
    // Rounded down so that the limit is not exceeded; the tiny addend keeps a product such as
    // 1499.9999999999 from losing a cent. With a list worth of 200.00, a limit of 10% and 5.00
    // already given, 2000 - 500 leaves 1500 cents, so 15.00. The outer max holds it at zero when
    // more was already given.
    const qint64 allowed =
        std::max<qint64>(0, static_cast<qint64>(std::floor(static_cast<double>(base.cents()) * limit / 100.0 + 1e-9)) -
                                std::max(alreadyGiven, Cents()).cents());
    // A discount of zero passes even for a user whose limit is 0.
    if (amount.cents() > allowed) {
        if (limit <= 0)
            result.problem = QStringLiteral("Tu usuario no puede dar descuentos.");
        else if (alreadyGiven > Cents())
            result.problem = QStringLiteral("El descuento máximo que puedes dar es %1% de la venta: quedan %2 "
                                            "con los otros descuentos.")
                                 .arg(TaxTypes::rateText(limit), Cents::fromCents(allowed).format(currencySymbol));
        else
            result.problem = QStringLiteral("El descuento máximo que puedes dar es %1% (%2).")
                                 .arg(TaxTypes::rateText(limit), Cents::fromCents(allowed).format(currencySymbol));
        return result;
    }
    result.amount = amount;
    return result;
}

// Returns the first problem as text for the cashier, or nothing when the data will do. A factura
// needs a valid RUC and a name, a boleta depends on the document type and total, and any other
// kind has no demands.
std::optional<QString> customerProblem(const QString& kind, const QString& docType, const QString& number,
                                       const QString& name, double total, const QString& currencySymbol)
{
    const QString digits = number.trimmed();
    if (kind == kFactura) {
        if (docType != QStringLiteral("RUC") || !rucValidoPe(digits))
            return QStringLiteral("La factura necesita el RUC del cliente (11 dígitos válidos).");
        if (name.trimmed().isEmpty())
            return QStringLiteral("Falta la razón social del cliente.");
        return std::nullopt;
    }
    if (kind != kBoleta)
        return std::nullopt;
    // "SIN" stands for a customer without a document. With any other type a name is required too,
    // and a type not listed below has only its name checked.
    if (docType != QStringLiteral("SIN")) {
        if (docType == QStringLiteral("DNI") && (digits.size() != 8 || !digitsOnly(digits)))
            return QStringLiteral("El DNI debe tener 8 dígitos.");
        if (docType == QStringLiteral("RUC") && !rucValidoPe(digits))
            return QStringLiteral("RUC inválido.");
        // Only a minimum length is asked of this type, so letters are accepted.
        if (docType == QStringLiteral("CE") && digits.size() < 6)
            return QStringLiteral("Documento inválido.");
        if (name.trimmed().isEmpty())
            return QStringLiteral("Falta el nombre del cliente.");
        return std::nullopt;
    }
    // Strictly above: 700.00 passes without a customer, 700.01 does not. A boleta with a document
    // has already returned before this point.
    if (total > 700 && currencySymbol == kSolesSymbol)
        return QStringLiteral("Boleta de más de S/ 700: SUNAT exige el nombre y el DNI del cliente.");
    return std::nullopt;
}

// Offers the exact total first, then the next multiple of each note. For 37.50 that is 37.50,
// 40.00, 50.00, 100.00 and 200.00; both the 10 and the 20 lead to 40.00, which is listed once.
QList<Cents> quickCashAmounts(Cents total)
{
    QList<Cents> amounts{total};
    if (total.cents() <= 0)
        return amounts;
    for (const qint64 note : {1000LL, 2000LL, 5000LL, 10000LL, 20000LL}) {
        // Integer division drops the remainder and the added one moves to the next multiple, so
        // 50.00 with the 10 note gives 60.00 and does not repeat the total.
        const qint64 next = (total.cents() / note + 1) * note; // strictly above the total
        const Cents amount = Cents::fromCents(next);
        if (!amounts.contains(amount))
            amounts << amount;
    }
    return amounts;
}

// The received field starts with the exact total, so a payment without change needs no typing.
CheckoutState CheckoutState::initial(double total)
{
    CheckoutState s;
    s.total = toCents(total).toDouble();
    s.payment().received = toCents(total).inputText();
    return s;
}

// Adds an empty payment when there is none, so it may change the list. The reference stops being
// valid once the list grows or is replaced.
Payment& CheckoutState::payment()
{
    if (payments.isEmpty())
        payments.append(Payment{});
    return payments.first();
}

// The const version cannot add a payment, so it lends a shared empty one instead.
const Payment& CheckoutState::payment() const
{
    static const Payment none;
    return payments.isEmpty() ? none : payments.first();
}

// Gives PaymentSplit the total and the typed parts; an amount that cannot be read counts as 0 and
// so leaves that part uncovered.
PaymentSplit CheckoutState::splitOf(const QString& currencySymbol) const
{
    QList<PaymentPart> parts;
    for (const Payment& p : payments)
        parts << PaymentPart{p.method, readCents(p.received).value_or(Cents())};
    return PaymentSplit::of(toCents(total), parts, registeredCustomer, currencySymbol);
}

// Stays empty for a sale that is not split, even though payments may hold its single payment.
QList<PaymentPart> CheckoutState::salePayments() const
{
    QList<PaymentPart> parts;
    if (!split())
        return parts;
    for (const Payment& p : payments)
        parts << PaymentPart{p.method, readCents(p.received).value_or(Cents())};
    return parts;
}

// Checks customer, then credit, then split, and reports only the first problem found.
std::optional<QString> CheckoutState::problem(const QString& currencySymbol) const
{
    if (auto customer = customerProblem(kind, docType, docNumber, name, total, currencySymbol))
        return customer;
    // This comes before the split check, so a credit sale without a registered customer gets this
    // message first.
    if (onCredit() && !registeredCustomer)
        return QStringLiteral("El crédito (fiado) solo se da a un cliente registrado: elija el cliente en la venta.");
    if (split())
        return splitOf(currencySymbol).problem;
    return std::nullopt;
}

Cents CheckoutState::receivedCents() const
{
    Cents sum;
    for (const Payment& p : payments)
        sum += readCents(p.received).value_or(Cents());
    return sum;
}

// The amount to record as received: what was tendered for a split sale, 0 on credit, otherwise the
// sum of the payments.
double CheckoutState::receivedOnAccept() const
{
    if (split())
        return splitOf().tendered.toDouble();
    // Nothing is handed over for a sale on credit.
    if (onCredit())
        return 0;
    // One unreadable amount makes the whole result fall back to the total, as if paid exactly.
    // enoughReceived() counts the same text as 0.
    for (const Payment& p : payments) {
        if (!readCents(p.received))
            return total;
    }
    return payments.isEmpty() ? total : receivedCents().toDouble();
}

// No value means the money does not reach, while 0 means an exact payment. A total of 37.50 with
// 50.00 received gives 12.50.
std::optional<double> CheckoutState::change() const
{
    if (split()) {
        const PaymentSplit paid = splitOf();
        // As long as something remains to be paid there is no change to speak of.
        if (paid.remaining > Cents())
            return std::nullopt;
        return paid.change.toDouble();
    }
    if (onCredit())
        return 0.0;
    const Cents v = receivedCents() - toCents(total);
    if (v.isNegative())
        return std::nullopt;
    return v.toDouble();
}

// Compared in cents, so an exact payment is not refused over a rounding error in a double.
bool CheckoutState::enoughReceived() const
{
    if (split())
        return splitOf().covers();
    if (onCredit())
        return true;
    return receivedCents() >= toCents(total);
}

// Runs the local checks first. A nota de venta needs nothing more, while a boleta or factura also
// needs a verification that allows that kind.
bool CheckoutState::canConfirm(const QString& currencySymbol) const
{
    if (!enoughReceived())
        return false;
    if (problem(currencySymbol))
        return false;
    if (kind == kNv)
        return true;
    // The result is tested for presence before it is used, and one from before a running check
    // does not count while that check is loading.
    return verification && !verificationLoading && verification->puedeEmitir(kind);
}

// Gives a number only when its length fits its type (11 for RUC, 8 for DNI) and it differs from
// the last one looked up. Whoever does the lookup must set lastLookedUp, or the same number is
// offered again.
std::optional<QString> CheckoutState::numberToLookUp() const
{
    const QString n = docNumber.trimmed();
    const bool rightLength = (docType == QStringLiteral("RUC") && n.size() == 11) ||
                         (docType == QStringLiteral("DNI") && n.size() == 8);
    if (!rightLength || n == lastLookedUp)
        return std::nullopt;
    return n;
}

// Refills the customer fields for the current kind, replacing what was typed. Clearing
// lastLookedUp lets the same number be looked up again. For kinds other than factura and boleta
// the customer fields stay as they are.
void CheckoutState::prefill(const std::optional<Customer>& cartCustomer, const QString& currencySymbol)
{
    notice.reset();
    lastLookedUp.clear();
    const bool withDocument = cartCustomer && !cartCustomer->docNumber.trimmed().isEmpty();
    // Copies everything but the document type, which the branches below set themselves.
    auto takeCartCustomer = [this, &cartCustomer]() {
        docNumber = cartCustomer->docNumber.trimmed();
        name = cartCustomer->name;
        address = cartCustomer->address;
    };
    auto clearCustomer = [this]() {
        docNumber.clear();
        name.clear();
        address.clear();
    };
    if (kind == kFactura) {
        docType = QStringLiteral("RUC");
        // A factura takes the cart's customer only with a RUC; one with a DNI leaves the fields
        // empty for a RUC to be typed.
        if (withDocument && cartCustomer->docType == QStringLiteral("RUC"))
            takeCartCustomer();
        else
            clearCustomer();
        return;
    }
    if (kind != kBoleta)
        return;
    // Without a document number the type counts as empty, so the customer is not copied.
    const QString t = withDocument ? cartCustomer->docType : QString();
    if (t == QStringLiteral("DNI") || t == QStringLiteral("RUC") || t == QStringLiteral("CE")) {
        docType = t;
        takeCartCustomer();
        return;
    }
    // Same limit as in customerProblem(): above 700 soles "SIN" would be refused, so the form
    // starts on DNI.
    docType = (total > 700 && currencySymbol == kSolesSymbol) ? QStringLiteral("DNI") : QStringLiteral("SIN");
    clearCustomer();
}

// No value for other kinds, but an empty object for a factura without options. The ordered type
// keeps the keys in the order they are added here.
std::optional<nlohmann::ordered_json> CheckoutState::extras() const
{
    if (kind != kFactura)
        return std::nullopt;
    nlohmann::ordered_json e = nlohmann::ordered_json::object();
    if (detraction) {
        nlohmann::ordered_json d = nlohmann::ordered_json::object();
        d["codBienDetraccion"] = detractionGoodsCode.trimmed().toStdString();
        d["codMedioPago"] = "001";
        d["ctaBanco"] = detractionAccount.trimmed().toStdString();
        // A percent that cannot be read is sent as 0.
        d["porcentaje"] = parseDecimalText(detractionPercent).value_or(0.0);
        e["detraccion"] = d;
    }
    if (perception) {
        nlohmann::ordered_json p = nlohmann::ordered_json::object();
        p["codReg"] = perceptionRegime.toStdString();
        // The rate comes from the regime table by code, not from typed text, so an unknown regime
        // gives 0.
        p["porcentaje"] = perceptionRate(perceptionRegime);
        e["percepcion"] = p;
    }
    if (advance) {
        nlohmann::ordered_json a = nlohmann::ordered_json::object();
        a["tipoDocRel"] = "02";
        a["nroDocRel"] = advanceDocument.trimmed().toUpper().toStdString();
        a["total"] = amountOrZero(advanceTotal);
        // The single advance is wrapped in an array, so the key holds a list even with one entry.
        e["anticipos"] = nlohmann::ordered_json::array({a});
    }
    const QString order = purchaseOrder.trimmed();
    if (!order.isEmpty())
        e["orden_compra"] = order.toStdString();
    return e;
}

// Follows the same flags as extras(), but shows the detraction percent and the advance document as
// typed. The purchase order gets no label.
QStringList CheckoutState::optionLabels() const
{
    QStringList labels;
    if (kind != kFactura)
        return labels;
    if (detraction)
        labels << QStringLiteral("Detracción ") + detractionPercent + QStringLiteral("%");
    if (perception)
        labels << QStringLiteral("Percepción ") + Quantities::format(perceptionRate(perceptionRegime)) +
                      QStringLiteral("%");
    if (advance)
        labels << QStringLiteral("Anticipo ") + advanceDocument;
    return labels;
}

// Decides which customer goes with the sale: the cart's for a nota de venta, none for "SIN",
// otherwise one matched or built from the form. Arguments are taken by value because the coroutine
// still needs them after its first wait.
QCoro::Task<std::optional<Customer>> resolveCustomer(AppDatabase& db, QString companyId, CheckoutState state,
                                                     std::optional<Customer> cartCustomer)
{
    if (state.kind == kNv)
        co_return cartCustomer;
    if (state.docType == QStringLiteral("SIN"))
        co_return std::nullopt;
    const QString number = state.docNumber.trimmed();
    CustomerRepo repo(db, companyId);
    const QList<Customer> found = co_await repo.search(number);
    std::optional<Customer> stored;
    // The search result is not taken as it comes: only an exact match on the trimmed number
    // counts, and the first one wins.
    for (const Customer& c : found) {
        if (c.docNumber.trimmed() == number) {
            stored = c;
            break;
        }
    }
    Customer customer;
    if (stored) {
        // A stored customer keeps its id and other fields, so the sale points to the existing
        // record.
        customer = *stored;
    } else {
        customer.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        customer.companyId = companyId;
        customer.docType = state.docType;
        customer.docNumber = number;
        customer.address = state.address.trimmed();
        customer.isWholesale = false;
    }
    // The name on the form wins for this sale, and so does the address unless it is blank. Changes
    // to a stored customer are not written back here.
    customer.name = state.name.trimmed();
    if (!state.address.trimmed().isEmpty())
        customer.address = state.address.trimmed();
    // Only a new customer is saved, and only when asked for.
    if (!stored && state.saveCustomer)
        co_await repo.save(customer);
    else if (!stored)
        customer.id.clear(); // not stored: the sale keeps its name and document, no dangling id
    co_return customer;
}

QString queuedMessage()
{
    return FacturacionEncolada::mensajeFijo();
}

// Turns the two invoicing exceptions into a result with a message, so the caller can still report
// on the sale. Any other exception passes through.
QCoro::Task<Emission> sendElectronic(FacturacionService& facturacion, Company company, Sale sale, QString kind,
                                     std::optional<Customer> customer, std::optional<nlohmann::ordered_json> extras)
{
    Emission result;
    try {
        result.cpe = co_await facturacion.emitirVenta(std::move(company), std::move(sale), std::move(kind),
                                                      std::move(customer), std::move(extras));
    } catch (const FacturacionEncolada&) {
        // The fixed text is used here, not the exception's own, and the flag lets afterSaleText()
        // tell waiting from failure.
        result.message = queuedMessage();
        result.queued = true;
    } catch (const FacturacionException& e) {
        result.message = e.text();
    }
    co_return result;
}

PreviewAmounts previewAmounts([[maybe_unused]] double total, double cartTotal, double taxRate,
                                    bool pricesIncludeTax)
{
    // The figures the sale will store: from the cart's total after the
    // discount (which, with the tax included, is also the grand total).
    const SaleAmounts a = SaleAmounts::of(toCents(cartTotal), Cents(), taxRate, pricesIncludeTax);
    PreviewAmounts m;
    m.base = a.subtotal.toDouble();
    m.tax = a.tax.toDouble();
    return m;
}

// Without an electronic document the title shows the sale's receipt number, otherwise the
// document's number and its state.
QString afterSaleTitle(const Sale& sale, const std::optional<CpeInfo>& cpe)
{
    if (!cpe)
        return QStringLiteral("Venta ") + sale.receiptNumber() + QStringLiteral(" registrada");
    return cpe->numero + QStringLiteral(" - ") + cpe->estadoTexto();
}

// Starts with the total and adds a paragraph for whatever applies, so several can appear together.
QString afterSaleText(const Sale& sale, const std::optional<CpeInfo>& cpe, const std::optional<QString>& message,
                      bool queued, const QString& currencySymbol, bool withChange)
{
    QString t = QStringLiteral("Total: ") + Cents::orZero(sale.total).format(currencySymbol);
    // Change is mentioned only when the caller asks for it and there is some to give back.
    if (withChange && Cents::orZero(sale.changeGiven) > Cents())
        t += QStringLiteral("\nVuelto: ") + Cents::orZero(sale.changeGiven).format(currencySymbol);
    if (cpe && cpe->demo)
        t += QStringLiteral("\n\nModo de PRUEBA: no tiene valor fiscal.");
    if (cpe && cpe->pendiente)
        t += QStringLiteral("\n\nSe enviará a SUNAT automáticamente cuando haya conexión.");
    // The document's own message is shown only when it was neither accepted nor is still pending.
    if (cpe && cpe->mensaje && !cpe->mensaje->isEmpty() && !cpe->aceptado && !cpe->pendiente)
        t += QStringLiteral("\n\n") + *cpe->mensaje;
    if (message && queued)
        t += QStringLiteral("\n\n") + *message;
    // A message that is not about queuing means the document failed, so the text makes clear that
    // the sale itself was kept.
    if (message && !queued)
        t += QStringLiteral("\n\nNo se emitió el comprobante electrónico:\n") + *message +
             QStringLiteral("\nLa venta quedó registrada como nota de venta; puede reintentar desde Ventas.");
    return t;
}

// Any electronic document that is not a factura is labelled as a boleta.
QString printLabel(const std::optional<CpeInfo>& cpe)
{
    if (!cpe)
        return QStringLiteral("Imprimir nota de venta");
    return cpe->tipoDoc == kFactura ? QStringLiteral("Imprimir factura") : QStringLiteral("Imprimir boleta");
}

} // namespace Checkout
