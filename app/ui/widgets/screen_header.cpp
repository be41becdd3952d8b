/*
 * Places a title block and a box of actions in one QBoxLayout whose direction flips with the width
 * of the top-level window, not of the header. The header can keep its size while that window
 * changes, so event() also installs an event filter on it. Both event() and eventFilter() lead to
 * relayout(), the one place where the arrangement is switched.
 */
#include "ui/widgets/screen_header.h"

#include "ui/theme/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/responsive.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

ScreenHeader::ScreenHeader(const QString& title, const QString& subtitle, const QList<QWidget*>& actions,
                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screenHeader"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);

    m_titleBlock = new QWidget(this);
    auto* texts = new QVBoxLayout(m_titleBlock);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new QLabel(title, m_titleBlock);
    m_title->setObjectName(QStringLiteral("headerTitle"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("QLabel { font-size: 24px; font-weight: 700; }"));
    m_subtitle = new QLabel(subtitle, m_titleBlock);
    m_subtitle->setObjectName(QStringLiteral("headerSubtitle"));
    m_subtitle->setWordWrap(true);
    Theme::setTextRole(m_subtitle, Theme::TextRole::small);
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    m_actionsBox = new QWidget(this);
    m_actionsBox->setObjectName(QStringLiteral("headerActions"));
    m_actionsLayout = new FlowLayout(m_actionsBox, 8);

    m_layout->addWidget(m_titleBlock, 1);
    m_layout->addWidget(m_actionsBox, 0, Qt::AlignVCenter);
    for (QWidget* action : actions)
        addAction(action);
    // A header created without a parent is measured by its own width here; the Show event repeats
    // the decision inside the real window.
    relayout();
}

void ScreenHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}

void ScreenHeader::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void ScreenHeader::addAction(QWidget* action)
{
    action->setParent(m_actionsBox);
    m_actionsLayout->addWidget(action);
    m_actions << action;
    m_actionsBox->setVisible(!m_actions.isEmpty());
}

bool ScreenHeader::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::Resize: {
        QWidget* top = window();
        // Without a parent, window() is the header itself, whose own resize already arrives here,
        // so it needs no filter.
        if (top != this && top != m_watchedWindow) {
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = top;
            top->installEventFilter(this);
        }
        relayout();
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

// Only listens: the base implementation answers false, so the window still handles its resize
// itself.
bool ScreenHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void ScreenHeader::relayout()
{
    const bool narrow = isMobileWidth(this);
    // Leaves early when nothing changes, so that a stream of resize events does not invalidate the
    // layout each time.
    if (narrow == m_narrow && m_layout->direction() == (narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight))
        return;
    m_narrow = narrow;
    m_layout->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Beside the title the actions keep their own height, centred; below it, the empty alignment
    // lets them fill their cell.
    m_layout->setAlignment(m_actionsBox, narrow ? Qt::Alignment() : Qt::AlignVCenter);
    // Maximum stops the box at its size hint, leaving the rest of the row to the title block.
    m_actionsBox->setSizePolicy(narrow ? QSizePolicy::Preferred : QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_actionsBox->updateGeometry();
}
