#include "ui/settings/settings_card.h"

#include "core/errors.h"
#include "ui/theme/theme.h"

#include <QScrollArea>
#include <QVBoxLayout>

SettingsCard::SettingsCard(const QString& name, QWidget* parent) : QFrame(parent)
{
    setObjectName(name);
    Theme::setClass(this, QStringLiteral("card"));
    setMaximumWidth(maxWidth);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(16);
}

QScrollArea* SettingsCard::page(SettingsCard* card, QWidget* parent)
{
    auto* content = new QWidget;
    content->setObjectName(card->objectName() + QStringLiteral("Content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(card);
    column->addStretch(1);

    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

QString SettingsCard::failureText(const std::exception& e)
{
    const auto* app = dynamic_cast<const AppError*>(&e);
    if (!app || dynamic_cast<const SqlError*>(&e))
        return QStringLiteral("No se pudo guardar: error de la base de datos.");
    return QStringLiteral("No se pudo guardar: ") + app->text();
}
