#pragma once

#include "data/records/customer.h"
#include "ui/customers/contact_form.h"

#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// "Nuevo cliente" / "Editar cliente": the customer's fields, filled from the
// customer when editing. "Guardar" (or Enter) closes with Accepted only when
// the name is not blank ("Ingresa el nombre" under the field otherwise) and
// the document number can be right for its type ("docNumberError").
// Controls: "customerForm", "nameEdit", "nameError", "docTypeCombo",
// "docNumberEdit", "phoneEdit", "emailEdit", "addressEdit",
// "wholesaleSwitch", "creditLimitEdit" ("Límite de crédito": empty for no
// limit, otherwise an amount, "creditLimitError" under it), "cancelButton",
// "saveButton".
class CustomerForm : public ContactForm {
    Q_OBJECT
public:
    // Document types offered, in order; the first is the default.
    static QStringList docTypes();

    CustomerForm(std::optional<Customer> existing, QString companyId, QWidget* parent = nullptr);

    bool isNew() const { return !m_existing; }
    // Fills a new customer from what was searched: digits go to the document
    // number (11 of them as a RUC), anything else to the name.
    void prefill(const QString& searched);
    // The customer to save: the edited one, or a new one with a fresh id for
    // the company, with the trimmed texts, the type and the wholesale flag.
    Customer result() const;

protected:
    bool accepts() override;

private:
    QString docProblem() const;
    void _showDocProblem();

    std::optional<Customer> m_existing;
    QComboBox* m_docType;
    QLineEdit* m_docNumber;
    QLabel* m_docError = nullptr;
    bool m_docTouched = false;
    QLineEdit* m_phone;
    QLineEdit* m_email;
    QLineEdit* m_address;
    QCheckBox* m_wholesale;
    QLineEdit* m_creditLimit;
    QLabel* m_creditLimitError = nullptr;
};
