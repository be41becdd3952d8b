/*
 * Shows a centred icon and title with an optional subtitle and action, and gives up decoration
 * when height runs short. wordsHeight measures what must stay readable; minimumSizeHint reports it
 * as the smallest height, and fitHeight compares it with the real height to drop first the icon,
 * then the vertical margins. Resizes and text changes both run fitHeight.
 */
#include "ui/widgets/empty_state.h"

#include "ui/theme/theme.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {
constexpr int kIconGap = 16;
}

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& subtitle, QWidget* action,
                       QWidget* parent)
    : QWidget(parent), m_action(action)
{
    setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);

    m_icon = new QLabel(icon, this);
    m_icon->setObjectName(QStringLiteral("emptyIcon"));
    // The icon is text: the icon font draws its name as a glyph.
    m_icon->setFont(Theme::iconFont(44));
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setFixedSize(88, 88);
    Theme::setClass(m_icon, QStringLiteral("emptyIcon"));
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_iconGap = new QSpacerItem(0, kIconGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addSpacerItem(m_iconGap);

    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    Theme::setTextRole(m_title, Theme::TextRole::heading);
    column->addWidget(m_title);

    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("emptySubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    Theme::setTextRole(m_subtitle, Theme::TextRole::small);
    m_subtitle->setVisible(!subtitle.isEmpty());
    column->addSpacing(6);
    column->addWidget(m_subtitle);

    if (action) {
        action->setParent(this);
        column->addSpacing(16);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

void EmptyState::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

int EmptyState::wordsHeight(int width) const
{
    // The 48 is the left and right margins, 24 each: a width of 300 leaves 252 for wrapping. The
    // floor of 1 keeps the width positive in a very narrow widget.
    width = std::max(1, width - 48);
    int words = m_title->heightForWidth(width);
    if (!m_subtitle->isHidden())
        words += 6 + m_subtitle->heightForWidth(width);
    if (m_action)
        words += 16 + m_action->sizeHint().height();
    return words;
}

QSize EmptyState::minimumSizeHint() const
{
    const QSize full = QWidget::minimumSizeHint();
    // Leaves out the icon and the vertical margins, so a parent layout may shrink the widget to
    // its words.
    return QSize(full.width(), wordsHeight(std::max(full.width(), width())));
}

void EmptyState::fitHeight()
{
    const int words = wordsHeight(width());
    // With 100 pixels of words the margins return at a height of 148, and the icon at 252 (100 +
    // 48 + 88 + 16).
    const bool roomy = height() >= words + 48;
    m_column->setContentsMargins(24, roomy ? 24 : 0, 24, roomy ? 24 : 0);
    const bool withIcon = height() >= words + 48 + m_icon->height() + kIconGap;
    // True when the icon's state must change. isHidden reads the explicit flag, so it also works
    // before the widget is first shown.
    if (m_icon->isHidden() == withIcon) {
        m_icon->setVisible(withIcon);
        m_iconGap->changeSize(0, withIcon ? kIconGap : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // Changing a spacer does not tell its layout, which would keep the old cached sizes.
        m_column->invalidate();
    }
}

void EmptyState::setTitle(const QString& title)
{
    m_title->setText(title);
    // A longer title may wrap onto more lines and leave no room for the icon.
    fitHeight();
}

void EmptyState::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    fitHeight();
}

QString EmptyState::title() const
{
    return m_title->text();
}

QString EmptyState::subtitle() const
{
    return m_subtitle->text();
}
