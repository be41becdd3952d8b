/*
 * Builds the form for one branch and turns its fields back into a record. The constructor fills
 * the fields from the branch being edited, or just the code for a new one, and result() writes the
 * typed values over the record that m_branch kept.
 */
#include "ui/settings/branch_dialog.h"

#include "ui/settings/labeled_field.h"
#include "ui/widgets/column_limit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

BranchDialog::BranchDialog(const std::optional<Branch>& branch, const QString& proposedCode, QWidget* parent)
    : RecordDialog(QStringLiteral("branch"),
                   branch ? QStringLiteral("Editar sucursal") : QStringLiteral("Nueva sucursal"), parent),
      m_branch(branch)
{
    m_name = new LabeledField(QStringLiteral("branchName"), QStringLiteral("Nombre (ej: Tienda Centro)"), {}, this);
    limitToColumn(m_name->edit(), "branches", "name");
    m_code = new LabeledField(QStringLiteral("branchCode"), QStringLiteral("Código"), {}, this);
    limitToColumn(m_code->edit(), "branches", "code");
    m_address = new LabeledField(QStringLiteral("branchAddress"), QStringLiteral("Dirección"), {}, this);
    limitToColumn(m_address->edit(), "branches", "address");
    m_phone = new LabeledField(QStringLiteral("branchPhone"), QStringLiteral("Teléfono"), {}, this);
    limitToColumn(m_phone->edit(), "branches", "phone");
    m_phone->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(12);
    nameRow->addWidget(m_name, 3);
    // Level with the name when its note shows below it.
    nameRow->addWidget(m_code, 1, Qt::AlignTop);
    column()->addLayout(nameRow);
    column()->addWidget(m_address);
    column()->addWidget(m_phone);

    if (branch) {
        m_name->setText(branch->name);
        m_code->setText(branch->code);
        m_address->setText(branch->address);
        m_phone->setText(branch->phone);
    } else {
        m_code->setText(proposedCode);
    }
    // An empty text returned from the check means the name is valid. A name of spaces fails, and
    // since result() trims the same way, a name that passed is not stored empty.
    m_name->setCheck([](const QString& text) {
        return text.trimmed().isEmpty() ? QStringLiteral("Ingresa el nombre de la sucursal") : QString();
    });
    finish(m_name->edit());
}

bool BranchDialog::accepts()
{
    // Code, address and phone may stay empty; the branch list then leaves out their chip or
    // detail.
    return validateAll({m_name});
}

Branch BranchDialog::result(const QString& companyId) const
{
    Branch branch = editedOrNew(m_branch, companyId);
    // The form doesn't show this flag, so an edited branch keeps the one it had.
    if (!m_branch)
        branch.isMain = false;
    branch.name = m_name->text().trimmed();
    branch.code = m_code->text().trimmed().toUpper();
    branch.address = m_address->text().trimmed();
    branch.phone = m_phone->text().trimmed();
    return branch;
}

QString BranchDialog::proposedCode(int count)
{
    // Two digits are a minimum, not a limit: 0 gives "S01", 9 gives "S10" and 99 gives "S100".
    return QStringLiteral("S") + QStringLiteral("%1").arg(count + 1, 2, 10, QLatin1Char('0'));
}
