/*
 * Shows one switch, whether selling requires an open till, and stores it through AuthProvider. The
 * constructor copies the session's company into m_shown and sets the switch from that copy. The
 * save button starts _save(), which hands over the copy together with a changed one and, on
 * success, takes the stored company as the new baseline and emits saved().
 */
#include "ui/settings/cash_tab.h"

#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "ui/settings/settings_card.h"
#include "ui/settings/toggle_switch.h"
#include "ui/settings/wrapping_label.h"
#include "ui/theme/theme.h"
#include "ui/widgets/snack.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

CashTab::CashTab(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("cashTab"));
    auto* card = new SettingsCard(QStringLiteral("cashCard"));
    QVBoxLayout* column = card->column();
    column->setSpacing(12);
    if (m_auth.company())
        m_shown = *m_auth.company();

    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new WrappingLabel(QStringLiteral("Exigir caja abierta para vender"), card);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
    auto* subtitle = new WrappingLabel(
        QStringLiteral("Cada cajero abre su caja con el fondo inicial antes de vender y la cierra contando el "
                       "efectivo. Sin caja abierta, el punto de venta ofrece \"Abrir caja\"."),
        card);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; color: %1; }").arg(Theme::mutedText.name()));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    m_required = new ToggleSwitch(QStringLiteral("cashRequiredSwitch"), card);
    m_required->setChecked(m_shown.cashSessionRequired);
    row->addWidget(m_required, 0, Qt::AlignVCenter);
    column->addLayout(row);

    m_save = card->addSaveButton(QStringLiteral("cashSaveButton"));
    card->fillTab(this);
    connect(m_save, &QPushButton::clicked, this, [this]() { fireAndForget(_save()); });
}

QCoro::Task<void> CashTab::_save()
{
    if (m_saving || !m_auth.company())
        co_return;
    QPointer<CashTab> self(this);
    // The baseline is m_shown only while its id is still that of the session's company. If the tab
    // was made without a company, or the company has changed since, the session's own record is
    // used, so one company's data is not sent in place of another's.
    const Company shown = m_shown.id == m_auth.company()->id ? m_shown : *m_auth.company();
    Company company = shown;
    company.cashSessionRequired = m_required->isChecked();
    // The flag and the disabled button keep a second click from starting an overlapping save. Both
    // are reset after success and failure alike.
    m_saving = true;
    m_save->setEnabled(false);
    QString failure;
    try {
        co_await m_auth.saveCompany(shown, company);
    } catch (const std::exception& e) {
        failure = SettingsCard::failureText(e);
    }
    // The tab may have been destroyed during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        co_return;
    }
    if (const auto& stored = m_auth.company())
        m_shown = *stored;
    showSnack(this, QStringLiteral("Configuración de caja guardada."));
    emit saved();
}
