#pragma once

#include "data/records/supplier.h"
#include "ui/customers/contact_form.h"

#include <QString>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

// "Nuevo proveedor" / "Editar proveedor", scrollable: the supplier's fields,
// filled from the supplier when editing. "Guardar" closes with Accepted only
// when the name is not blank ("Ingresa el nombre" under the field otherwise)
// and a RUC, when given, has its check digit ("rucError", shown once the
// field was left or the form saved).
// Controls: "supplierForm", "nameEdit", "nameError", "rucEdit", "phoneEdit",
// "contactEdit", "emailEdit", "addressEdit", "notesEdit", "cancelButton",
// "saveButton".
class QLabel;

class SupplierForm : public ContactForm {
    Q_OBJECT
public:
    SupplierForm(std::optional<Supplier> existing, QString companyId, QWidget* parent = nullptr);

    bool isNew() const { return !m_existing; }
    // The supplier to save: the edited one, or a new one with a fresh id for
    // the company, every field trimmed.
    Supplier result() const;

protected:
    bool accepts() override;

private:
    std::optional<Supplier> m_existing;
    QLineEdit* m_ruc;
    QLabel* m_rucError = nullptr;
    bool m_rucTouched = false;
    QLineEdit* m_phone;
    QLineEdit* m_contact;
    QLineEdit* m_email;
    QLineEdit* m_address;
    QPlainTextEdit* m_notes;
};
