#include "ui/shell/shell_screen.h"

#include <QLabel>
#include <QVBoxLayout>

ShellScreen::ShellScreen(AuthProvider&, CartProvider&, SyncProvider&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shellScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("class", QStringLiteral("page"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Kalmora"), this);
    label->setProperty("class", QStringLiteral("title"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
