/*
 * Carries one checkout's state and applies the cashier's edits to it, announcing each with
 * changed(). Choosing an electronic kind, or changing the document type or number, also starts
 * lookUpCustomer(), which tries the shop's own customers and then the public service, and writes
 * its answer into the same fields the cashier types in. Because typing goes on while an answer is
 * out, each await is followed by a check that the session still exists and is open, and lookups
 * also check that their question still stands.
 */
#include "state/checkout_session.h"

#include "core/errors.h"
#include "core/documento_id.h"
#include "core/fire_and_forget.h"
#include "data/customer_repo.h"
#include "services/invoicing/facturacion_service.h"
#include "services/lookup/consulta_doc.h"

#include <QPointer>
#include <algorithm>

CheckoutSession::CheckoutSession(Company company, std::optional<Customer> cartCustomer,
                                 FacturacionService& facturacion, double total, QObject* parent)
    : QObject(parent),
      m_company(std::move(company)),
      m_cartCustomer(std::move(cartCustomer)),
      m_facturacion(facturacion),
      m_state(Checkout::CheckoutState::initial(total))
{
    // Reads the member because the parameter has already been moved from. A cart customer without
    // an id does not count as registered.
    m_state.registeredCustomer = m_cartCustomer && !m_cartCustomer->id.isEmpty();
}

void CheckoutSession::setPaymentMethod(const QString& method)
{
    m_state.payment().method = method;
    notify();
}

void CheckoutSession::setPayments(QList<Checkout::Payment> payments)
{
    if (payments.isEmpty()) {
        // The method is read before the list is replaced, so the cashier's choice survives the
        // return to a single payment.
        const QString method = m_state.paymentMethod();
        m_state.payments = {Checkout::Payment{method, Cents::orZero(m_state.total).inputText()}};
    } else {
        m_state.payments = std::move(payments);
    }
    notify();
}

void CheckoutSession::setReceived(const QString& text)
{
    m_state.payment().received = text;
    notify();
}

void CheckoutSession::setKind(const QString& code)
{
    m_state.kind = code;
    // The fields are filled before any signal goes out, so listeners to kindChanged() and
    // customerFilled() already read the new values.
    if (m_state.electronic())
        m_state.prefill(m_cartCustomer, m_company.currencySymbol);
    emit kindChanged();
    if (m_state.electronic()) {
        emit customerFilled();
        // One request is enough for the session: switching kinds again while it is out, or after
        // it has answered, starts no other.
        if (!m_state.verification && !m_state.verificationLoading)
            fireAndForget(loadVerification());
        fireAndForget(lookUpCustomer());
    }
    notify();
}

void CheckoutSession::setDocType(const QString& type)
{
    // Choosing the same type again must not wipe the notice or repeat the lookup.
    if (type == m_state.docType)
        return;
    m_state.docType = type;
    m_state.notice.reset();
    // The same digits have to be asked again under the new type.
    m_state.lastLookedUp.clear();
    notify();
    fireAndForget(lookUpCustomer());
}

void CheckoutSession::setDocNumber(const QString& number)
{
    m_state.docNumber = number;
    notify();
    fireAndForget(lookUpCustomer());
}

void CheckoutSession::setName(const QString& name)
{
    m_state.name = name;
    notify();
}

void CheckoutSession::setAddress(const QString& address)
{
    m_state.address = address;
    notify();
}

void CheckoutSession::setSaveCustomer(bool save)
{
    m_state.saveCustomer = save;
    notify();
}

void CheckoutSession::setDetraction(bool on)
{
    m_state.detraction = on;
    notify();
}

void CheckoutSession::setDetractionGoodsCode(const QString& code)
{
    m_state.detractionGoodsCode = code;
    notify();
}

void CheckoutSession::setDetractionPercent(const QString& percent)
{
    m_state.detractionPercent = percent;
    notify();
}

void CheckoutSession::setDetractionAccount(const QString& account)
{
    m_state.detractionAccount = account;
    notify();
}

void CheckoutSession::setPerception(bool on)
{
    m_state.perception = on;
    notify();
}

void CheckoutSession::setPerceptionRegime(const QString& code)
{
    m_state.perceptionRegime = code;
    notify();
}

void CheckoutSession::setAdvance(bool on)
{
    m_state.advance = on;
    notify();
}

void CheckoutSession::setAdvanceDocument(const QString& document)
{
    m_state.advanceDocument = document;
    notify();
}

void CheckoutSession::setAdvanceTotal(const QString& total)
{
    m_state.advanceTotal = total;
    notify();
}

void CheckoutSession::setPurchaseOrder(const QString& order)
{
    m_state.purchaseOrder = order;
    notify();
}

QCoro::Task<void> CheckoutSession::lookUpCustomer()
{
    const auto number = m_state.numberToLookUp();
    if (!number)
        co_return;
    QPointer<CheckoutSession> self(this);
    m_state.lastLookedUp = *number;
    const QString type = m_state.docType;
    // Numbers each lookup so that only the newest may fill the fields. If the number goes from A
    // to B and back to A, the first answer for A matches the fields again but carries an old
    // sequence. The field comparison in stale() is needed as well, since an edit to an incomplete
    // number starts no new lookup.
    const int seq = ++m_lookupSeq;
    // An answer counts only while the number and type it was asked for are
    // still the ones in the fields.
    auto stale = [&]() {
        // The self test must stay first: the others read members through this.
        return !self || !m_open || seq != m_lookupSeq || m_state.docNumber.trimmed() != *number ||
               m_state.docType != type;
    };
    QList<Customer> found;
    try {
        CustomerRepo repo(m_facturacion.database(), m_company.id);
        found = co_await repo.search(*number);
    } catch (const AppError&) {
        // A failed search of the shop's customers counts as no match, and the public lookup still
        // gets its turn.
        found.clear();
    }
    if (stale())
        co_return;
    for (const Customer& c : found) {
        // Only an exact document number is accepted from the search results.
        if (c.docNumber.trimmed() != *number)
            continue;
        m_state.name = c.name;
        // A stored customer without an address leaves the address field as it is.
        if (!c.address.isEmpty())
            m_state.address = c.address;
        m_state.notice = QStringLiteral("Cliente encontrado en sus registros");
        m_state.saveCustomer = false;
        emit customerFilled();
        notify();
        co_return;
    }
    // A RUC that fails its own check is answered here without a public request.
    if (type == QStringLiteral("RUC") && !rucValidoPe(*number)) {
        m_state.notice = QStringLiteral("RUC inválido (revise los dígitos)");
        notify();
        co_return;
    }
    // The ring shows while any public lookup is still out; every way out
    // of one (answer, failure, a newer lookup) counts it back.
    ++m_publicLookups;
    m_state.lookingUp = true;
    notify();
    DatosDoc datos;
    bool failed = false;
    try {
        if (type == QStringLiteral("RUC"))
            datos = co_await ConsultaDoc::ruc(m_facturacion.database(), m_company, *number);
        else
            datos = co_await ConsultaDoc::dni(m_facturacion.database(), m_company, *number);
    } catch (const AppError&) {
        failed = true;
    }
    // Tests only existence and closing, not stale(): an outdated lookup must still be counted back
    // below. With two out, the older answer takes the count from 2 to 1 and the ring stays; the
    // newer takes it to 0 and the ring goes.
    if (!self || !m_open)
        co_return;
    m_publicLookups = std::max(0, m_publicLookups - 1);
    m_state.lookingUp = m_publicLookups > 0;
    if (failed) {
        datos = DatosDoc{};
        // A thrown failure is marked as temporary, so the number may be tried again.
        datos.temporal = true;
    }
    if (stale()) {
        notify();
        co_return;
    }
    if (datos.encontrado) {
        m_state.name = datos.nombre;
        if (type == QStringLiteral("RUC") && !datos.direccion.isEmpty())
            m_state.address = datos.direccion;
        m_state.notice = datos.advertencia.value_or(QStringLiteral("Datos encontrados"));
        m_state.saveCustomer = true;
    } else {
        QString reason = datos.motivo.value_or(QStringLiteral("No se encontró"));
        // Trailing dots are cut because the notice adds its own: "Sin datos..." becomes "Sin
        // datos. Ingrese los datos a mano."
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        m_state.notice = reason + QStringLiteral(". Ingrese los datos a mano.");
        // After a temporary failure the number is forgotten so that it can be asked again; a
        // definite "not found" keeps it and is not repeated.
        if (datos.temporal)
            m_state.lastLookedUp.clear();
    }
    emit customerFilled();
    notify();
}

QCoro::Task<void> CheckoutSession::loadVerification()
{
    QPointer<CheckoutSession> self(this);
    // Set before the await, since setKind() reads it to avoid a second request.
    m_state.verificationLoading = true;
    notify();
    Verificacion v = co_await m_facturacion.verificar(m_company);
    if (!self || !m_open)
        co_return;
    m_state.verification = std::move(v);
    m_state.verificationLoading = false;
    emit verificationChanged();
    notify();
}
