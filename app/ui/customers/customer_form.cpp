/*
 * Lets the user create or edit a customer and turns the controls back into a record. The
 * constructor fills the controls from the existing customer or from a default one. Changes to the
 * document's number or type run its check again, but the message stays hidden until m_docTouched
 * is set. accepts() decides whether the form may close, and result() then reads the same controls.
 */
#include "ui/customers/customer_form.h"

#include "core/cents.h"
#include "core/documento_id.h"
#include "ui/theme/theme.h"
#include "ui/widgets/responsive.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QStringList CustomerForm::docTypes()
{
    // The chosen text is stored as the customer's type, and prefill() selects "RUC" by this exact
    // spelling, so a renamed entry must be changed there too.
    return {QStringLiteral("DNI"), QStringLiteral("RUC"), QStringLiteral("CE"), QStringLiteral("Otro")};
}

CustomerForm::CustomerForm(std::optional<Customer> existing, QString companyId, QWidget* parent)
    : ContactForm(QStringLiteral("customerForm"),
                  existing ? QStringLiteral("Editar cliente") : QStringLiteral("Nuevo cliente"), "customers",
                  std::move(companyId), parent),
      m_existing(std::move(existing))
{
    // A default customer stands behind a new form, so one path fills the controls in both cases.
    const Customer c = m_existing.value_or(Customer{});
    QVBoxLayout* outer = column();
    addName(c.name);

    auto* docRow = new QHBoxLayout;
    docRow->setSpacing(12);
    m_docType = new QComboBox;
    m_docType->setObjectName(QStringLiteral("docTypeCombo"));
    m_docType->addItems(docTypes());
    // A type stored by another computer that is not offered stays as it is.
    if (m_docType->findText(c.docType) < 0 && !c.docType.isEmpty())
        m_docType->addItem(c.docType);
    m_docType->setCurrentText(m_existing ? c.docType : docTypes().first());
    QWidget* typeBox = field(this, QStringLiteral("Doc."), m_docType);
    typeBox->setFixedWidth(130);
    // Level with the number beside it, whose note line sits below.
    docRow->addWidget(typeBox, 0, Qt::AlignTop);
    m_docNumber = line(QStringLiteral("docNumberEdit"), c.docNumber, "doc_number");
    // field() sets m_docError, so the label can be named, and the connections below made, only
    // after this call.
    docRow->addWidget(field(this, QStringLiteral("Número de documento"), m_docNumber, &m_docError), 1);
    m_docError->setObjectName(QStringLiteral("docNumberError"));
    // Judged once the field was left or the form saved, then as it is typed.
    connect(m_docNumber, &QLineEdit::editingFinished, this, [this]() {
        // From here on the message follows each change; before that, a half-typed number is not
        // reported as wrong.
        m_docTouched = true;
        _showDocProblem();
    });
    connect(m_docNumber, &QLineEdit::textChanged, this, [this]() { _showDocProblem(); });
    // The same number can be right for one type and wrong for another, so a new type is judged as
    // well.
    connect(m_docType, &QComboBox::currentTextChanged, this, [this]() { _showDocProblem(); });
    outer->addLayout(docRow);

    auto* contactRow = new QHBoxLayout;
    contactRow->setSpacing(12);
    m_phone = line(QStringLiteral("phoneEdit"), c.phone, "phone");
    m_email = line(QStringLiteral("emailEdit"), c.email, "email");
    contactRow->addWidget(field(this, QStringLiteral("Teléfono"), m_phone), 1);
    contactRow->addWidget(field(this, QStringLiteral("Correo"), m_email), 1);
    outer->addLayout(contactRow);

    m_address = line(QStringLiteral("addressEdit"), c.address, "address");
    outer->addWidget(field(this, QStringLiteral("Dirección"), m_address));

    m_wholesale = new QCheckBox(QStringLiteral("Cliente mayorista"), this);
    m_wholesale->setObjectName(QStringLiteral("wholesaleSwitch"));
    m_wholesale->setChecked(c.isWholesale);
    auto* wholesaleNote = new QLabel(
        QStringLiteral("Al seleccionarlo en el punto de venta se aplican automáticamente los precios al por mayor"), this);
    wholesaleNote->setWordWrap(true);
    Theme::setClass(wholesaleNote, QStringLiteral("muted"));
    wholesaleNote->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; }"));
    outer->addWidget(m_wholesale);
    outer->addWidget(wholesaleNote);

    // Having no limit is shown as an empty field, which is not the same as a limit of zero; the
    // placeholder says so.
    m_creditLimit = line(QStringLiteral("creditLimitEdit"),
                         c.creditLimit ? Cents::orZero(*c.creditLimit).inputText() : QString());
    m_creditLimit->setPlaceholderText(QStringLiteral("Sin límite"));
    outer->addWidget(field(this, QStringLiteral("Límite de crédito (fiado)"), m_creditLimit, &m_creditLimitError));
    m_creditLimitError->setObjectName(QStringLiteral("creditLimitError"));
    // textEdited fires for the user's typing only. The old message goes at the first edit, and the
    // amount is judged again on the next save.
    connect(m_creditLimit, &QLineEdit::textEdited, m_creditLimitError, &QLabel::clear);

    finish();
    // Never narrower than 280 pixels, however small the width worked out from the parent.
    setFixedWidth(std::max(280, dialogWidth(parent, 460)));
}

void CustomerForm::prefill(const QString& searched)
{
    const QString text = searched.trimmed();
    bool digits = !text.isEmpty();
    // isDigit() also accepts digits of other scripts, so the code limit keeps only 0 to 9. One
    // other character, such as a hyphen or an inner space, makes the whole text a name.
    for (const QChar ch : text)
        digits = digits && ch.isDigit() && ch.unicode() < 128;
    if (!digits) {
        m_name->setText(text);
        return;
    }
    // "20123456789" has 11 digits and selects RUC; "12345678" fills the number and leaves the type
    // as it is.
    if (text.size() == 11)
        m_docType->setCurrentText(QStringLiteral("RUC"));
    m_docNumber->setText(text);
}

// Empty when there is nothing to object to. The message and the refusal to save both come from
// here, so they cannot disagree.
QString CustomerForm::docProblem() const
{
    return problemaDocumento(m_docType->currentText(), m_docNumber->text());
}

void CustomerForm::_showDocProblem()
{
    m_docError->setText(m_docTouched ? docProblem() : QString());
}

bool CustomerForm::accepts()
{
    // Saving counts as leaving the field, so the message appears even if the number was never
    // visited, and before the other checks can return early.
    m_docTouched = true;
    _showDocProblem();
    if (!nameGiven())
        return false;
    // A blank limit is valid and skips the check; text that is not an amount, or a negative one,
    // is refused, while zero passes.
    if (const QString limit = m_creditLimit->text().trimmed(); !limit.isEmpty()) {
        const std::optional<Cents> typed = Cents::parse(limit);
        if (!typed || typed->isNegative()) {
            m_creditLimitError->setText(QStringLiteral("Escribe un monto, o déjalo vacío para no poner límite"));
            m_creditLimit->setFocus();
            return false;
        }
    }
    // The message is already on show from the call above, so only the focus moves. Coming last,
    // this takes the focus only when the name and the limit are fine.
    if (!docProblem().isEmpty()) {
        m_docNumber->setFocus();
        return false;
    }
    return true;
}

Customer CustomerForm::result() const
{
    // Only the fields with a control are overwritten below; the rest keep what this call returned.
    Customer c = editedOrNew(m_existing, m_companyId);
    c.name = m_name->text().trimmed();
    c.docType = m_docType->currentText();
    c.docNumber = m_docNumber->text().trimmed();
    c.phone = m_phone->text().trimmed();
    c.email = m_email->text().trimmed();
    c.address = m_address->text().trimmed();
    c.isWholesale = m_wholesale->isChecked();
    const QString limit = m_creditLimit->text().trimmed();
    // Cleared first, so emptying the field removes the limit an edited customer had.
    c.creditLimit.reset();
    if (!limit.isEmpty()) {
        // Parsed again because accepts() keeps no amount; text it would refuse leaves the customer
        // without a limit here.
        if (const std::optional<Cents> typed = Cents::parse(limit); typed && !typed->isNegative())
            c.creditLimit = typed->toDouble();
    }
    return c;
}
