#include "ui/auth/login_screen.h"

#include <QLabel>
#include <QVBoxLayout>

LoginScreen::LoginScreen(AuthProvider&, SyncProvider&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loginScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("class", QStringLiteral("page"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Iniciar sesion"), this);
    label->setProperty("class", QStringLiteral("title"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
