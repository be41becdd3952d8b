#pragma once

#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/dialog_buttons.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <type_traits>

class QVBoxLayout;

// A small form dialog: modal, its title as the window title and as the
// heading at its top (class "title"), the fields top to bottom in column(),
// and the closing row "Cancelar" / the confirm button. The confirm button
// (and Enter, it is the default) accepts only when accepts() holds;
// accepts() shows its own notes.
class FormDialog : public QDialog {
    Q_OBJECT
protected:
    FormDialog(const QString& name, const QString& title, const QString& headingName, QWidget* parent);

    // Where the fields go: the dialog's own column, or after
    // addScrolledColumn() the column inside the scrolled area.
    QVBoxLayout* column() const { return m_column; }
    // The dialog's own column, around the heading, the fields and the buttons.
    QVBoxLayout* outer() const { return m_outer; }
    // A white scrolled area that takes the room left, named name; the fields
    // then go into its column (10 between them).
    QVBoxLayout* addScrolledColumn(const QString& name);
    // Ends the dialog with its buttons, after the fields.
    DialogButtons addButtons(const QString& cancelName, const QString& confirmName,
                             const QString& confirmText = QStringLiteral("Guardar"));

    virtual bool accepts() = 0;

private:
    QVBoxLayout* m_outer;
    QVBoxLayout* m_column;
};

// The record a form gives back: the edited one as it was, or a new one of
// the company with a fresh id, for the form to fill in its fields.
template <class Record>
Record editedOrNew(const std::optional<Record>& existing, const QString& companyId)
{
    if (existing)
        return *existing;
    Record record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.companyId = companyId;
    return record;
}

// Opens the dialog (it deletes itself once closed) and answers what read
// takes from it when it was accepted: read runs while the dialog still
// exists. Nothing when it was cancelled or destroyed before it answered.
template <class Dialog, class Read>
QCoro::Task<std::optional<std::invoke_result_t<Read, Dialog&>>> askDialog(Dialog* dialog, Read read)
{
    using Value = std::invoke_result_t<Read, Dialog&>;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto value = std::make_shared<std::optional<Value>>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, value, read]() { *value = read(*dialog); });
    const int result = co_await openDialog(dialog);
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return *value;
}
