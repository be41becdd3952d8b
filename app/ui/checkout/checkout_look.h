#pragma once

#include "ui/theme/theme.h"

#include <QLabel>
#include <QLineEdit>

// The small pieces the sections of "Cobrar venta" share: the field label
// and a named line edit.
namespace CheckoutLook {

inline QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    Theme::setTextRole(l, Theme::TextRole::label);
    return l;
}

inline QLineEdit* lineEdit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace CheckoutLook
