/*
 * Builds a captioned line edit that can carry a rule for its text. The rule's note stays hidden
 * until m_touched is set, by leaving the field or by validate(); from then on each text change
 * runs the rule again. setCheck() creates the error label that _showError() writes to, so it has
 * to run before validate().
 */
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

// The first call gives the line edit a layout whose stretch pushes the widgets to the right end,
// in the order added. The text margin is a fixed 30 pixels, of which the layout's own margin takes
// 8, so 22 are left for the widgets.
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

// A later call only swaps the rule: the label and the connections are made once, and the lambdas
// read m_check when they fire.
void LabeledField::setCheck(std::function<QString(const QString&)> check)
{
    m_check = std::move(check);
    if (!m_error) {
        m_error = new QLabel(this);
        m_error->setObjectName(m_edit->objectName() + QStringLiteral("Error"));
        m_error->setWordWrap(true);
        m_error->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; color: %1; }").arg(Theme::error.name()));
        m_error->hide();
        layout()->addWidget(m_error);
        connect(m_edit, &QLineEdit::textChanged, this, [this]() {
            if (m_touched)
                _showError();
        });
        connect(m_edit, &QLineEdit::editingFinished, this, [this]() {
            m_touched = true;
            _showError();
        });
    }
}

bool LabeledField::validate()
{
    m_touched = true;
    _showError();
    // Asks the rule again instead of reading error(), which is empty while the field is not on
    // screen.
    return !m_check || m_check(m_edit->text()).isEmpty();
}

QString LabeledField::error() const
{
    return m_error && m_error->isVisible() ? m_error->text() : QString();
}

void LabeledField::_showError()
{
    const QString note = m_check ? m_check(m_edit->text()) : QString();
    m_error->setText(note);
    m_error->setVisible(!note.isEmpty());
}

QString LabeledField::numberText(double value)
{
    if (!std::isfinite(value))
        return {};
    // Two decimals are printed first, so only zeros after the point are cut: 18.50 gives "18.5",
    // and 100.00 gives "100", not "1".
    QString text = QString::number(std::round(value * 100) / 100, 'f', 2);
    text.remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    // A value such as -0.001 rounds to negative zero, whose sign is dropped here.
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}
