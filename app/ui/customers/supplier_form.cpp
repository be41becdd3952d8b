#include "ui/customers/supplier_form.h"

#include "ui/theme/theme.h"
#include "ui/widgets/responsive.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

SupplierForm::SupplierForm(std::optional<Supplier> existing, QString companyId, QWidget* parent)
    : ContactForm(QStringLiteral("supplierForm"),
                  existing ? QStringLiteral("Editar proveedor") : QStringLiteral("Nuevo proveedor"), "suppliers",
                  std::move(companyId), parent),
      m_existing(std::move(existing))
{
    const Supplier s = m_existing.value_or(Supplier{});
    QVBoxLayout* column = addScrolledColumn(QStringLiteral("supplierFormScroll"));

    addName(s.name);
    m_name->addAction(Theme::icon(QStringLiteral("business"), Theme::mutedText, 18), QLineEdit::LeadingPosition);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_ruc = line(QStringLiteral("rucEdit"), s.ruc, "ruc");
    m_phone = line(QStringLiteral("phoneEdit"), s.phone, "phone");
    row->addWidget(field(this, QStringLiteral("RUC"), m_ruc), 1);
    row->addWidget(field(this, QStringLiteral("Teléfono"), m_phone), 1);
    column->addLayout(row);

    m_contact = line(QStringLiteral("contactEdit"), s.contactName, "contact_name");
    column->addWidget(field(this, QStringLiteral("Persona de contacto"), m_contact));
    m_email = line(QStringLiteral("emailEdit"), s.email, "email");
    column->addWidget(field(this, QStringLiteral("Correo"), m_email));
    m_address = line(QStringLiteral("addressEdit"), s.address, "address");
    column->addWidget(field(this, QStringLiteral("Dirección"), m_address));
    m_notes = new QPlainTextEdit(s.notes);
    m_notes->setObjectName(QStringLiteral("notesEdit"));
    m_notes->setTabChangesFocus(true);
    m_notes->setFixedHeight(QFontMetrics(font()).lineSpacing() * 2 + 24);
    column->addWidget(field(this, QStringLiteral("Notas (condiciones, plazos...)"), m_notes));
    column->addStretch(1);

    finish();
    const int width = std::max(280, dialogWidth(parent, 480));
    setFixedWidth(width);
    const QWidget* window = parent ? parent->window() : nullptr;
    resize(width, window ? std::min(560, std::max(320, window->height() - 48)) : 560);
}

Supplier SupplierForm::result() const
{
    Supplier s = editedOrNew(m_existing, m_companyId);
    s.name = m_name->text().trimmed();
    s.ruc = m_ruc->text().trimmed();
    s.phone = m_phone->text().trimmed();
    s.contactName = m_contact->text().trimmed();
    s.email = m_email->text().trimmed();
    s.address = m_address->text().trimmed();
    s.notes = m_notes->toPlainText().trimmed();
    return s;
}
