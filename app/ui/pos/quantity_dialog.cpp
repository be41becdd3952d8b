/*
 * Lets the cashier type a quantity over the current one, which starts out selected. The confirm
 * button and Enter accept the dialog without checking the text; the check happens when quantity()
 * passes the field through parse(), so a caller has to handle an empty result even after an
 * accepted dialog.
 */
#include "ui/pos/quantity_dialog.h"

#include "core/decimal_text.h"
#include "core/quantities.h"
#include "ui/theme/theme.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/responsive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

QuantityDialog::QuantityDialog(const QString& productName, double current, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("posQuantityDialog"));
    setWindowTitle(QStringLiteral("Cantidad"));
    setModal(true);
    // The 48 is the two side margins of 24, which leaves the content exactly the width the product
    // name is cut to below.
    setFixedWidth(dialogWidth(parent, 300) + 48);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Cantidad"), this);
    Theme::setClass(title, QStringLiteral("title"));
    layout->addWidget(title);
    auto* name = new QLabel(this);
    Theme::setClass(name, QStringLiteral("muted"));
    name->setText(name->fontMetrics().elidedText(productName, Qt::ElideRight, dialogWidth(parent, 300)));
    name->setToolTip(productName);
    layout->addWidget(name);
    m_field = new QLineEdit(Quantities::format(current), this);
    m_field->setObjectName(QStringLiteral("posQuantityField"));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->selectAll();
    layout->addWidget(m_field);
    const DialogButtons buttons = addDialogButtons(this, layout, QStringLiteral("Aplicar"),
                                                   QStringLiteral("posQuantityCancel"), QStringLiteral("posQuantityApply"));
    connect(buttons.confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    m_field->setFocus();
}

std::optional<double> QuantityDialog::parse(QString text)
{
    const std::optional<double> value = parseDecimalText(text);
    // Both ends are allowed: 0 and 1000000 pass, while -1 and 1000001 give none, just like text
    // that does not parse.
    if (!value || *value < 0 || *value > 1e6)
        return std::nullopt;
    return value;
}

std::optional<double> QuantityDialog::quantity() const
{
    return parse(m_field->text());
}
