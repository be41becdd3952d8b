#pragma once

#include "core/cents.h"
#include "core/payment_split.h"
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

class AppDatabase;

class FacturacionService;

// The rules of the checkout, kept apart from its dialogs so they can be
// checked on their own: reading typed amounts, the customer check, the
// prefill, when the sale may be accepted, the factura options, and the texts
// shown once the sale is recorded.
namespace Checkout {

// Payment methods, in the order the drop-down shows them.
QStringList paymentMethods();

struct DocumentKind {
    QString code; // "nv", "03", "01"
    QString name;
};
// "Nota de venta", "Boleta electronica", "Factura electronica".
QList<DocumentKind> documentKinds();

struct PerceptionRegime {
    QString code;
    QString name;
    double percent;
};
// "51" 2 %, "52" 1 %, "53" 0.5 %.
QList<PerceptionRegime> perceptionRegimes();
// The rate of a regime code; 0 for an unknown code.
double perceptionRate(const QString& code);

// An amount typed by the user, "," or "." as the decimal mark, rounded to
// cents; none when the text is not an amount.
std::optional<Cents> readCents(const QString& text);
// The same as a double (always whole cents).
std::optional<double> readAmount(const QString& text);
// The same, 0 when it is not a number.
double amountOrZero(const QString& text);
// A typed discount, clamped to the range 0 to the cart's gross total.
double discountFromText(const QString& text, double grossTotal);

// A discount typed as an amount ("5", "2,50") or as a percent of the gross
// ("10%", "12,5 %"), in cents and at most the gross; with the problem to
// show instead when it is no amount or goes above the largest percent the
// user may give (maxPercent of the gross, rounded down to the cent).
//
// The limit holds over every discount of the sale together: with listWorth
// (the lines before any discount) given, it is maxPercent of listWorth less
// what is given already (the other discounts). A line's discount passes the
// line's worth as gross.
struct TypedDiscount {
    Cents amount;
    // The percent typed ("10%" gives 10), none for an amount.
    std::optional<double> percent;
    std::optional<QString> problem;
};
TypedDiscount readDiscount(const QString& text, Cents gross, double maxPercent, const QString& currencySymbol,
                           Cents listWorth = Cents(), Cents alreadyGiven = Cents());

// The first problem of the customer data for the document kind, or none.
std::optional<QString> customerProblem(const QString& kind, const QString& docType, const QString& number,
                                       const QString& name, double total, const QString& currencySymbol);

// The quick-cash amounts offered for a total: the exact amount, then the
// next multiple above it of each note of 10, 20, 50, 100 and 200.
QList<Cents> quickCashAmounts(Cents total);

// One payment of the sale: its method and the amount received as typed.
struct Payment {
    QString method = QStringLiteral("Efectivo");
    QString received;
};

// The state of one checkout.
struct CheckoutState {
    double total = 0;
    // The payments, in the order taken; a checkout takes one.
    QList<Payment> payments{Payment{}};
    QString kind = QStringLiteral("nv");
    std::optional<Verificacion> verification;
    bool verificationLoading = false;
    QString docType = QStringLiteral("SIN");
    QString docNumber;
    QString name;
    QString address;
    bool saveCustomer = true;
    bool lookingUp = false;
    std::optional<QString> notice;
    QString lastLookedUp;
    bool detraction = false;
    QString detractionPercent = QStringLiteral("12");
    QString detractionGoodsCode;
    QString detractionAccount;
    bool perception = false;
    QString perceptionRegime = QStringLiteral("51");
    bool advance = false;
    QString advanceDocument;
    QString advanceTotal;
    QString purchaseOrder;

    // A new checkout of the grand total; the amount received starts as the
    // total with two decimals.
    static CheckoutState initial(double total);

    // The cart has a stored customer: only then may the sale go on credit.
    bool registeredCustomer = false;

    // The first payment (a checkout always has one).
    Payment& payment();
    const Payment& payment() const;
    // The method the sale is recorded with: the first payment's (for a split,
    // the repository takes the method of the largest payment).
    QString paymentMethod() const { return payment().method; }
    // Paid with several methods ("Dividir pago").
    bool split() const { return payments.size() > 1; }
    // One payment of "Crédito (fiado)": nothing is handed over.
    bool onCredit() const { return !split() && paymentMethod() == PaymentSplit::creditMethod; }
    // The payments against the total (an amount that is no number counts
    // as 0).
    PaymentSplit splitOf(const QString& currencySymbol = QStringLiteral("S/")) const;
    // The payments the sale stores when split; empty for a single method.
    QList<PaymentPart> salePayments() const;

    bool electronic() const { return kind != QStringLiteral("nv"); }
    // The customer data's problem, then the payment's: credit without a
    // stored customer, payments that do not settle the total.
    std::optional<QString> problem(const QString& currencySymbol) const;
    // The amounts received, in cents; a text that is no amount counts as 0.
    Cents receivedCents() const;
    // The same as a double.
    double receivedAmount() const { return receivedCents().toDouble(); }
    // The amount received once accepted: the total when one of the amounts
    // typed is not a number.
    double receivedOnAccept() const;
    // Received minus total; none when negative.
    std::optional<double> change() const;
    bool enoughReceived() const;
    // The confirm button's rule: amount, customer check, verification.
    bool canConfirm(const QString& currencySymbol) const;
    // The number to look up now, or none (wrong length or the number just
    // looked up). Does not change the state.
    std::optional<QString> numberToLookUp() const;

    // Fills the customer fields for the chosen electronic kind from the
    // cart's customer.
    void prefill(const std::optional<Customer>& cartCustomer, const QString& currencySymbol);
    // The factura options for the invoicing service, or none for the other
    // kinds.
    std::optional<nlohmann::ordered_json> extras() const;
    // The options the preview lists under "Incluye:".
    QStringList optionLabels() const;
};

// The customer of the document once the checkout is accepted: the cart's
// customer for a nota de venta, none for "SIN", else the stored customer with
// that number (or a new one, saved when asked) carrying the typed name and
// address. A new customer that is not saved comes back without id, so that
// the sale does not point at a row that does not exist.
QCoro::Task<std::optional<Customer>> resolveCustomer(AppDatabase& db, QString companyId, CheckoutState state,
                                                     std::optional<Customer> cartCustomer);

// The outcome of sending the document of a recorded sale.
struct Emission {
    std::optional<CpeInfo> cpe;
    std::optional<QString> message;
    bool queued = false;
};
// Sends the document; a queued request and a refusal are outcomes, not
// errors. Any other failure is passed on.
QCoro::Task<Emission> sendElectronic(FacturacionService& facturacion, Company company, Sale sale, QString kind,
                                     std::optional<Customer> customer, std::optional<nlohmann::ordered_json> extras);
// "Sin conexion con el servidor de facturacion. ..." (the queued message).
QString queuedMessage();

// The amounts of the preview: those the sale will store (SaleAmounts of
// the cart's total after the discount); `total` is no longer needed.
struct PreviewAmounts {
    double base = 0;
    double tax = 0;
};
PreviewAmounts previewAmounts(double total, double cartTotal, double taxRate, bool pricesIncludeTax);

// Texts of the after-sale dialog. withChange: the text tells the change
// ("Vuelto: ..."); the dialog shows it large on its own.
QString afterSaleTitle(const Sale& sale, const std::optional<CpeInfo>& cpe);
QString afterSaleText(const Sale& sale, const std::optional<CpeInfo>& cpe, const std::optional<QString>& message,
                      bool queued, const QString& currencySymbol, bool withChange = true);
QString printLabel(const std::optional<CpeInfo>& cpe);

} // namespace Checkout
