#include "ui/shell/shell_screen.h"

#include "core/fire_and_forget.h"
#include "state/auth_provider.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ShellScreen::ShellScreen(AuthProvider& auth, CartProvider&, SyncProvider&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shellScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("class", QStringLiteral("page"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Kalmora"), this);
    label->setProperty("class", QStringLiteral("title"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* logout = new QPushButton(QStringLiteral("Cerrar sesion"), this);
    logout->setObjectName(QStringLiteral("logoutButton"));
    AuthProvider* provider = &auth;
    connect(logout, &QPushButton::clicked, this, [provider]() { fireAndForget(provider->logout()); });
    layout->addWidget(logout, 0, Qt::AlignCenter);
}
