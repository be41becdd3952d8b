/*
 * Edits the customer of an electronic document and shows what the checkout session says about it.
 * Typing goes from the fields to the session, and the session's signals bring the results back:
 * showState for visibility and messages, pushCustomerFields for filled-in data, rebuildVerifPanel
 * for the verification. The session holds the truth, so the widgets are written from its state.
 * Writes that would be taken for user input are wrapped in signal blockers to keep the two
 * directions apart.
 */
#include "ui/checkout/checkout_customer_section.h"

#include "state/checkout_session.h"
#include "ui/checkout/checkout_look.h"
#include "ui/invoicing/verificacion_panel.h"
#include "ui/theme/theme.h"
#include "ui/widgets/column_limit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

using CheckoutLook::fieldLabel;
using CheckoutLook::lineEdit;

// Lays out the widgets from top to bottom, connects the fields to the session, then the session to
// the methods below, and finally fills the document types.
CheckoutCustomerSection::CheckoutCustomerSection(CheckoutSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("checkoutElectronic"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 4, 0, 0);
    m_layout->setSpacing(8);
    m_verifLoading = new QProgressBar(this);
    m_verifLoading->setObjectName(QStringLiteral("checkoutVerifLoading"));
    // An empty range makes the bar move without a percentage, as the length of the verification is
    // not known.
    m_verifLoading->setRange(0, 0);
    m_verifLoading->setTextVisible(false);
    m_verifLoading->setMaximumHeight(4);
    m_layout->addWidget(m_verifLoading);
    // An empty layout that holds the place of the verification panel, so that a rebuilt panel
    // appears above the customer fields and not at the end.
    m_verifHost = new QVBoxLayout();
    m_verifHost->setContentsMargins(0, 0, 0, 0);
    m_layout->addLayout(m_verifHost);
    auto* customerHeading = new QLabel(QStringLiteral("Datos del cliente"), this);
    Theme::setTextRole(customerHeading, Theme::TextRole::strong);
    m_layout->addWidget(customerHeading);
    auto* docRow = new QHBoxLayout();
    docRow->setSpacing(8);
    m_docType = new QComboBox(this);
    m_docType->setObjectName(QStringLiteral("checkoutDocType"));
    m_docType->setMinimumWidth(110);
    docRow->addWidget(m_docType);
    m_number = lineEdit(QStringLiteral("checkoutNumber"), this);
    m_number->setPlaceholderText(QStringLiteral("Número"));
    // Only a hint for on-screen keyboards: it does not stop letters typed on a real one.
    m_number->setInputMethodHints(Qt::ImhDigitsOnly);
    m_busyMark = m_number->addAction(Theme::icon(QStringLiteral("hourglass_top"), Theme::seed, 18),
                                     QLineEdit::TrailingPosition);
    m_busyMark->setVisible(false);
    docRow->addWidget(m_number, 1);
    m_layout->addLayout(docRow);
    m_nameLabel = fieldLabel(QStringLiteral("Nombre"), this);
    m_nameLabel->setObjectName(QStringLiteral("checkoutNameLabel"));
    m_layout->addWidget(m_nameLabel);
    m_name = lineEdit(QStringLiteral("checkoutName"), this);
    limitToColumn(m_name, "sales", "customer_name");
    m_layout->addWidget(m_name);
    m_addressLabel = fieldLabel(QStringLiteral("Dirección (opcional)"), this);
    m_layout->addWidget(m_addressLabel);
    m_address = lineEdit(QStringLiteral("checkoutAddress"), this);
    limitToColumn(m_address, "customers", "address");
    m_address->setPlaceholderText(QStringLiteral("Dirección (opcional)"));
    m_layout->addWidget(m_address);
    m_sinNote = new QLabel(QStringLiteral("Se emitirá a nombre de \"Clientes varios\"."), this);
    m_sinNote->setObjectName(QStringLiteral("checkoutSinNote"));
    Theme::setTextRole(m_sinNote, Theme::TextRole::caption);
    m_layout->addWidget(m_sinNote);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("checkoutNotice"));
    m_notice->setWordWrap(true);
    m_layout->addWidget(m_notice);
    m_save = new QCheckBox(QStringLiteral("Guardar en mis clientes"), this);
    m_save->setObjectName(QStringLiteral("checkoutSave"));
    m_layout->addWidget(m_save);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("checkoutProblem"));
    m_problem->setWordWrap(true);
    Theme::setTextRole(m_problem, Theme::TextRole::error);
    m_layout->addWidget(m_problem);

    connect(m_docType, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A cleared combo box reports index -1, which has no document type to pass on.
        if (index >= 0)
            m_session.setDocType(m_docType->itemData(index).toString());
    });
    // textEdited is sent for the user's typing but not for setText, so pushCustomerFields can
    // write these fields without the values coming back to the session.
    connect(m_number, &QLineEdit::textEdited, this, [this](const QString& t) { m_session.setDocNumber(t); });
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& t) { m_session.setName(t); });
    // The customer's problem shows once a customer field was left, never
    // before anything is typed.
    for (QLineEdit* edit : {m_number, m_name})
        connect(edit, &QLineEdit::editingFinished, this, [this]() {
            m_customerTouched = true;
            showState();
        });
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& t) { m_session.setAddress(t); });
    // Unlike textEdited, toggled is also sent when code changes the box, which is why both places
    // that set it block its signals.
    connect(m_save, &QCheckBox::toggled, this, [this](bool on) { m_session.setSaveCustomer(on); });

    connect(&m_session, &CheckoutSession::changed, this, &CheckoutCustomerSection::showState);
    connect(&m_session, &CheckoutSession::customerFilled, this, &CheckoutCustomerSection::pushCustomerFields);
    connect(&m_session, &CheckoutSession::verificationChanged, this, &CheckoutCustomerSection::rebuildVerifPanel);
    // The types on offer depend on the document kind, so they are refilled when the kind changes
    // to an electronic one. The panel is rebuilt in either case, since a kind that is not
    // electronic must remove it.
    connect(&m_session, &CheckoutSession::kindChanged, this, [this]() {
        if (m_session.state().electronic())
            rebuildDocTypes();
        rebuildVerifPanel();
    });
    rebuildDocTypes();
}

// Appends a widget from outside below the problem text, inside this section, so it is shown and
// hidden together with it.
void CheckoutCustomerSection::addOptions(QWidget* options)
{
    m_layout->addWidget(options);
}

// Refills the types for the current kind: "01" accepts only RUC, the others offer four choices.
// The session's type is then selected again.
void CheckoutCustomerSection::rebuildDocTypes()
{
    // Without the blocker, adding the first item to the empty box would select it and send "SIN"
    // to the session, overwriting the type that is looked up below.
    const QSignalBlocker block(m_docType);
    m_docType->clear();
    const Checkout::CheckoutState& s = m_session.state();
    if (s.kind == QStringLiteral("01")) {
        m_docType->addItem(QStringLiteral("RUC"), QStringLiteral("RUC"));
    } else {
        m_docType->addItem(QStringLiteral("Sin doc."), QStringLiteral("SIN"));
        m_docType->addItem(QStringLiteral("DNI"), QStringLiteral("DNI"));
        m_docType->addItem(QStringLiteral("CE"), QStringLiteral("CE"));
        m_docType->addItem(QStringLiteral("RUC"), QStringLiteral("RUC"));
    }
    const int i = m_docType->findData(s.docType);
    // A type that is not on the list shows the first entry, so the box is never left blank.
    m_docType->setCurrentIndex(i >= 0 ? i : 0);
}

// Copies data the session filled in, such as a customer found by number, into the fields. Equal
// texts are left alone, because setText would move the cursor of someone typing.
void CheckoutCustomerSection::pushCustomerFields()
{
    const Checkout::CheckoutState& s = m_session.state();
    if (m_number->text() != s.docNumber)
        m_number->setText(s.docNumber);
    if (m_name->text() != s.name)
        m_name->setText(s.name);
    if (m_address->text() != s.address)
        m_address->setText(s.address);
    const QSignalBlocker block(m_save);
    m_save->setChecked(s.saveCustomer);
}

// Replaces the panel instead of updating it. The old one goes first, so that nothing outdated
// stays visible when the checks below return early.
void CheckoutCustomerSection::rebuildVerifPanel()
{
    if (m_verifPanel) {
        m_verifHost->removeWidget(m_verifPanel);
        delete m_verifPanel;
    }
    const Checkout::CheckoutState& s = m_session.state();
    // No panel while a verification is still loading: the progress bar takes its place until the
    // result arrives.
    if (!s.electronic() || !s.verification || s.verificationLoading)
        return;
    const bool warnings = s.verification->puedeEmitir(s.kind);
    m_verifPanel = new VerificacionPanel(*s.verification, s.kind, warnings, this);
    m_verifHost->addWidget(m_verifPanel);
}

// Brings the widgets into line with the session and runs after each change it announces. It can
// therefore run while the user is typing, and it leaves the text of the fields to
// pushCustomerFields.
void CheckoutCustomerSection::showState()
{
    const Checkout::CheckoutState& s = m_session.state();
    const bool electronic = s.electronic();
    const QString type = s.docType;
    const bool sin = type == QStringLiteral("SIN");
    const bool ruc = type == QStringLiteral("RUC");

    setVisible(electronic);
    m_verifLoading->setVisible(electronic && s.verificationLoading);
    // The longest number for each type: 11 for RUC, 8 for DNI and 12 for the rest. The limit is
    // set only when it differs, because setting it can cut the text or move the cursor.
    const int maxLen = ruc ? 11 : (type == QStringLiteral("DNI") ? 8 : 12);
    if (m_number->maxLength() != maxLen)
        m_number->setMaxLength(maxLen);
    m_number->setEnabled(!sin);
    m_busyMark->setVisible(s.lookingUp);
    m_nameLabel->setText(ruc ? QStringLiteral("Razón social") : QStringLiteral("Nombre"));
    m_name->setPlaceholderText(m_nameLabel->text());
    m_name->setEnabled(!sin);
    m_addressLabel->setVisible(ruc);
    m_address->setVisible(ruc);
    m_sinNote->setVisible(sin);
    if (s.notice) {
        // The colour depends on the exact wording of the notice: if either of these two texts
        // changes where it is written, it must change here too, or found data will look like a
        // warning.
        const QString& a = *s.notice;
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
    // With no document the sale goes to a generic name, so there is no customer to keep.
    m_save->setVisible(!sin);
    {
        // Showing the stored value must not count as a click, which would send it to the session
        // again.
        const QSignalBlocker block(m_save);
        m_save->setChecked(s.saveCustomer);
    }
    const auto problem = s.problem(m_session.currencySymbol());
    m_problem->setText(problem.value_or(QString()));
    // A number that is present while its field lacks the focus, for example one filled in by the
    // session, counts as finished, so its problem may be shown without the user having left a
    // field.
    const bool filled = !s.docNumber.trimmed().isEmpty() && !m_number->hasFocus();
    // Without a document the number and name fields are disabled and cannot be left, so a problem
    // there is shown at once. While a first number is still being typed, none of the three
    // conditions holds and the text stays hidden.
    m_problem->setVisible(electronic && problem.has_value() && (m_customerTouched || sin || filled));
}
