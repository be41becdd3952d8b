#include "ui/pos/discount_dialog.h"

#include "core/cents.h"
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
    setWindowTitle(QStringLiteral("Descuento"));
    setModal(true);
    setFixedWidth(dialogWidth(parent, 300) + 48);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Descuento"), this);
    Theme::setClass(title, QStringLiteral("title"));
    layout->addWidget(title);
    auto* label = new QLabel(QStringLiteral("Monto en soles (5.00) o porcentaje del total (10%)"), this);
    Theme::setClass(label, QStringLiteral("muted"));
    layout->addWidget(label);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    auto* prefix = new QLabel(currencySymbol + QLatin1Char(' '), this);
    prefix->setStyleSheet(QStringLiteral("font-weight: 600;"));
    row->addWidget(prefix);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("posDiscountField"));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (currentDiscount > 0)
        m_field->setText(Cents::tryFromDouble(currentDiscount).value_or(Cents()).inputText());
    row->addWidget(m_field, 1);
    layout->addLayout(row);
    const DialogButtons buttons = addDialogButtons(this, layout, QStringLiteral("Aplicar"),
                                                   QStringLiteral("posDiscountCancel"), QStringLiteral("posDiscountApply"));
    connect(buttons.confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    m_field->setFocus();
}

QString DiscountDialog::text() const
{
    return m_field->text();
}
