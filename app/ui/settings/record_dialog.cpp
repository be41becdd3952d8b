/*
 * Gives the dialogs of single records their shared frame: names derived from the kind, a fixed
 * width, closing buttons and a check over several fields.
 */
#include "ui/settings/record_dialog.h"

#include "ui/settings/labeled_field.h"
#include "ui/widgets/responsive.h"

#include <QLineEdit>
#include <QVBoxLayout>

RecordDialog::RecordDialog(const QString& kind, const QString& title, QWidget* parent)
    : FormDialog(kind + QStringLiteral("Dialog"), title, kind + QStringLiteral("DialogTitle"), parent),
      m_kind(kind)
{
    setFixedWidth(dialogWidth(parent, 420) + 48);
}

void RecordDialog::finish(QWidget* first)
{
    column()->addSpacing(4);
    addButtons(m_kind + QStringLiteral("Cancel"), m_kind + QStringLiteral("Save"));
    first->setFocus();
}

bool RecordDialog::validateAll(std::initializer_list<LabeledField*> fields)
{
    LabeledField* first = nullptr;
    // validate() comes first in the condition, so later fields are still checked after a failure.
    // If the second and third fail, the second gets the focus.
    for (LabeledField* field : fields)
        if (!field->validate() && !first)
            first = field;
    if (first)
        first->edit()->setFocus();
    return !first;
}
