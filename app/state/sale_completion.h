#pragma once

#include "data/records/branch.h"
#include "data/records/company.h"
#include "data/records/customer.h"
#include "data/records/sale.h"
#include "data/records/user.h"
#include "services/checkout/checkout_rules.h"
#include "services/invoicing/cpe_info.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class AuthProvider;
class CartProvider;
class FacturacionService;
class SyncProvider;

// A sale stored from the cart, with what its document needs.
struct RecordedSale {
    Company company; // as it was when the sale was stored
    Sale sale;
    // The customer of the document (none for "SIN" and a cart without one).
    std::optional<Customer> customer;
    Checkout::CheckoutState checkout;
};

// What the cashier is shown once the sale is complete (the after-sale
// dialog's content): the company as it is now, the sale, its electronic
// document when one was issued, the service's message and whether the
// document waits in the queue.
struct AfterSale {
    Company company;
    Sale sale;
    std::optional<CpeInfo> cpe;
    std::optional<QString> message;
    bool queued = false;
};

// Completing a checkout the cashier accepted, without any widget: the steps
// the POS runs one after the other, showing its progress and dialogs between
// them. It holds references to the holders and the invoicing service only,
// which outlive every screen, so a step started goes on when the screen that
// started it goes away; a caller keeps the object in its own coroutine frame
// for the whole sale.
//
// Order: record() (the sale is stored and the cart empty), reload() (the
// company's counters and the sync count), then for an electronic kind
// sendDocument(), then afterSale() for the dialog.
class SaleCompletion {
public:
    SaleCompletion(AuthProvider& auth, CartProvider& cart, SyncProvider& sync, FacturacionService& facturacion);

    // Resolves the document's customer (saving a new one when asked) and
    // stores the sale of the cart with the checkout's method and amount
    // received, then empties the cart. None when nobody is signed in. The
    // repository's errors are passed on (nothing is stored, the cart stays).
    QCoro::Task<std::optional<RecordedSale>> record(Checkout::CheckoutState checkout);
    // Reads the company again (its document counters) and recounts the
    // changes waiting for the sync server.
    QCoro::Task<void> reload(QString companyId);
    // Sends the sale's electronic document with the company as it is now; a
    // nota de venta has none (an empty outcome). A queued request and a
    // refusal are outcomes; any other failure is passed on.
    QCoro::Task<Checkout::Emission> sendDocument(RecordedSale recorded);
    // The after-sale content of a recorded sale and its sending outcome.
    AfterSale afterSale(const RecordedSale& recorded, const Checkout::Emission& sent) const;

private:
    AuthProvider& m_auth;
    CartProvider& m_cart;
    SyncProvider& m_sync;
    FacturacionService& m_facturacion;
};
