/*
 * Shows the state of the cloud sync and lets the user test the connection or start a run. The
 * state itself lives in SyncProvider: its changed signal calls refresh(), which redraws the icon,
 * the text and the buttons from it. Only the connection test has a flag here, m_testing, so
 * _testConnection() calls refresh() itself when the flag changes. Both actions are coroutines that
 * check the tab still exists after their wait and then report the result in a snack.
 */
#include "ui/settings/sync_tab.h"

#include "core/plural.h"
#include "core/dates.h"
#include "core/fire_and_forget.h"
#include "services/net/network_access.h"
#include "services/sync/sync_api_client.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "ui/settings/devices_card.h"
#include "ui/theme/theme.h"
#include "ui/widgets/snack.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor& syncingBlue = Theme::statusInfo;

// The limit passed to serverText() for an error, so that a long reply from the server does not
// fill the card.
constexpr int maxErrorChars = 400;

struct StateLook {
    const char* icon;
    QColor color;
};

// The switch names each state and has no default, so a compiler with that warning on can point out
// a state added later. Idle leaves the switch and takes the grey cloud at the end.
StateLook lookOf(SyncState state)
{
    switch (state) {
    case SyncState::syncing:
        return {"sync", syncingBlue};
    case SyncState::error:
        return {"sync_problem", Theme::error};
    case SyncState::success:
        return {"cloud_done", Theme::success};
    case SyncState::idle:
        break;
    }
    return {"cloud_queue", Theme::mutedText};
}

} // namespace

SyncTab::SyncTab(AuthProvider& auth, SyncProvider& sync, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_sync(sync)
{
    setObjectName(QStringLiteral("syncTab"));

    // Made without a parent, like the status box and the buttons: each gets one when its layout
    // becomes part of the page.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("syncCard"));
    Theme::setClass(card, QStringLiteral("card"));
    card->setMaximumWidth(620);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // Without a server nothing leaves this computer: the tab says so rather
    // than promising uploads that never happen.
    auto* explanation = new QLabel(
        SyncProvider::serverConfigured()
            ? QStringLiteral("La app funciona 100% sin internet. Los cambios locales se suben automáticamente a "
                             "nuestro servidor cada 5 minutos, y se comparten con las demás computadoras de esta "
                             "empresa según su sucursal.")
            : QStringLiteral("La app funciona 100% sin internet. Este equipo no tiene un servidor de sincronización "
                             "configurado: los cambios se guardan solo en esta computadora y no se comparten con "
                             "otras. Quedan pendientes y se subirán cuando se configure el servidor."));
    explanation->setObjectName(QStringLiteral("syncExplanation"));
    explanation->setWordWrap(true);
    Theme::setTextRole(explanation, Theme::TextRole::small);
    column->addWidget(explanation);

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("syncStatusBox"));
    Theme::setClass(box, QStringLiteral("panel"));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(16, 14, 16, 14);
    boxRow->setSpacing(12);
    m_statusIcon = new QLabel;
    m_statusIcon->setObjectName(QStringLiteral("syncStatusIcon"));
    m_statusIcon->setFixedSize(24, 24);
    m_statusText = new QLabel;
    m_statusText->setObjectName(QStringLiteral("syncStatusText"));
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setWordWrap(true);
    m_statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    boxRow->addWidget(m_statusText, 1);
    column->addWidget(box);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_testButton = new QPushButton(Theme::icon(QStringLiteral("settings_input_antenna"), Theme::seed, 20),
                                   QStringLiteral("Probar conexión"));
    m_testButton->setObjectName(QStringLiteral("syncTestButton"));
    m_syncButton = new QPushButton(Theme::icon(QStringLiteral("cloud_sync"), Qt::white, 20),
                                   QStringLiteral("Sincronizar ahora"));
    m_syncButton->setObjectName(QStringLiteral("syncNowButton"));
    Theme::setClass(m_syncButton, QStringLiteral("primary"));
    for (QPushButton* b : {m_testButton, m_syncButton}) {
        b->setMinimumHeight(44);
        b->setCursor(Qt::PointingHandCursor);
        // Expanding in width, so the two buttons fill the row between them at a fixed height.
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("syncTabContent"));
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(24, 24, 24, 24);
    contentColumn->addWidget(card);
    contentColumn->addSpacing(16);
    // The devices card comes after the sync card on the same scrolled page, and the stretch below
    // keeps both at the top.
    contentColumn->addWidget(new DevicesCard(m_auth, content));
    contentColumn->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    connect(m_testButton, &QPushButton::clicked, this, [this]() { fireAndForget(_testConnection()); });
    connect(m_syncButton, &QPushButton::clicked, this, [this]() { fireAndForget(_syncNow()); });
    // Runs can start or end outside this tab, so the display follows the provider's signal and not
    // the clicks made here. The direct refresh() that follows gives the first state, as no signal
    // may come for a while.
    connect(&m_sync, &SyncProvider::changed, this, &SyncTab::refresh);
    refresh();
}

// The order of the tests is the order of importance. An error wins over everything, even with no
// server configured; then comes the missing server, then a computer that has not synced yet, and
// last the date of the last sync. With three changes pending and no sync so far the text gives the
// count; once there has been one it gives the date, whatever is pending.
QString SyncTab::statusText() const
{
    // The error may carry the server's own words: cut, and shown as plain text.
    if (m_sync.state() == SyncState::error)
        return QStringLiteral("Error: ") + serverText(m_sync.lastError().value_or(QString()), maxErrorChars);
    if (!SyncProvider::serverConfigured())
        return Plural::count(m_sync.pending(), QStringLiteral("cambio guardado solo en este equipo"),
                             QStringLiteral("cambios guardados solo en este equipo"));
    if (!m_sync.lastSync())
        return Plural::count(m_sync.pending(), QStringLiteral("cambio pendiente de subir"),
                             QStringLiteral("cambios pendientes de subir"));
    return QStringLiteral("Última sincronización: ") + Dates::full(*m_sync.lastSync());
}

// Sets everything that depends on the state each time, so it can be called at any moment and in
// any order. The role is set in both directions: without the body case the text would keep the
// error look after a later run succeeds.
void SyncTab::refresh()
{
    const StateLook look = lookOf(m_sync.state());
    m_iconName = QString::fromLatin1(look.icon);
    m_statusIcon->setPixmap(Theme::icon(m_iconName, look.color, 24).pixmap(24, 24));
    m_statusText->setText(statusText());
    Theme::setTextRole(m_statusText, m_sync.state() == SyncState::error ? Theme::TextRole::error : Theme::TextRole::body);

    m_testButton->setText(m_testing ? QStringLiteral("Probando...") : QStringLiteral("Probar conexión"));
    m_testButton->setEnabled(!m_testing);
    // Follows the provider's state, so the button is also disabled during a run that was not
    // started here.
    m_syncButton->setEnabled(m_sync.state() != SyncState::syncing);
}

// The flag stops a second test while one is waiting. It is set before refresh(), which reads it to
// disable the button and change its text, and it is cleared before the second refresh() for the
// same reason.
QCoro::Task<void> SyncTab::_testConnection()
{
    if (m_testing)
        co_return;
    QPointer<SyncTab> self(this);
    m_testing = true;
    refresh();
    // Made for each test, so it takes the settings as they are now. It is a local of the coroutine
    // and stays alive during the wait.
    const SyncApiClient client = SyncApiClient::fromSettings(m_sync.service().timeouts);
    const bool ok = co_await client.healthCheck();
    // The tab can be closed while the server is slow to answer; from here on members are used only
    // if it still exists.
    if (!self)
        co_return;
    m_testing = false;
    refresh();
    if (ok)
        showSnack(this, QStringLiteral("Conexión exitosa con el servidor"));
    else
        showSnack(this, QStringLiteral("No se pudo conectar."), true);
}

QCoro::Task<void> SyncTab::_syncNow()
{
    // A copy, kept by the coroutine: the reference passed to syncNow() stays valid even if the
    // session's company changes during the wait.
    const std::optional<Company> company = m_auth.company();
    // The provider's state is the guard against a second run, so no flag of the tab's own is
    // needed. Without a company the click does nothing.
    if (!company || m_sync.state() == SyncState::syncing)
        co_return;
    QPointer<SyncTab> self(this);
    const bool ok = co_await m_sync.syncNow(*company);
    if (!self)
        co_return;
    // Only the outcome is told here; the reason for a failure appears in the status text when the
    // provider reports its error.
    if (ok)
        showSnack(this, QStringLiteral("Sincronización completada"));
    else
        showSnack(this, QStringLiteral("Falló la sincronización"), true);
}
