#pragma once

#include "data/records/branch.h"
#include "ui/settings/record_dialog.h"

#include <optional>

class LabeledField;

// "Nueva sucursal" / "Editar sucursal": name, code, address and phone.
// "Guardar" (or Enter) accepts only with a name that is not empty after
// trimming; else "branchNameError" says so.
// Children: fields "branchName", "branchCode", "branchAddress",
// "branchPhone"; buttons "branchCancel", "branchSave".
class BranchDialog : public RecordDialog {
    Q_OBJECT
public:
    // For a new branch pass none and the proposed code.
    BranchDialog(const std::optional<Branch>& branch, const QString& proposedCode, QWidget* parent);

    // The branch with the typed values (name, address and phone trimmed, the
    // code trimmed in capitals): the edited one, or a new record of the
    // company with a new id that is not the main branch.
    Branch result(const QString& companyId) const;

    // The code proposed for a new branch when count branches are listed:
    // "S" and count + 1 with at least two digits (one branch gives "S02").
    static QString proposedCode(int count);

protected:
    bool accepts() override;

private:
    std::optional<Branch> m_branch;
    LabeledField* m_name;
    LabeledField* m_code;
    LabeledField* m_address;
    LabeledField* m_phone;
};
