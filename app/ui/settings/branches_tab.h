#pragma once

#include "data/records/branch.h"
#include "ui/settings/settings_card.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class AuthProvider;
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
class BranchesTab : public QWidget {
    Q_OBJECT
public:
    explicit BranchesTab(AuthProvider& auth, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    const QList<Branch>& branches() const { return m_branches; }

    // The text of the choice for a branch: its name and " (" code ")".
    static QString choiceText(const Branch& branch);

signals:
    // A change was stored (and queued for sync).
    void saved();

private:
    QCoro::Task<void> _load();
    void _showList();
    void _fillChoice();
    QCoro::Task<void> _choose(int index);
    QCoro::Task<void> _edit(std::optional<Branch> branch);
    QCoro::Task<void> _delete(Branch branch);
    QWidget* _row(const Branch& branch);

    AuthProvider& m_auth;
    QList<Branch> m_branches;
    bool m_loading = true;
    bool m_filling = false;

    QComboBox* m_choice;
    SettingsCard::RecordList m_records; // count, new button, spinner and rows
};
