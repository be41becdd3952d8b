#include "ui/checkout/checkout_dialog.h"
#include "ui/widgets/column_limit.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "core/cents.h"
#include "core/money.h"
#include "data/customer_repo.h"
#include "services/invoicing/facturacion_service.h"
#include "services/lookup/consulta_doc.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "ui/checkout/preview_dialog.h"
#include "ui/invoicing/verificacion_panel.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/responsive.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kDarkOrange{0xE6, 0x51, 0x00};
const QColor kDarkGreen{0x1B, 0x5E, 0x20};
const QColor kGreen{0x2E, 0x7D, 0x32};
const QColor kRed{0xC6, 0x28, 0x28};

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 500; color: %1;").arg(Theme::mutedText.name()));
    return l;
}

QLineEdit* lineEdit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace

CheckoutDialog::CheckoutDialog(AuthProvider& auth, CartProvider& cart, FacturacionService& facturacion, double total,
                               QWidget* parent)
    : QDialog(parent),
      m_auth(auth),
      m_facturacion(facturacion),
      m_cart(cart),
      m_company(auth.company().value_or(Company{})),
      m_state(Checkout::CheckoutState::inicial(total))
{
    setObjectName(QStringLiteral("checkoutDialog"));
    setWindowTitle(QStringLiteral("Cobrar venta"));
    setModal(true);
    const int width = dialogWidth(parent, 380);
    const QString sym = m_company.currencySymbol;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 14);
    outer->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Cobrar venta"), this);
    Theme::setClass(heading, QStringLiteral("title"));
    outer->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setFixedWidth(width);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 8, 0);
    col->setSpacing(8);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // 1. The total.
    auto* totalBox = new QFrame(content);
    totalBox->setObjectName(QStringLiteral("checkoutTotalBox"));
    totalBox->setStyleSheet(QStringLiteral("#checkoutTotalBox { background: #EEF2FF; border-radius: 12px; }"));
    auto* tb = new QVBoxLayout(totalBox);
    tb->setContentsMargins(14, 10, 14, 10);
    auto* tl = new QLabel(QStringLiteral("Total a cobrar"), totalBox);
    tl->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(Theme::mutedText.name()));
    tb->addWidget(tl);
    auto* tv = new QLabel(Money::format(total, sym), totalBox);
    tv->setObjectName(QStringLiteral("checkoutTotal"));
    tv->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 800; color: %1;").arg(Theme::seed.name()));
    tb->addWidget(tv);
    col->addWidget(totalBox);

    // 2. Payment method; 3. document kind.
    col->addWidget(fieldLabel(QStringLiteral("Método de pago"), content));
    m_payment = new QComboBox(content);
    m_payment->setObjectName(QStringLiteral("checkoutPayment"));
    m_payment->addItems(Checkout::metodosPago());
    col->addWidget(m_payment);
    col->addWidget(fieldLabel(QStringLiteral("Comprobante"), content));
    m_kind = new QComboBox(content);
    m_kind->setObjectName(QStringLiteral("checkoutKind"));
    for (const auto& k : Checkout::tiposComprobante())
        m_kind->addItem(k.nombre, k.codigo);
    col->addWidget(m_kind);

    // 4. Electronic kinds.
    m_electronic = new QWidget(content);
    m_electronic->setObjectName(QStringLiteral("checkoutElectronic"));
    auto* el = new QVBoxLayout(m_electronic);
    el->setContentsMargins(0, 4, 0, 0);
    el->setSpacing(8);
    m_verifLoading = new QProgressBar(m_electronic);
    m_verifLoading->setObjectName(QStringLiteral("checkoutVerifLoading"));
    m_verifLoading->setRange(0, 0);
    m_verifLoading->setTextVisible(false);
    m_verifLoading->setMaximumHeight(4);
    el->addWidget(m_verifLoading);
    m_verifHost = new QVBoxLayout();
    m_verifHost->setContentsMargins(0, 0, 0, 0);
    el->addLayout(m_verifHost);
    auto* customerHeading = new QLabel(QStringLiteral("Datos del cliente"), m_electronic);
    customerHeading->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700;"));
    el->addWidget(customerHeading);
    auto* docRow = new QHBoxLayout();
    docRow->setSpacing(8);
    m_docType = new QComboBox(m_electronic);
    m_docType->setObjectName(QStringLiteral("checkoutDocType"));
    m_docType->setMinimumWidth(110);
    docRow->addWidget(m_docType);
    m_number = lineEdit(QStringLiteral("checkoutNumber"), m_electronic);
    m_number->setPlaceholderText(QStringLiteral("Número"));
    m_number->setInputMethodHints(Qt::ImhDigitsOnly);
    m_busyMark = m_number->addAction(Theme::icon(QStringLiteral("hourglass_top"), Theme::seed, 18),
                                     QLineEdit::TrailingPosition);
    m_busyMark->setVisible(false);
    docRow->addWidget(m_number, 1);
    el->addLayout(docRow);
    m_nameLabel = fieldLabel(QStringLiteral("Nombre"), m_electronic);
    m_nameLabel->setObjectName(QStringLiteral("checkoutNameLabel"));
    el->addWidget(m_nameLabel);
    m_name = lineEdit(QStringLiteral("checkoutName"), m_electronic);
    limitToColumn(m_name, "sales", "customer_name");
    el->addWidget(m_name);
    m_addressLabel = fieldLabel(QStringLiteral("Dirección (opcional)"), m_electronic);
    el->addWidget(m_addressLabel);
    m_address = lineEdit(QStringLiteral("checkoutAddress"), m_electronic);
    limitToColumn(m_address, "customers", "address");
    m_address->setPlaceholderText(QStringLiteral("Dirección (opcional)"));
    el->addWidget(m_address);
    m_sinNote = new QLabel(QStringLiteral("Se emitirá a nombre de \"Clientes varios\"."), m_electronic);
    m_sinNote->setObjectName(QStringLiteral("checkoutSinNote"));
    m_sinNote->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(Theme::mutedText.name()));
    el->addWidget(m_sinNote);
    m_notice = new QLabel(m_electronic);
    m_notice->setObjectName(QStringLiteral("checkoutNotice"));
    m_notice->setWordWrap(true);
    el->addWidget(m_notice);
    m_save = new QCheckBox(QStringLiteral("Guardar en mis clientes"), m_electronic);
    m_save->setObjectName(QStringLiteral("checkoutSave"));
    el->addWidget(m_save);
    m_problem = new QLabel(m_electronic);
    m_problem->setObjectName(QStringLiteral("checkoutProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(kRed.name()));
    el->addWidget(m_problem);

    // The factura options.
    m_facturaBox = new QWidget(m_electronic);
    auto* fb = new QVBoxLayout(m_facturaBox);
    fb->setContentsMargins(0, 0, 0, 0);
    fb->setSpacing(6);
    m_advancedToggle = new QToolButton(m_facturaBox);
    m_advancedToggle->setObjectName(QStringLiteral("checkoutAdvancedToggle"));
    m_advancedToggle->setText(QStringLiteral("Opciones avanzadas (detracción, percepción, anticipo)"));
    m_advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_advancedToggle->setCheckable(true);
    m_advancedToggle->setAutoRaise(true);
    m_advancedToggle->setIcon(Theme::icon(QStringLiteral("expand_more"), Theme::text, 18));
    fb->addWidget(m_advancedToggle);
    m_advanced = new QWidget(m_facturaBox);
    m_advanced->setObjectName(QStringLiteral("checkoutAdvanced"));
    auto* ad = new QVBoxLayout(m_advanced);
    ad->setContentsMargins(8, 0, 0, 0);
    ad->setSpacing(6);
    m_detraccion = new QCheckBox(QStringLiteral("Operación sujeta a detracción"), m_advanced);
    m_detraccion->setObjectName(QStringLiteral("checkoutDetraccion"));
    ad->addWidget(m_detraccion);
    m_detraccionFields = new QWidget(m_advanced);
    auto* df = new QHBoxLayout(m_detraccionFields);
    df->setContentsMargins(0, 0, 0, 0);
    m_detCodBien = lineEdit(QStringLiteral("checkoutDetCodBien"), m_detraccionFields);
    m_detCodBien->setPlaceholderText(QStringLiteral("Cod. bien/servicio"));
    m_detPorcentaje = lineEdit(QStringLiteral("checkoutDetPorcentaje"), m_detraccionFields);
    m_detPorcentaje->setPlaceholderText(QStringLiteral("%"));
    m_detPorcentaje->setText(m_state.detraccionPorcentaje);
    m_detPorcentaje->setMaximumWidth(60);
    m_detCtaBanco = lineEdit(QStringLiteral("checkoutDetCtaBanco"), m_detraccionFields);
    m_detCtaBanco->setPlaceholderText(QStringLiteral("Cta. Banco de la Nación"));
    df->addWidget(m_detCodBien, 1);
    df->addWidget(m_detPorcentaje);
    ad->addWidget(m_detraccionFields);
    ad->addWidget(m_detCtaBanco);
    m_percepcion = new QCheckBox(QStringLiteral("Percepción en la venta"), m_advanced);
    m_percepcion->setObjectName(QStringLiteral("checkoutPercepcion"));
    ad->addWidget(m_percepcion);
    m_regimen = new QComboBox(m_advanced);
    m_regimen->setObjectName(QStringLiteral("checkoutRegimen"));
    for (const auto& r : Checkout::regimenesPercepcion())
        m_regimen->addItem(r.nombre, r.codigo);
    ad->addWidget(m_regimen);
    m_anticipo = new QCheckBox(QStringLiteral("Descontar un anticipo"), m_advanced);
    m_anticipo->setObjectName(QStringLiteral("checkoutAnticipo"));
    ad->addWidget(m_anticipo);
    m_anticipoFields = new QWidget(m_advanced);
    auto* af = new QVBoxLayout(m_anticipoFields);
    af->setContentsMargins(0, 0, 0, 0);
    af->setSpacing(4);
    m_anticipoDoc = lineEdit(QStringLiteral("checkoutAnticipoDoc"), m_anticipoFields);
    m_anticipoDoc->setPlaceholderText(QStringLiteral("Factura de anticipo"));
    af->addWidget(m_anticipoDoc);
    auto* hint = new QLabel(QStringLiteral("Ej. F001-12"), m_anticipoFields);
    hint->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(Theme::mutedText.name()));
    af->addWidget(hint);
    m_anticipoTotal = lineEdit(QStringLiteral("checkoutAnticipoTotal"), m_anticipoFields);
    m_anticipoTotal->setPlaceholderText(QStringLiteral("Total del anticipo"));
    af->addWidget(m_anticipoTotal);
    ad->addWidget(m_anticipoFields);
    m_ordenCompra = lineEdit(QStringLiteral("checkoutOrdenCompra"), m_advanced);
    m_ordenCompra->setPlaceholderText(QStringLiteral("Orden de compra (opcional)"));
    ad->addWidget(m_ordenCompra);
    fb->addWidget(m_advanced);
    el->addWidget(m_facturaBox);
    col->addWidget(m_electronic);

    // 5. Amount received; 6. change.
    col->addWidget(fieldLabel(QStringLiteral("Monto recibido (") + sym + QStringLiteral(")"), content));
    m_received = lineEdit(QStringLiteral("checkoutReceived"), content);
    m_received->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_received->setText(m_state.montoRecibido);
    m_received->setToolTip(QStringLiteral("Enter cobra"));
    m_received->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    col->addWidget(m_received);
    // Quick cash: the exact amount and the next notes above the total.
    auto* quick = new QHBoxLayout();
    quick->setSpacing(6);
    const QList<Cents> amounts = quickCashAmounts(Cents::orZero(m_state.total));
    for (int i = 0; i < amounts.size(); ++i) {
        const Cents amount = amounts[i];
        auto* b = new QPushButton(i == 0 ? QStringLiteral("Exacto") : amount.format(sym), content);
        b->setObjectName(QStringLiteral("checkoutQuick_%1").arg(i));
        b->setToolTip(i == 0 ? amount.format(sym) : QStringLiteral("Recibido: ") + amount.format(sym));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 8px; font-size: 12px; }"));
        connect(b, &QPushButton::clicked, this, [this, amount]() {
            m_received->setText(amount.inputText());
            m_received->setFocus();
        });
        quick->addWidget(b);
    }
    quick->addStretch(1);
    col->addLayout(quick);
    auto* changeRow = new QHBoxLayout();
    changeRow->addWidget(fieldLabel(QStringLiteral("Vuelto"), content), 1);
    m_change = new QLabel(content);
    m_change->setObjectName(QStringLiteral("checkoutChange"));
    changeRow->addWidget(m_change);
    col->addLayout(changeRow);
    col->addStretch(1);

    // Actions.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("checkoutCancel"));
    Theme::setClass(cancel, QStringLiteral("text"));
    cancel->setAutoDefault(false);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("checkoutConfirm"));
    Theme::setClass(m_confirm, QStringLiteral("primary"));
    m_confirm->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    outer->addLayout(buttons);

    setFixedWidth(width + 48);
    resize(width + 48, std::min(680, std::max(420, parent ? parent->window()->height() - 40 : 680)));

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &CheckoutDialog::confirm);
    connect(m_payment, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        m_state.metodoPago = t;
        refresh();
    });
    connect(m_kind, &QComboBox::currentIndexChanged, this, &CheckoutDialog::onKindChosen);
    connect(m_docType, &QComboBox::currentIndexChanged, this, &CheckoutDialog::onDocTypeChosen);
    connect(m_number, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_state.numero = t;
        refresh();
        fireAndForget(lookUpCustomer());
    });
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_state.nombre = t;
        refresh();
    });
    // The customer's problem shows once a customer field was left, never
    // before anything is typed.
    for (QLineEdit* edit : {m_number, m_name})
        connect(edit, &QLineEdit::editingFinished, this, [this]() {
            m_customerTouched = true;
            refresh();
        });
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_state.direccion = t;
        refresh();
    });
    connect(m_save, &QCheckBox::toggled, this, [this](bool on) {
        m_state.guardarCliente = on;
        refresh();
    });
    connect(m_advancedToggle, &QToolButton::toggled, this, [this](bool) { refresh(); });
    connect(m_detraccion, &QCheckBox::toggled, this, [this](bool on) {
        m_state.detraccion = on;
        refresh();
    });
    connect(m_detCodBien, &QLineEdit::textChanged, this, [this](const QString& t) { m_state.detraccionCodBien = t; });
    connect(m_detPorcentaje, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_state.detraccionPorcentaje = t; });
    connect(m_detCtaBanco, &QLineEdit::textChanged, this, [this](const QString& t) { m_state.detraccionCtaBanco = t; });
    connect(m_percepcion, &QCheckBox::toggled, this, [this](bool on) {
        m_state.percepcion = on;
        refresh();
    });
    connect(m_regimen, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_state.percepcionRegimen = m_regimen->itemData(i).toString(); });
    connect(m_anticipo, &QCheckBox::toggled, this, [this](bool on) {
        m_state.anticipo = on;
        refresh();
    });
    connect(m_anticipoDoc, &QLineEdit::textChanged, this, [this](const QString& t) { m_state.anticipoDocumento = t; });
    connect(m_anticipoTotal, &QLineEdit::textChanged, this, [this](const QString& t) { m_state.anticipoTotal = t; });
    connect(m_ordenCompra, &QLineEdit::textChanged, this, [this](const QString& t) { m_state.ordenCompra = t; });
    connect(m_received, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_state.montoRecibido = t;
        refresh();
    });
    connect(m_received, &QLineEdit::returnPressed, this, &CheckoutDialog::enterInReceived);

    rebuildDocTypes();
    refresh();
}

void CheckoutDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_received->setFocus();
    m_received->selectAll();
}

void CheckoutDialog::done(int result)
{
    m_open = false;
    QDialog::done(result);
}

bool CheckoutDialog::confirmEnabled() const
{
    return m_state.puedeConfirmar(m_company.currencySymbol);
}

void CheckoutDialog::onKindChosen(int index)
{
    m_state.kind = m_kind->itemData(index).toString();
    if (m_state.electronico()) {
        m_state.prefill(m_cart.customer(), m_company.currencySymbol);
        rebuildDocTypes();
        pushCustomerFields();
        if (!m_state.verificacion && !m_state.verificacionCargando)
            fireAndForget(loadVerification());
        fireAndForget(lookUpCustomer());
    }
    rebuildVerifPanel();
    refresh();
}

void CheckoutDialog::onDocTypeChosen(int index)
{
    if (index < 0)
        return;
    const QString type = m_docType->itemData(index).toString();
    if (type == m_state.docType)
        return;
    m_state.docType = type;
    m_state.aviso.reset();
    m_state.ultimoBuscado.clear();
    refresh();
    fireAndForget(lookUpCustomer());
}

void CheckoutDialog::rebuildDocTypes()
{
    const QSignalBlocker block(m_docType);
    m_docType->clear();
    if (m_state.kind == QStringLiteral("01")) {
        m_docType->addItem(QStringLiteral("RUC"), QStringLiteral("RUC"));
    } else {
        m_docType->addItem(QStringLiteral("Sin doc."), QStringLiteral("SIN"));
        m_docType->addItem(QStringLiteral("DNI"), QStringLiteral("DNI"));
        m_docType->addItem(QStringLiteral("CE"), QStringLiteral("CE"));
        m_docType->addItem(QStringLiteral("RUC"), QStringLiteral("RUC"));
    }
    const int i = m_docType->findData(m_state.docType);
    m_docType->setCurrentIndex(i >= 0 ? i : 0);
}

void CheckoutDialog::pushCustomerFields()
{
    if (m_number->text() != m_state.numero)
        m_number->setText(m_state.numero);
    if (m_name->text() != m_state.nombre)
        m_name->setText(m_state.nombre);
    if (m_address->text() != m_state.direccion)
        m_address->setText(m_state.direccion);
    const QSignalBlocker block(m_save);
    m_save->setChecked(m_state.guardarCliente);
}

void CheckoutDialog::rebuildVerifPanel()
{
    if (m_verifPanel) {
        m_verifHost->removeWidget(m_verifPanel);
        delete m_verifPanel;
    }
    if (!m_state.electronico() || !m_state.verificacion || m_state.verificacionCargando)
        return;
    const bool avisos = m_state.verificacion->puedeEmitir(m_state.kind);
    m_verifPanel = new VerificacionPanel(*m_state.verificacion, m_state.kind, avisos, m_electronic);
    m_verifHost->addWidget(m_verifPanel);
}

void CheckoutDialog::refresh()
{
    const QString sym = m_company.currencySymbol;
    const bool electronic = m_state.electronico();
    const bool factura = m_state.kind == QStringLiteral("01");
    const QString type = m_state.docType;
    const bool sin = type == QStringLiteral("SIN");
    const bool ruc = type == QStringLiteral("RUC");

    m_electronic->setVisible(electronic);
    m_verifLoading->setVisible(electronic && m_state.verificacionCargando);
    const int maxLen = ruc ? 11 : (type == QStringLiteral("DNI") ? 8 : 12);
    if (m_number->maxLength() != maxLen)
        m_number->setMaxLength(maxLen);
    m_number->setEnabled(!sin);
    m_busyMark->setVisible(m_state.buscando);
    setProperty("lookupBusy", m_state.buscando);
    m_nameLabel->setText(ruc ? QStringLiteral("Razón social") : QStringLiteral("Nombre"));
    m_name->setPlaceholderText(m_nameLabel->text());
    m_name->setEnabled(!sin);
    m_addressLabel->setVisible(ruc);
    m_address->setVisible(ruc);
    m_sinNote->setVisible(sin);
    if (m_state.aviso) {
        const QString& a = *m_state.aviso;
        // Green only for data found; anything else (not found, no lookup
        // service, a RUC that is not active) is a warning.
        const bool found = a == QLatin1String("Datos encontrados") ||
                           a == QLatin1String("Cliente encontrado en sus registros");
        m_notice->setText(a);
        Theme::setTextRole(m_notice, found ? Theme::TextRole::success : Theme::TextRole::warning);
        m_notice->setVisible(true);
    } else {
        m_notice->setVisible(false);
    }
    m_save->setVisible(!sin);
    {
        const QSignalBlocker block(m_save);
        m_save->setChecked(m_state.guardarCliente);
    }
    const auto problem = m_state.problema(sym);
    m_problem->setText(problem.value_or(QString()));
    const bool filled = !m_state.numero.trimmed().isEmpty() && !m_number->hasFocus();
    m_problem->setVisible(electronic && problem.has_value() && (m_customerTouched || sin || filled));
    m_facturaBox->setVisible(factura);
    m_advanced->setVisible(factura && m_advancedToggle->isChecked());
    m_advancedToggle->setIcon(Theme::icon(m_advancedToggle->isChecked() ? QStringLiteral("expand_less")
                                                                        : QStringLiteral("expand_more"),
                                          Theme::text, 18));
    m_detraccionFields->setVisible(m_state.detraccion);
    m_detCtaBanco->setVisible(m_state.detraccion);
    m_regimen->setVisible(m_state.percepcion);
    m_anticipoFields->setVisible(m_state.anticipo);

    if (const auto v = m_state.vuelto()) {
        m_change->setText(Money::format(*v, sym));
        m_change->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(kGreen.name()));
    } else {
        // Short: how much is missing (an amount that is no number counts as 0).
        const Cents missing = Cents::orZero(m_state.total) - Checkout::leerCentimos(m_state.montoRecibido).value_or(Cents());
        m_change->setText(QStringLiteral("Falta ") + missing.format(sym));
        m_change->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(kRed.name()));
    }
    if (electronic) {
        m_confirm->setText(QStringLiteral("Vista previa"));
        m_confirm->setIcon(Theme::icon(QStringLiteral("visibility"), Qt::white, 18));
    } else {
        m_confirm->setText(QStringLiteral("Confirmar"));
        m_confirm->setIcon(Theme::icon(QStringLiteral("check"), Qt::white, 18));
    }
    m_confirm->setEnabled(confirmEnabled());
    emit stateChanged();
}

QCoro::Task<void> CheckoutDialog::lookUpCustomer()
{
    const auto numero = m_state.numeroParaBuscar();
    if (!numero)
        co_return;
    QPointer<CheckoutDialog> self(this);
    m_state.ultimoBuscado = *numero;
    const QString type = m_state.docType;
    const int seq = ++m_lookupSeq;
    // An answer counts only while the number and type it was asked for are
    // still the ones in the fields.
    auto stale = [&]() {
        return !self || !m_open || seq != m_lookupSeq || m_state.numero.trimmed() != *numero || m_state.docType != type;
    };
    QList<Customer> found;
    try {
        CustomerRepo repo(m_company.id);
        found = co_await repo.search(*numero);
    } catch (const AppError&) {
        found.clear();
    }
    if (stale())
        co_return;
    for (const Customer& c : found) {
        if (c.docNumber.trimmed() != *numero)
            continue;
        m_state.nombre = c.name;
        if (!c.address.isEmpty())
            m_state.direccion = c.address;
        m_state.aviso = QStringLiteral("Cliente encontrado en sus registros");
        m_state.guardarCliente = false;
        pushCustomerFields();
        refresh();
        co_return;
    }
    if (type == QStringLiteral("RUC") && !rucValidoPe(*numero)) {
        m_state.aviso = QStringLiteral("RUC inválido (revise los dígitos)");
        refresh();
        co_return;
    }
    // The ring shows while any public lookup is still out; every way out
    // of one (answer, failure, a newer lookup) counts it back.
    ++m_publicLookups;
    m_state.buscando = true;
    refresh();
    DatosDoc datos;
    bool failed = false;
    try {
        if (type == QStringLiteral("RUC"))
            datos = co_await ConsultaDoc::ruc(m_company, *numero);
        else
            datos = co_await ConsultaDoc::dni(m_company, *numero);
    } catch (const AppError&) {
        failed = true;
    }
    if (!self || !m_open)
        co_return;
    m_publicLookups = std::max(0, m_publicLookups - 1);
    m_state.buscando = m_publicLookups > 0;
    if (failed) {
        datos = DatosDoc{};
        datos.temporal = true;
    }
    if (stale()) {
        refresh();
        co_return;
    }
    if (datos.encontrado) {
        m_state.nombre = datos.nombre;
        if (type == QStringLiteral("RUC") && !datos.direccion.isEmpty())
            m_state.direccion = datos.direccion;
        m_state.aviso = datos.advertencia.value_or(QStringLiteral("Datos encontrados"));
        m_state.guardarCliente = true;
    } else {
        QString motivo = datos.motivo.value_or(QStringLiteral("No se encontró"));
        while (motivo.endsWith(QLatin1Char('.')))
            motivo.chop(1);
        m_state.aviso = motivo + QStringLiteral(". Ingrese los datos a mano.");
        if (datos.temporal)
            m_state.ultimoBuscado.clear();
    }
    pushCustomerFields();
    refresh();
}

QCoro::Task<void> CheckoutDialog::loadVerification()
{
    QPointer<CheckoutDialog> self(this);
    m_state.verificacionCargando = true;
    refresh();
    Verificacion v = co_await m_facturacion.verificar(m_company);
    if (!self || !m_open)
        co_return;
    m_state.verificacion = std::move(v);
    m_state.verificacionCargando = false;
    rebuildVerifPanel();
    refresh();
}

void CheckoutDialog::confirm()
{
    if (!confirmEnabled())
        return;
    if (!m_state.electronico()) {
        accept();
        return;
    }
    fireAndForget(showPreview());
}

QCoro::Task<void> CheckoutDialog::showPreview()
{
    QPointer<CheckoutDialog> self(this);
    QPointer<PreviewDialog> preview =
        new PreviewDialog(m_company, m_state, m_cart.lines(), m_cart.total(),
                          m_cart.amounts(m_company.taxRate, m_company.pricesIncludeTax).discount.toDouble(), this);
    const int result = co_await openDialog(preview.data());
    if (preview)
        preview->deleteLater();
    if (!self || !m_open)
        co_return;
    if (result == QDialog::Accepted && isVisible())
        accept();
}

void CheckoutDialog::enterInReceived()
{
    // Enter takes the payment at once, without the preview; the customer
    // data and the verification must still allow the document.
    if (confirmEnabled())
        accept();
}

QList<Cents> CheckoutDialog::quickCashAmounts(Cents total)
{
    QList<Cents> amounts{total};
    if (total.cents() <= 0)
        return amounts;
    for (const qint64 note : {1000LL, 2000LL, 5000LL, 10000LL, 20000LL}) {
        const qint64 next = (total.cents() / note + 1) * note; // strictly above the total
        const Cents amount = Cents::fromCents(next);
        if (!amounts.contains(amount))
            amounts << amount;
    }
    return amounts;
}
