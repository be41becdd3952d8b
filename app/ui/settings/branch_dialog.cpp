#include "ui/settings/branch_dialog.h"
#include "ui/widgets/column_limit.h"

#include "ui/settings/labeled_field.h"
#include "ui/theme/theme.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/responsive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

BranchDialog::BranchDialog(const std::optional<Branch>& branch, const QString& proposedCode, QWidget* parent)
    : QDialog(parent), m_branch(branch)
{
    setObjectName(QStringLiteral("branchDialog"));
    const QString title = branch ? QStringLiteral("Editar sucursal") : QStringLiteral("Nueva sucursal");
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(dialogWidth(parent, 420) + 48);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("branchDialogTitle"));
    Theme::setClass(heading, QStringLiteral("title"));
    layout->addWidget(heading);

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
    nameRow->addWidget(m_code, 1);
    layout->addLayout(nameRow);
    layout->addWidget(m_address);
    layout->addWidget(m_phone);

    if (branch) {
        m_name->setText(branch->name);
        m_code->setText(branch->code);
        m_address->setText(branch->address);
        m_phone->setText(branch->phone);
    } else {
        m_code->setText(proposedCode);
    }

    layout->addSpacing(4);
    const DialogButtons buttons = addDialogButtons(this, layout, QStringLiteral("Guardar"), QStringLiteral("branchCancel"),
                                                   QStringLiteral("branchSave"));
    connect(buttons.confirm, &QPushButton::clicked, this, &BranchDialog::_tryAccept);
    m_name->edit()->setFocus();
}

void BranchDialog::_tryAccept()
{
    if (m_name->text().trimmed().isEmpty())
        return;
    accept();
}

Branch BranchDialog::result(const QString& companyId) const
{
    Branch branch;
    if (m_branch) {
        branch = *m_branch;
    } else {
        branch.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        branch.companyId = companyId;
        branch.isMain = false;
    }
    branch.name = m_name->text().trimmed();
    branch.code = m_code->text().trimmed().toUpper();
    branch.address = m_address->text().trimmed();
    branch.phone = m_phone->text().trimmed();
    return branch;
}

QString BranchDialog::proposedCode(int count)
{
    return QStringLiteral("S") + QStringLiteral("%1").arg(count + 1, 2, 10, QLatin1Char('0'));
}
