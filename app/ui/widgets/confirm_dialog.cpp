/*
 * Turns the end of a dialog into a value that a coroutine can await. confirmDialog builds the
 * question, has closeOnOutsideClick restyle the window, then awaits openDialog, which opens it and
 * waits on a DialogResult. The object name and the window flags must be settled before the dialog
 * opens.
 */
#include "ui/widgets/confirm_dialog.h"

#include "ui/theme/theme.h"
#include "ui/widgets/responsive.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

DialogResult::DialogResult(QDialog* dialog)
{
    connect(dialog, &QDialog::finished, this, &DialogResult::done);
    // A dialog deleted while open may not emit finished, so its destruction also counts as a
    // rejection. After a normal finish this can be a second done; the wait in openDialog takes
    // just the first.
    connect(dialog, &QObject::destroyed, this, [this]() { emit done(QDialog::Rejected); });
}

void closeOnOutsideClick(QDialog* dialog)
{
    // Replaces the window type and keeps the other flags. Changing flags hides a visible widget,
    // so this belongs before open().
    dialog->setWindowFlags((dialog->windowFlags() & ~Qt::WindowType_Mask) | Qt::Popup | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_StyledBackground);
    const QString name = dialog->objectName();
    // The rule selects by object name, which keeps the border off child widgets; a dialog without
    // a name gets no border here.
    if (!name.isEmpty())
        dialog->setStyleSheet(dialog->styleSheet() +
                              QStringLiteral("QDialog#%1 { background: white; border: 1px solid %2; }")
                                  .arg(name, Theme::border.name()));
}

QCoro::Task<int> openDialog(QDialog* dialog)
{
    // Connected before open(), so no result is missed; the coroutine frame owns the relay until
    // the wait ends.
    auto relay = std::make_unique<DialogResult>(dialog);
    QPointer<QDialog> guard(dialog);
    fitToScreen(dialog);
    dialog->open();
    const std::optional<int> result = co_await qCoro(relay.get(), &DialogResult::done);
    co_return result.value_or(QDialog::Rejected);
}

QCoro::Task<bool> confirmDialog(QWidget* parent, QString title, QString message, QString confirmText,
                                bool destructive, QString cancelText)
{
    QWidget* owner = parent ? parent->window() : nullptr;
    auto* dialog = new QDialog(owner);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // The dialog deletes itself on closing, so the answer is taken from the awaited result and not
    // from the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("confirmTitle"));
    Theme::setTextRole(heading, Theme::TextRole::subtitle);
    heading->setWordWrap(true);
    auto* text = new QLabel(message, dialog);
    text->setObjectName(QStringLiteral("confirmMessage"));
    text->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(text);
    column->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(cancelText, dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    Theme::setClass(cancel, QStringLiteral("text"));
    auto* confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    Theme::setClass(confirm, destructive ? QStringLiteral("danger") : QStringLiteral("primary"));
    // Enter must not answer for the user: only a press of the button does.
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // A dialogWidth of 150 would give 200 here, one of 400 stays 400.
    dialog->setFixedWidth(std::max(200, dialogWidth(owner, 400)));
    closeOnOutsideClick(dialog);

    const int result = co_await openDialog(dialog);
    co_return result == QDialog::Accepted;
}
