#pragma once

#include "data/records/company.h"
#include "data/records/customer.h"
#include "services/checkout/checkout_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class FacturacionService;

// One checkout, from the opening of "Cobrar venta" to its acceptance,
// without widgets: its state (Checkout::CheckoutState: the total, the
// payments, the document kind, the customer's document data, the factura
// options), the changes the cashier makes through the setters, the customer
// lookup (the shop's customers first, then the public lookup) and the
// company's invoicing verification, and whether the sale may be accepted.
//
// Every change emits changed(). kindChanged() follows a new document kind
// (the document types on offer change), customerFilled() a change of the
// customer fields that did not come from typing (the prefill, a lookup), and
// verificationChanged() the verification's arrival. Answers that come back
// after close(), or for a number or type that was changed meanwhile, are
// dropped.
class CheckoutSession : public QObject {
    Q_OBJECT
public:
    CheckoutSession(Company company, std::optional<Customer> cartCustomer, FacturacionService& facturacion,
                    double total, QObject* parent = nullptr);

    const Checkout::CheckoutState& state() const { return m_state; }
    const Company& company() const { return m_company; }
    QString currencySymbol() const { return m_company.currencySymbol; }
    bool canConfirm() const { return m_state.canConfirm(m_company.currencySymbol); }
    bool isOpen() const { return m_open; }
    // The answers still out are dropped from now on.
    void close() { m_open = false; }

    void setPaymentMethod(const QString& method);
    void setReceived(const QString& text);
    // The payments of a split between methods; none goes back to one payment
    // of the first method for the whole total.
    void setPayments(QList<Checkout::Payment> payments);
    // An electronic kind takes the cart customer's data, asks for the
    // verification once and looks the number up.
    void setKind(const QString& code);
    // Another type forgets the notice and the last number looked up, and
    // looks the number up.
    void setDocType(const QString& type);
    // Looks the number up once it has the length of its type.
    void setDocNumber(const QString& number);
    void setName(const QString& name);
    void setAddress(const QString& address);
    void setSaveCustomer(bool save);
    void setDetraction(bool on);
    void setDetractionGoodsCode(const QString& code);
    void setDetractionPercent(const QString& percent);
    void setDetractionAccount(const QString& account);
    void setPerception(bool on);
    void setPerceptionRegime(const QString& code);
    void setAdvance(bool on);
    void setAdvanceDocument(const QString& document);
    void setAdvanceTotal(const QString& total);
    void setPurchaseOrder(const QString& order);

    // The number of the fields, among the shop's customers and then through
    // the public lookup; nothing when it is no number to look up now.
    QCoro::Task<void> lookUpCustomer();
    // The company's invoicing verification.
    QCoro::Task<void> loadVerification();

signals:
    void changed();
    void kindChanged();
    void customerFilled();
    void verificationChanged();

private:
    void notify() { emit changed(); }

    Company m_company;
    std::optional<Customer> m_cartCustomer;
    FacturacionService& m_facturacion;
    Checkout::CheckoutState m_state;
    bool m_open = true;
    int m_lookupSeq = 0;
    // Public lookups still waiting for their answer.
    int m_publicLookups = 0;
};
