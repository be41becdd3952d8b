/*
 * Asks for a discount as free text, for a whole sale or for one cart line. Both constructors only
 * turn the present discount into the text a user would type and pass it to the shared build(),
 * which creates the widgets. Nothing is parsed or checked here: accepting closes the dialog
 * whatever the field holds, and the caller gets the raw text.
 */
#include "ui/pos/discount_dialog.h"

#include "core/cents.h"
#include "core/tax_type.h"
#include "ui/theme/theme.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/responsive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DiscountDialog::DiscountDialog(const QString& currencySymbol, double currentDiscount, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("posDiscountDialog"));
    // The empty subject leaves out the product name label. A discount of zero or less opens an
    // empty field instead of showing a zero.
    build(QStringLiteral("Descuento"), QString(), QStringLiteral("Monto en soles (5.00) o porcentaje del total (10%)"),
          currencySymbol,
          currentDiscount > 0 ? Cents::tryFromDouble(currentDiscount).value_or(Cents()).inputText() : QString());
}

DiscountDialog::DiscountDialog(const QString& currencySymbol, const CartLine& line, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("posLineDiscountDialog"));
    QString current;
    // The percent wins when a line has both: 10 percent opens as a percent text ending in "%", so
    // accepting it unchanged keeps it a percent and does not turn it into an amount. With neither
    // set the field starts empty.
    if (line.discountPercent > 0)
        current = TaxTypes::rateText(line.discountPercent) + QLatin1Char('%');
    else if (line.discountAmount > Cents())
        current = line.discountAmount.inputText();
    build(QStringLiteral("Descuento del producto"), line.product.name,
          QStringLiteral("Monto en soles (5.00) o porcentaje de la línea (10%). Vacío quita el descuento."),
          currencySymbol, current);
}

void DiscountDialog::build(const QString& title, const QString& subject, const QString& hint,
                           const QString& currencySymbol, const QString& current)
{
    setWindowTitle(title);
    setModal(true);
    // The 48 px make up for the two side margins of 24 px.
    setFixedWidth(dialogWidth(parentWidget(), 300) + 48);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, this);
    Theme::setClass(heading, QStringLiteral("title"));
    layout->addWidget(heading);
    if (!subject.isEmpty()) {
        auto* name = new QLabel(subject, this);
        name->setObjectName(QStringLiteral("posDiscountSubject"));
        name->setWordWrap(true);
        Theme::setTextRole(name, Theme::TextRole::strong);
        layout->addWidget(name);
    }
    auto* label = new QLabel(hint, this);
    label->setWordWrap(true);
    Theme::setClass(label, QStringLiteral("muted"));
    layout->addWidget(label);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    auto* prefix = new QLabel(currencySymbol + QLatin1Char(' '), this);
    Theme::setTextRole(prefix, Theme::TextRole::strong);
    row->addWidget(prefix);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("posDiscountField"));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->setText(current);
    // With the old value selected, the first key typed replaces it.
    m_field->selectAll();
    row->addWidget(m_field, 1);
    layout->addLayout(row);
    const DialogButtons buttons = addDialogButtons(this, layout, QStringLiteral("Aplicar"),
                                                   QStringLiteral("posDiscountCancel"), QStringLiteral("posDiscountApply"));
    connect(buttons.confirm, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in the field does the same as "Aplicar".
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    m_field->setFocus();
}

// Reads the live field, untrimmed, so it has to be called while the dialog still exists.
QString DiscountDialog::text() const
{
    return m_field->text();
}
