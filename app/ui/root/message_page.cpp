/*
 * Lays out a single card with a heading and a message, centred in both directions by stretches
 * around it.
 */
#include "ui/root/message_page.h"

#include "ui/theme/theme.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

MessagePage::MessagePage(const QString& title, const QString& message, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("messagePage"));
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("class", QStringLiteral("page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->addStretch(1);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("messageCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    Theme::setClass(card, QStringLiteral("card"));
    card->setMaximumWidth(720);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(32, 28, 32, 28);
    inner->setSpacing(16);

    auto* heading = new QLabel(title, card);
    heading->setObjectName(QStringLiteral("messageTitle"));
    QFont font = heading->font();
    // A font carries either a pixel or a point size, and the unset one reads -1, so the one in use
    // is scaled. Both branches enlarge by 1.4: 15 pixels become 21.
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * 7 / 5);
    else
        font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setWeight(QFont::Medium);
    heading->setFont(font);
    heading->setWordWrap(true);
    inner->addWidget(heading);

    auto* label = new QLabel(message, card);
    label->setObjectName(QStringLiteral("messageText"));
    label->setWordWrap(true);
    // Characters such as "<" in an error text are shown as they are, not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(label);

    // Centred, as wide as the window allows up to a readable line length.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The card takes about 20 of 22 shares of the width until it reaches its 720 maximum; the side
    // stretches then absorb the rest.
    row->addWidget(card, 20);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
}
