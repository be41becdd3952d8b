#include "ui/widgets/empty_state.h"

#include "ui/theme/theme.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& subtitle, QWidget* action,
                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);

    auto* circle = new QLabel(icon, this);
    circle->setObjectName(QStringLiteral("emptyIcon"));
    circle->setFont(Theme::iconFont(44));
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(88, 88);
    circle->setStyleSheet(QStringLiteral("QLabel { color: #9CA3AF; background: #F3F4F6; border-radius: 44px; }"));
    column->addWidget(circle, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 600; }"));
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

void EmptyState::setTitle(const QString& title)
{
    m_title->setText(title);
}

void EmptyState::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString EmptyState::title() const
{
    return m_title->text();
}

QString EmptyState::subtitle() const
{
    return m_subtitle->text();
}
