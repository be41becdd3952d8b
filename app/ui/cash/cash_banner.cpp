/*
 * Shows the till's state as a strip with one button to open and one to close. A CashTill child
 * holds the state: whenever it signals a change, the strip redraws itself and passes the signal
 * on. The buttons start coroutines that run the CashFlows dialogs, then reload the till and emit
 * finished(). Both coroutines share one busy flag, and after each await they check that the widget
 * still exists before touching it.
 */
#include "ui/cash/cash_banner.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "state/cash_till.h"
#include "ui/cash/cash_flows.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

CashBanner::CashBanner(AuthProvider& auth, QWidget* parent) : QFrame(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("posTillBanner"));
    m_till = new CashTill(auth, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(10);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("posTillText"));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    m_open = new QPushButton(Theme::icon(QStringLiteral("lock_open"), Qt::white, 18), QStringLiteral("Abrir caja"), this);
    m_open->setObjectName(QStringLiteral("posOpenTill"));
    Theme::setClass(m_open, QStringLiteral("primary"));
    m_open->setFocusPolicy(Qt::NoFocus);
    m_close = new QPushButton(QStringLiteral("Cerrar caja"), this);
    m_close->setObjectName(QStringLiteral("posCloseTill"));
    Theme::setClass(m_close, QStringLiteral("text"));
    m_close->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_open);
    row->addWidget(m_close);
    connect(m_open, &QPushButton::clicked, this, [this]() { fireAndForget(openTill()); });
    connect(m_close, &QPushButton::clicked, this, [this]() { fireAndForget(closeTill()); });
    // The strip is redrawn before changed() goes out, so a listener already finds it up to date.
    connect(m_till, &CashTill::changed, this, [this]() {
        _update();
        emit changed();
    });
    _update();
    fireAndForget(_refresh());
}

// Until the first load has finished, a company that requires tills gets false here, while
// _update() does not yet count the till as blocked.
bool CashBanner::maySell() const
{
    if (!m_till->required())
        return true;
    return m_till->loaded() && m_till->maySell();
}

QCoro::Task<void> CashBanner::_refresh()
{
    // The widget can be destroyed while the coroutine is suspended, so the pointer is checked
    // before the label is used.
    QPointer<CashBanner> self(this);
    try {
        co_await m_till->refresh();
    } catch (const AppError& e) {
        if (self)
            m_text->setText(e.text());
    }
}

QCoro::Task<void> CashBanner::openTill()
{
    if (m_busy)
        co_return;
    QPointer<CashBanner> self(this);
    m_busy = true;
    co_await CashFlows::openTill(this, m_till);
    if (!self)
        co_return;
    m_busy = false;
    co_await _refresh();
    if (self)
        emit finished();
}

// A second click while either dialog is open returns here without emitting finished(). The reload
// runs after a cancelled close too.
QCoro::Task<void> CashBanner::closeTill()
{
    if (m_busy)
        co_return;
    QPointer<CashBanner> self(this);
    m_busy = true;
    co_await CashFlows::closeTill(this, m_till);
    if (!self)
        co_return;
    m_busy = false;
    co_await _refresh();
    if (self)
        emit finished();
}

// With another user's till open and selling blocked, the text asks to close it, but the close
// button appears only for an administrator or the till's own user.
void CashBanner::_update()
{
    const bool open = m_till->session().has_value();
    const bool admin = m_auth.user() && m_auth.user()->isAdmin();
    const bool blocked = m_till->required() && m_till->loaded() && !m_till->maySell();
    setVisible(open || blocked);
    QString text;
    if (!open)
        text = QStringLiteral("Abra la caja para vender.");
    else if (blocked)
        text = m_till->statusText() + QStringLiteral(". Ciérrela para vender con este usuario.");
    else
        text = m_till->statusText() + u'.';
    m_text->setText(text);
    const QColor tint = blocked ? Theme::warning : Theme::success;
    // HexArgb keeps the alpha of 24 out of 255 in the colour name; the default format would drop
    // it and paint a solid background.
    setStyleSheet(QStringLiteral("QFrame#posTillBanner { background: %1; border-bottom: 1px solid %2; }"
                                 "QLabel#posTillText { color: %3; font-weight: 600; }")
                      .arg(QColor(tint.red(), tint.green(), tint.blue(), 24).name(QColor::HexArgb),
                           Theme::divider.name(), tint.name()));
    m_open->setVisible(!open);
    m_close->setVisible(open && (m_till->isMine() || admin));
}
