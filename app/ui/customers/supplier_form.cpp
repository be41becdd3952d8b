#include "ui/customers/supplier_form.h"
#include "ui/widgets/column_limit.h"

#include "ui/customers/customer_form.h"
#include "ui/theme/theme.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/responsive.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

SupplierForm::SupplierForm(std::optional<Supplier> existing, QString companyId, QWidget* parent)
    : QDialog(parent), m_existing(std::move(existing)), m_companyId(std::move(companyId))
{
    using namespace ContactForm;
    setObjectName(QStringLiteral("supplierForm"));
    setModal(true);
    setWindowTitle(isNew() ? QStringLiteral("Nuevo proveedor") : QStringLiteral("Editar proveedor"));
    const Supplier s = m_existing.value_or(Supplier{});

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    Theme::setClass(title, QStringLiteral("title"));
    outer->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("supplierFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    m_name = line(QStringLiteral("nameEdit"), s.name);
    limitToColumn(m_name, "suppliers", "name");
    m_name->addAction(Theme::icon(QStringLiteral("business"), Theme::mutedText, 18), QLineEdit::LeadingPosition);
    column->addWidget(field(form, QStringLiteral("Nombre / Razón social *"), m_name, &m_nameError));
    m_nameError->setObjectName(QStringLiteral("nameError"));

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_ruc = line(QStringLiteral("rucEdit"), s.ruc);
    limitToColumn(m_ruc, "suppliers", "ruc");
    m_phone = line(QStringLiteral("phoneEdit"), s.phone);
    limitToColumn(m_phone, "suppliers", "phone");
    row->addWidget(field(form, QStringLiteral("RUC"), m_ruc), 1);
    row->addWidget(field(form, QStringLiteral("Teléfono"), m_phone), 1);
    column->addLayout(row);

    m_contact = line(QStringLiteral("contactEdit"), s.contactName);
    limitToColumn(m_contact, "suppliers", "contact_name");
    column->addWidget(field(form, QStringLiteral("Persona de contacto"), m_contact));
    m_email = line(QStringLiteral("emailEdit"), s.email);
    limitToColumn(m_email, "suppliers", "email");
    column->addWidget(field(form, QStringLiteral("Correo"), m_email));
    m_address = line(QStringLiteral("addressEdit"), s.address);
    limitToColumn(m_address, "suppliers", "address");
    column->addWidget(field(form, QStringLiteral("Dirección"), m_address));
    m_notes = new QPlainTextEdit(s.notes);
    m_notes->setObjectName(QStringLiteral("notesEdit"));
    m_notes->setTabChangesFocus(true);
    m_notes->setFixedHeight(QFontMetrics(font()).lineSpacing() * 2 + 24);
    column->addWidget(field(form, QStringLiteral("Notas (condiciones, plazos...)"), m_notes));
    column->addStretch(1);

    const DialogButtons buttons = addDialogButtons(this, outer, QStringLiteral("Guardar"), QStringLiteral("cancelButton"),
                                                   QStringLiteral("saveButton"));
    connect(buttons.confirm, &QPushButton::clicked, this, [this]() { _save(); });
    connect(m_name, &QLineEdit::textEdited, m_nameError, &QLabel::clear);

    const int width = std::max(280, dialogWidth(parent, 480));
    setFixedWidth(width);
    const QWidget* window = parent ? parent->window() : nullptr;
    resize(width, window ? std::min(560, std::max(320, window->height() - 48)) : 560);
    m_name->setFocus();
}

void SupplierForm::_save()
{
    if (m_name->text().trimmed().isEmpty()) {
        m_nameError->setText(QStringLiteral("Ingresa el nombre"));
        m_name->setFocus();
        return;
    }
    accept();
}

Supplier SupplierForm::result() const
{
    Supplier s;
    if (m_existing) {
        s = *m_existing;
    } else {
        s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        s.companyId = m_companyId;
    }
    s.name = m_name->text().trimmed();
    s.ruc = m_ruc->text().trimmed();
    s.phone = m_phone->text().trimmed();
    s.contactName = m_contact->text().trimmed();
    s.email = m_email->text().trimmed();
    s.address = m_address->text().trimmed();
    s.notes = m_notes->toPlainText().trimmed();
    return s;
}
