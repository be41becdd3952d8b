#include "ui/customers/customer_form.h"
#include "ui/widgets/column_limit.h"

#include "core/cents.h"
#include "core/documento_id.h"
#include "ui/theme/theme.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/responsive.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace ContactForm {

QWidget* field(QWidget* parent, const QString& caption, QWidget* editor, QLabel** note)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; font-weight: 600; }"));
    label->setBuddy(editor);
    editor->setParent(box);
    column->addWidget(label);
    column->addWidget(editor);
    if (note) {
        *note = new QLabel(box);
        (*note)->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; color: %1; }").arg(Theme::error.name()));
        // Its line is kept even when empty, so that a message never pushes
        // into the field above it.
        (*note)->setFixedHeight(16);
        column->addWidget(*note);
    }
    return box;
}

QLineEdit* line(const QString& name, const QString& text)
{
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    return edit;
}

} // namespace ContactForm

QStringList CustomerForm::docTypes()
{
    return {QStringLiteral("DNI"), QStringLiteral("RUC"), QStringLiteral("CE"), QStringLiteral("Otro")};
}

CustomerForm::CustomerForm(std::optional<Customer> existing, QString companyId, QWidget* parent)
    : QDialog(parent), m_existing(std::move(existing)), m_companyId(std::move(companyId))
{
    using namespace ContactForm;
    setObjectName(QStringLiteral("customerForm"));
    setModal(true);
    setWindowTitle(isNew() ? QStringLiteral("Nuevo cliente") : QStringLiteral("Editar cliente"));
    const Customer c = m_existing.value_or(Customer{});

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    Theme::setClass(title, QStringLiteral("title"));
    outer->addWidget(title);

    m_name = line(QStringLiteral("nameEdit"), c.name);
    limitToColumn(m_name, "customers", "name");
    outer->addWidget(field(this, QStringLiteral("Nombre / Razón social *"), m_name, &m_nameError));
    m_nameError->setObjectName(QStringLiteral("nameError"));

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
    docRow->addWidget(typeBox);
    m_docNumber = line(QStringLiteral("docNumberEdit"), c.docNumber);
    limitToColumn(m_docNumber, "customers", "doc_number");
    docRow->addWidget(field(this, QStringLiteral("Número de documento"), m_docNumber, &m_docError), 1);
    m_docError->setObjectName(QStringLiteral("docNumberError"));
    // Judged once the field was left or the form saved, then as it is typed.
    connect(m_docNumber, &QLineEdit::editingFinished, this, [this]() {
        m_docTouched = true;
        _showDocProblem();
    });
    connect(m_docNumber, &QLineEdit::textChanged, this, [this]() { _showDocProblem(); });
    connect(m_docType, &QComboBox::currentTextChanged, this, [this]() { _showDocProblem(); });
    outer->addLayout(docRow);

    auto* contactRow = new QHBoxLayout;
    contactRow->setSpacing(12);
    m_phone = line(QStringLiteral("phoneEdit"), c.phone);
    limitToColumn(m_phone, "customers", "phone");
    m_email = line(QStringLiteral("emailEdit"), c.email);
    limitToColumn(m_email, "customers", "email");
    contactRow->addWidget(field(this, QStringLiteral("Teléfono"), m_phone), 1);
    contactRow->addWidget(field(this, QStringLiteral("Correo"), m_email), 1);
    outer->addLayout(contactRow);

    m_address = line(QStringLiteral("addressEdit"), c.address);
    limitToColumn(m_address, "customers", "address");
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

    m_creditLimit = line(QStringLiteral("creditLimitEdit"),
                         c.creditLimit ? Cents::orZero(*c.creditLimit).inputText() : QString());
    m_creditLimit->setPlaceholderText(QStringLiteral("Sin límite"));
    outer->addWidget(field(this, QStringLiteral("Límite de crédito (fiado)"), m_creditLimit, &m_creditLimitError));
    m_creditLimitError->setObjectName(QStringLiteral("creditLimitError"));
    connect(m_creditLimit, &QLineEdit::textEdited, m_creditLimitError, &QLabel::clear);

    const DialogButtons buttons = addDialogButtons(this, outer, QStringLiteral("Guardar"), QStringLiteral("cancelButton"),
                                                   QStringLiteral("saveButton"));
    connect(buttons.confirm, &QPushButton::clicked, this, [this]() { _save(); });
    connect(m_name, &QLineEdit::textEdited, m_nameError, &QLabel::clear);

    setFixedWidth(std::max(280, dialogWidth(parent, 460)));
    m_name->setFocus();
}

void CustomerForm::prefill(const QString& searched)
{
    const QString text = searched.trimmed();
    bool digits = !text.isEmpty();
    for (const QChar ch : text)
        digits = digits && ch.isDigit() && ch.unicode() < 128;
    if (!digits) {
        m_name->setText(text);
        return;
    }
    if (text.size() == 11)
        m_docType->setCurrentText(QStringLiteral("RUC"));
    m_docNumber->setText(text);
}

QString CustomerForm::docProblem() const
{
    return problemaDocumento(m_docType->currentText(), m_docNumber->text());
}

void CustomerForm::_showDocProblem()
{
    m_docError->setText(m_docTouched ? docProblem() : QString());
}

void CustomerForm::_save()
{
    m_docTouched = true;
    _showDocProblem();
    if (m_name->text().trimmed().isEmpty()) {
        m_nameError->setText(QStringLiteral("Ingresa el nombre"));
        m_name->setFocus();
        return;
    }
    if (const QString limit = m_creditLimit->text().trimmed(); !limit.isEmpty()) {
        const std::optional<Cents> typed = Cents::parse(limit);
        if (!typed || typed->isNegative()) {
            m_creditLimitError->setText(QStringLiteral("Escribe un monto, o déjalo vacío para no poner límite"));
            m_creditLimit->setFocus();
            return;
        }
    }
    if (!docProblem().isEmpty()) {
        m_docNumber->setFocus();
        return;
    }
    accept();
}

Customer CustomerForm::result() const
{
    Customer c;
    if (m_existing) {
        c = *m_existing;
    } else {
        c.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.companyId = m_companyId;
    }
    c.name = m_name->text().trimmed();
    c.docType = m_docType->currentText();
    c.docNumber = m_docNumber->text().trimmed();
    c.phone = m_phone->text().trimmed();
    c.email = m_email->text().trimmed();
    c.address = m_address->text().trimmed();
    c.isWholesale = m_wholesale->isChecked();
    const QString limit = m_creditLimit->text().trimmed();
    c.creditLimit.reset();
    if (!limit.isEmpty()) {
        if (const std::optional<Cents> typed = Cents::parse(limit); typed && !typed->isNegative())
            c.creditLimit = typed->toDouble();
    }
    return c;
}
