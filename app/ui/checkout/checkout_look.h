#pragma once

#include "ui/theme/theme.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>

// The small pieces the sections of "Cobrar venta" share: the field label,
// a named line edit and the colours of notices, change and problems.
namespace CheckoutLook {

inline const QColor darkOrange{0xE6, 0x51, 0x00};
inline const QColor darkGreen{0x1B, 0x5E, 0x20};
inline const QColor green{0x2E, 0x7D, 0x32};
inline const QColor red{0xC6, 0x28, 0x28};

inline QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 500; color: %1;").arg(Theme::mutedText.name()));
    return l;
}

inline QLineEdit* lineEdit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace CheckoutLook
