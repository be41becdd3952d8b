#include "ui/pos/quantity_dialog.h"

#include "core/quantities.h"
#include "ui/theme/theme.h"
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
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("posQuantityCancel"));
    Theme::setClass(cancel, QStringLiteral("text"));
    cancel->setAutoDefault(false);
    auto* apply = new QPushButton(QStringLiteral("Aplicar"), this);
    apply->setObjectName(QStringLiteral("posQuantityApply"));
    Theme::setClass(apply, QStringLiteral("primary"));
    apply->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    m_field->setFocus();
}

std::optional<double> QuantityDialog::parse(QString text)
{
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > 1e6)
        return std::nullopt;
    return value;
}

std::optional<double> QuantityDialog::quantity() const
{
    return parse(m_field->text());
}
