#include "ui/settings/labeled_field.h"

#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

LabeledField::LabeledField(const QString& name, const QString& label, const QString& helper, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name + QStringLiteral("Field"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new QLabel(label, this);
    m_label->setObjectName(name + QStringLiteral("Label"));
    Theme::setTextRole(m_label, Theme::TextRole::label);
    column->addWidget(m_label);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(name);
    m_row->addWidget(m_edit, 1);
    column->addLayout(m_row);
    m_helper = new QLabel(helper, this);
    m_helper->setObjectName(name + QStringLiteral("Helper"));
    m_helper->setWordWrap(true);
    Theme::setTextRole(m_helper, Theme::TextRole::caption);
    m_helper->setVisible(!helper.isEmpty());
    column->addWidget(m_helper);
    m_label->setBuddy(m_edit);
}

QString LabeledField::text() const
{
    return m_edit->text();
}

void LabeledField::setText(const QString& text)
{
    m_edit->setText(text);
}

void LabeledField::setLabel(const QString& label)
{
    m_label->setText(label);
}

QString LabeledField::label() const
{
    return m_label->text();
}

void LabeledField::setHelper(const QString& helper)
{
    m_helper->setText(helper);
    m_helper->setVisible(!helper.isEmpty());
}

QString LabeledField::helper() const
{
    return m_helper->text();
}

void LabeledField::addTrailing(QWidget* widget)
{
    // Inside the field, at its end; the text keeps clear of it.
    if (!m_edit->layout()) {
        auto* inner = new QHBoxLayout(m_edit);
        inner->setContentsMargins(0, 0, 8, 0);
        inner->setSpacing(4);
        inner->addStretch(1);
    }
    widget->setParent(m_edit);
    m_edit->layout()->addWidget(widget);
    m_edit->setTextMargins(0, 0, 30, 0);
}


QString LabeledField::numberText(double value)
{
    if (!std::isfinite(value))
        return {};
    QString text = QString::number(std::round(value * 100) / 100, 'f', 2);
    text.remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}
