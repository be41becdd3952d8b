#include "ui/root/message_page.h"

#include <QLabel>
#include <QVBoxLayout>

MessagePage::MessagePage(const QString& message, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("messagePage"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("class", QStringLiteral("page"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(message, this);
    label->setObjectName(QStringLiteral("messageText"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
}
