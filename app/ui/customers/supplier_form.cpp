/*
 * Builds the supplier dialog and turns its fields back into a record. The constructor fills the
 * fields from the existing supplier or from a blank one, `accepts` decides whether saving may go
 * on, and `result` reads the fields. The check while typing and the check on saving share
 * `m_rucTouched`, which holds back the RUC message until the user has left that field or tried to
 * save.
 */
#include "ui/customers/supplier_form.h"

#include "core/documento_id.h"
#include "ui/theme/theme.h"
#include "ui/widgets/responsive.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// The title can still test `existing` because the base class is initialised before `m_existing`,
// which moves the value away.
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
    // `field` sets `m_rucError` through the pointer it is given, so this call has to come before
    // the label is named or written to.
    row->addWidget(field(this, QStringLiteral("RUC"), m_ruc, &m_rucError), 1);
    m_rucError->setObjectName(QStringLiteral("rucError"));
    // Level with the RUC, whose note line sits below.
    row->addWidget(field(this, QStringLiteral("Teléfono"), m_phone), 1, Qt::AlignTop);
    // Judged once the field was left or the form saved, then as it is typed.
    auto showRucProblem = [this]() {
        m_rucError->setText(m_rucTouched ? problemaDocumento(QStringLiteral("RUC"), m_ruc->text()) : QString());
    };
    connect(m_ruc, &QLineEdit::editingFinished, this, [this, showRucProblem]() {
        m_rucTouched = true;
        showRucProblem();
    });
    connect(m_ruc, &QLineEdit::textChanged, this, showRucProblem);
    column->addLayout(row);

    m_contact = line(QStringLiteral("contactEdit"), s.contactName, "contact_name");
    column->addWidget(field(this, QStringLiteral("Persona de contacto"), m_contact));
    m_email = line(QStringLiteral("emailEdit"), s.email, "email");
    column->addWidget(field(this, QStringLiteral("Correo"), m_email));
    m_address = line(QStringLiteral("addressEdit"), s.address, "address");
    column->addWidget(field(this, QStringLiteral("Dirección"), m_address));
    m_notes = new QPlainTextEdit(s.notes);
    m_notes->setObjectName(QStringLiteral("notesEdit"));
    // Tab moves on to the next control instead of typing a tab character into the notes.
    m_notes->setTabChangesFocus(true);
    m_notes->setFixedHeight(QFontMetrics(font()).lineSpacing() * 2 + 24);
    column->addWidget(field(this, QStringLiteral("Notas (condiciones, plazos...)"), m_notes));
    column->addStretch(1);

    finish();
    const int width = std::max(280, dialogWidth(parent, 480));
    setFixedWidth(width);
    const QWidget* window = parent ? parent->window() : nullptr;
    // The height is the window's less 48, kept between 320 and 560: a window of 500 gives 452, one
    // of 300 gives 320, one of 900 gives 560. Without a parent it is 560.
    resize(width, window ? std::min(560, std::max(320, window->height() - 48)) : 560);
}

// Writes the RUC message before testing the name, so both problems can be seen after one attempt.
// Marking the field as touched also makes the message follow later typing.
bool SupplierForm::accepts()
{
    m_rucTouched = true;
    const QString rucProblem = problemaDocumento(QStringLiteral("RUC"), m_ruc->text());
    m_rucError->setText(rucProblem);
    if (!nameGiven())
        return false;
    if (!rucProblem.isEmpty()) {
        m_ruc->setFocus();
        return false;
    }
    return true;
}

// Reads the fields as they stand and checks nothing. Input made only of blanks becomes an empty
// string.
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
