/*
 * Builds a form dialog's closing row and appends it to the caller's layout, connecting only the
 * cancel button; the caller connects the returned confirm button.
 */
#include "ui/widgets/dialog_buttons.h"

#include "ui/theme/theme.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

DialogButtons addDialogButtons(QDialog* dialog, QBoxLayout* layout, const QString& confirmText,
                               const QString& cancelName, const QString& confirmName)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(cancelName);
    Theme::setClass(cancel, QStringLiteral("text"));
    // In a dialog, an auto-default button with the focus takes over Enter, so this keeps Enter
    // from cancelling the form.
    cancel->setAutoDefault(false);
    auto* confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(confirmName);
    Theme::setClass(confirm, QStringLiteral("primary"));
    confirm->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {cancel, confirm};
}
