/*
 * Lays out the factura options and passes each edit to the matching CheckoutSession setter. The
 * way back is one-directional too: on changed(), showState() adjusts visibility and the fold icon
 * but writes no text into the fields, so typing is not disturbed by the updates it causes. Whether
 * the options are unfolded is known only to the toggle button, not to the session. Nothing is
 * hidden until showState() first runs, so the owner has to get changed() emitted once after
 * construction.
 */
#include "ui/checkout/checkout_options_section.h"

#include "state/checkout_session.h"
#include "ui/checkout/checkout_look.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

using CheckoutLook::lineEdit;

CheckoutOptionsSection::CheckoutOptionsSection(CheckoutSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    auto* fb = new QVBoxLayout(this);
    fb->setContentsMargins(0, 0, 0, 0);
    fb->setSpacing(6);
    m_advancedToggle = new QToolButton(this);
    m_advancedToggle->setObjectName(QStringLiteral("checkoutAdvancedToggle"));
    m_advancedToggle->setText(QStringLiteral("Opciones avanzadas (detracción, percepción, anticipo)"));
    m_advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_advancedToggle->setCheckable(true);
    m_advancedToggle->setAutoRaise(true);
    m_advancedToggle->setIcon(Theme::icon(QStringLiteral("expand_more"), Theme::text, 18));
    fb->addWidget(m_advancedToggle);
    m_advanced = new QWidget(this);
    m_advanced->setObjectName(QStringLiteral("checkoutAdvanced"));
    auto* ad = new QVBoxLayout(m_advanced);
    ad->setContentsMargins(8, 0, 0, 0);
    ad->setSpacing(6);
    m_detraction = new QCheckBox(QStringLiteral("Operación sujeta a detracción"), m_advanced);
    m_detraction->setObjectName(QStringLiteral("checkoutDetraccion"));
    ad->addWidget(m_detraction);
    m_detractionFields = new QWidget(m_advanced);
    auto* df = new QHBoxLayout(m_detractionFields);
    df->setContentsMargins(0, 0, 0, 0);
    m_detGoodsCode = lineEdit(QStringLiteral("checkoutDetCodBien"), m_detractionFields);
    m_detGoodsCode->setPlaceholderText(QStringLiteral("Cód. bien/servicio"));
    m_detPercent = lineEdit(QStringLiteral("checkoutDetPorcentaje"), m_detractionFields);
    m_detPercent->setPlaceholderText(QStringLiteral("%"));
    // Filled from the session before textChanged is connected, so showing the starting percent
    // does not call the setter.
    m_detPercent->setText(m_session.state().detractionPercent);
    m_detPercent->setMaximumWidth(60);
    m_detAccount = lineEdit(QStringLiteral("checkoutDetCtaBanco"), m_detractionFields);
    m_detAccount->setPlaceholderText(QStringLiteral("Cta. Banco de la Nación"));
    df->addWidget(m_detGoodsCode, 1);
    df->addWidget(m_detPercent);
    ad->addWidget(m_detractionFields);
    // Adding the account to this layout moves it from m_detractionFields to m_advanced as its
    // parent. It gets a full row under the code and percent, but no longer hides along with them.
    ad->addWidget(m_detAccount);
    m_perception = new QCheckBox(QStringLiteral("Percepción en la venta"), m_advanced);
    m_perception->setObjectName(QStringLiteral("checkoutPercepcion"));
    ad->addWidget(m_perception);
    m_regime = new QComboBox(m_advanced);
    m_regime->setObjectName(QStringLiteral("checkoutRegimen"));
    // The visible name and the code travel together, the code as item data. Adding the first item
    // selects it, but the connection is made later, so the session hears about a regime only when
    // the selection changes afterwards.
    for (const auto& r : Checkout::perceptionRegimes())
        m_regime->addItem(r.name, r.code);
    ad->addWidget(m_regime);
    m_advance = new QCheckBox(QStringLiteral("Descontar un anticipo"), m_advanced);
    m_advance->setObjectName(QStringLiteral("checkoutAnticipo"));
    ad->addWidget(m_advance);
    m_advanceFields = new QWidget(m_advanced);
    auto* af = new QVBoxLayout(m_advanceFields);
    af->setContentsMargins(0, 0, 0, 0);
    af->setSpacing(4);
    m_advanceDocument = lineEdit(QStringLiteral("checkoutAnticipoDoc"), m_advanceFields);
    m_advanceDocument->setPlaceholderText(QStringLiteral("Factura de anticipo"));
    af->addWidget(m_advanceDocument);
    auto* hint = new QLabel(QStringLiteral("Ej. F001-12"), m_advanceFields);
    Theme::setTextRole(hint, Theme::TextRole::note);
    af->addWidget(hint);
    m_advanceTotal = lineEdit(QStringLiteral("checkoutAnticipoTotal"), m_advanceFields);
    m_advanceTotal->setPlaceholderText(QStringLiteral("Total del anticipo"));
    af->addWidget(m_advanceTotal);
    ad->addWidget(m_advanceFields);
    m_purchaseOrder = lineEdit(QStringLiteral("checkoutOrdenCompra"), m_advanced);
    m_purchaseOrder->setPlaceholderText(QStringLiteral("Orden de compra (opcional)"));
    ad->addWidget(m_purchaseOrder);
    fb->addWidget(m_advanced);

    CheckoutSession* s = &m_session;
    // Folding changes nothing in the session, so no changed() would follow; the toggle has to call
    // showState() itself.
    connect(m_advancedToggle, &QToolButton::toggled, this, &CheckoutOptionsSection::showState);
    connect(m_detraction, &QCheckBox::toggled, s, &CheckoutSession::setDetraction);
    connect(m_detGoodsCode, &QLineEdit::textChanged, s, &CheckoutSession::setDetractionGoodsCode);
    connect(m_detPercent, &QLineEdit::textChanged, s, &CheckoutSession::setDetractionPercent);
    connect(m_detAccount, &QLineEdit::textChanged, s, &CheckoutSession::setDetractionAccount);
    connect(m_perception, &QCheckBox::toggled, s, &CheckoutSession::setPerception);
    // Passes the code stored with the row, not its text. With no row selected (index -1)
    // itemData() is invalid and the setter gets an empty string.
    connect(m_regime, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_session.setPerceptionRegime(m_regime->itemData(i).toString()); });
    connect(m_advance, &QCheckBox::toggled, s, &CheckoutSession::setAdvance);
    connect(m_advanceDocument, &QLineEdit::textChanged, s, &CheckoutSession::setAdvanceDocument);
    connect(m_advanceTotal, &QLineEdit::textChanged, s, &CheckoutSession::setAdvanceTotal);
    connect(m_purchaseOrder, &QLineEdit::textChanged, s, &CheckoutSession::setPurchaseOrder);
    connect(s, &CheckoutSession::changed, this, &CheckoutOptionsSection::showState);
}

// Derives every visibility from the session and the toggle, so it can run at any time and in any
// order of edits. For example, kind "01" with the toggle checked, detraction on and perception off
// shows the goods code, percent and account but no regime list; any other kind hides the whole
// section. Hiding clears nothing here: texts and check marks are still there when the fields
// return.
void CheckoutOptionsSection::showState()
{
    const Checkout::CheckoutState& s = m_session.state();
    const bool factura = s.kind == QStringLiteral("01");
    setVisible(factura);
    m_advanced->setVisible(factura && m_advancedToggle->isChecked());
    m_advancedToggle->setIcon(Theme::icon(m_advancedToggle->isChecked() ? QStringLiteral("expand_less")
                                                                        : QStringLiteral("expand_more"),
                                          Theme::text, 18));
    // These flags are set even while the options are folded. Qt remembers them for children of a
    // hidden widget, so unfolding shows the right fields.
    m_detractionFields->setVisible(s.detraction);
    // Needs its own call because the account is a child of m_advanced, not of m_detractionFields.
    m_detAccount->setVisible(s.detraction);
    m_regime->setVisible(s.perception);
    m_advanceFields->setVisible(s.advance);
}
