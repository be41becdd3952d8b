/*
 * Shows one floating message per top-level window and removes it when its timer ends. showSnack()
 * retires the message found by Snack::current() and creates a new one, which the window owns as
 * its child. The constructor starts the timer, installs an event filter on the window and calls
 * place(), which the filter calls again when the window changes. A dynamic property marks messages
 * that are on their way out.
 */
#include "ui/widgets/snack.h"

#include <QAbstractButton>

#include "ui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int bottomMargin = 24;
constexpr int sideMargin = 16;
constexpr int maxWidth = 560;
const char* const closingProperty = "kalmoraSnackClosing";
} // namespace

void showSnack(QWidget* anyWidgetInWindow, const QString& text, bool error)
{
    if (!anyWidgetInWindow)
        return;
    QWidget* window = anyWidgetInWindow->window();
    if (Snack* old = Snack::current(window)) {
        // deleteLater() leaves the old message among the window's children until the event loop
        // runs. The mark makes current() pass over it in the meantime.
        old->setProperty(closingProperty, true);
        old->hide();
        old->deleteLater();
    }
    new Snack(window, text, error);
}

Snack::Snack(QWidget* window, const QString& text, bool error)
    : QWidget(window), m_window(window), m_timer(new QTimer(this)), m_error(error)
{
    setObjectName(QStringLiteral("snack"));
    // Clicks go through to the widgets beneath the message.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    m_label = new QLabel(text, this);
    m_label->setObjectName(QStringLiteral("snackText"));
    // Messages may carry a service's text: never read it as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 14px; background: transparent; }"));
    row->addWidget(m_label);

    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer); // a coarse timer may end it 5 % early
    connect(m_timer, &QTimer::timeout, this, [this]() {
        setProperty(closingProperty, true);
        hide();
        deleteLater();
    });
    m_timer->start(durationMs());

    m_window->installEventFilter(this);
    place();
    show();
    raise();
}

QString Snack::text() const
{
    return m_label->text();
}

Snack* Snack::current(const QWidget* anyWidgetInWindow)
{
    if (!anyWidgetInWindow)
        return nullptr;
    const QWidget* window = anyWidgetInWindow->window();
    for (Snack* snack : window->findChildren<Snack*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!snack->property(closingProperty).toBool())
            return snack;
    }
    return nullptr;
}

bool Snack::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
            place();
            break;
        // The child has only just been added, so raising waits for the next turn of the event
        // loop. With this as context, the call is dropped if the message is destroyed first.
        case QEvent::ChildAdded:
            // A page added later must not cover the message.
            QTimer::singleShot(0, this, [this]() { raise(); });
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Snack::place()
{
    // A window 400 wide gives 368 and one 1000 wide gives the cap of 560.
    const int available = std::max(120, m_window->width() - 2 * sideMargin);
    const int width = std::min(maxWidth, available);
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    QRect r((m_window->width() - width) / 2, m_window->height() - bottomMargin - height, width, height);
    // A message never covers the buttons along the bottom (COBRAR, a
    // dialog's actions): it rises above the ones it would hide, up to half
    // the window.
    const int highest = m_window->height() / 2;
    const QList<QAbstractButton*> buttons = m_window->findChildren<QAbstractButton*>();
    for (bool moved = true; moved;) {
        moved = false;
        for (QAbstractButton* b : buttons) {
            // The search is recursive, so it also finds buttons on hidden pages and in dialogs
            // owned by this window.
            if (!b->isVisible() || b->window() != m_window)
                continue;
            const QRect br(b->mapTo(m_window, QPoint(0, 0)), b->size());
            // In a window 800 high, a message 44 high starts at top 732. A button at top 740 moves
            // its bottom to 731, leaving 8 free rows. Each move goes upwards and may meet another
            // button, hence the repeated passes until nothing moves.
            if (br.intersects(r) && br.top() - 8 - height >= highest) {
                r.moveBottom(br.top() - 9);
                moved = true;
            }
        }
    }
    setGeometry(r);
}

void Snack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_error ? Theme::error : Theme::success);
    painter.drawRoundedRect(QRectF(rect()), Theme::snackRadius, Theme::snackRadius);
}
