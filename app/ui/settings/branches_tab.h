#pragma once

#include "data/records/branch.h"
#include "ui/settings/branch_dialog.h"
#include "ui/settings/record_list_tab.h"

#include <QCoro/QCoroTask>
#include <QList>

class QComboBox;

// The "Sucursales" tab: which branch this computer sells in, and the
// company's branches with their dialog and soft delete. The list is read
// when the tab is made and after every save or delete.
//
// Children: "branchChoice", "branchCount", "newBranchButton",
// "branchesLoading", "branchList" holding one "branchRow_<id>" per branch
// with "branchName_<id>", "branchDetails_<id>", chips "branchCodeChip",
// "branchMainChip", "branchHereChip", buttons "branchEdit_<id>" and (not for
// the main branch) "branchDelete_<id>".
class BranchesTab : public RecordListTabOf<Branch, BranchDialog, Branch> {
    Q_OBJECT
public:
    explicit BranchesTab(AuthProvider& auth, QWidget* parent = nullptr);

    const QList<Branch>& branches() const { return records(); }

    // The text of the choice for a branch: its name and " (" code ")".
    static QString choiceText(const Branch& branch);

protected:
    QCoro::Task<QList<Branch>> read(QString companyId) const override;
    QString countText() const override;
    void addRows() override;
    BranchDialog* makeDialog(const std::optional<Branch>& existing) override;
    Branch changeOf(const BranchDialog& dialog, const std::optional<Branch>& existing,
                    const QString& companyId) const override;
    QCoro::Task<void> store(Branch branch, std::optional<Branch> existing) override;

private:
    void _fillChoice();
    QCoro::Task<void> _choose(int index);
    QCoro::Task<void> _delete(Branch branch);
    QWidget* _row(const Branch& branch);

    bool m_filling = false;
    QComboBox* m_choice;
};
