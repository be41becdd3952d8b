// The counter's hardware on the POS: the cash drawer (after a cash sale and
// "Abrir cajón") and the scale ("Leer balanza", F9).

#include "ui/pos/pos_screen.h"

#include "core/errors.h"
#include "services/escpos/cash_drawer.h"
#include "services/scale/scale_reader.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "ui/pos/cart_panel.h"
#include "ui/widgets/snack.h"

#include <QPointer>

QCoro::Task<void> PosScreen::openDrawerAfterSale(Sale sale)
{
    QPointer<PosScreen> self(this);
    QString failure;
    try {
        co_await CashDrawer::afterSale(m_auth.database(), std::move(sale));
    } catch (const AppError& e) {
        failure = e.text();
    }
    // The sale is stored whatever the drawer did.
    if (self && !failure.isEmpty())
        error(QStringLiteral("No se pudo abrir el cajón: ") + failure);
}

QCoro::Task<void> PosScreen::openDrawer()
{
    const auto company = m_auth.company();
    const auto user = m_auth.user();
    if (!company || !user || m_openingDrawer)
        co_return;
    QPointer<PosScreen> self(this);
    const QString branchId = m_auth.branch() ? m_auth.branch()->id : QString();
    m_openingDrawer = true;
    QString failure;
    try {
        co_await CashDrawer::openWithoutSale(m_auth.database(), *company, *user, branchId);
    } catch (const AppError& e) {
        failure = e.text();
    }
    if (!self)
        co_return;
    m_openingDrawer = false;
    if (failure.isEmpty())
        showSnack(this, QStringLiteral("Cajón abierto"));
    else
        error(QStringLiteral("No se pudo abrir el cajón: ") + failure);
    focusScan();
}

QCoro::Task<void> PosScreen::readScale()
{
    if (m_readingScale)
        co_return;
    const std::optional<CartLine> line = m_cartPanel->weighedLine();
    if (!line) {
        error(QStringLiteral("Agregue primero un producto vendido por peso"));
        co_return;
    }
    QPointer<PosScreen> self(this);
    m_readingScale = true;
    QString failure;
    qint64 grams = 0;
    try {
        const ScalePortSettings settings = co_await ScalePortSettings::load(m_auth.database());
        grams = co_await ScaleReader::readGrams(settings);
    } catch (const AppError& e) {
        failure = e.text();
    }
    if (!self)
        co_return;
    m_readingScale = false;
    focusScan();
    if (!failure.isEmpty()) {
        // The line stays as it was.
        error(failure);
        co_return;
    }
    // The line as it is now: it may have changed during the reading.
    const std::optional<CartLine> current = m_cart.lineOf(line->product.id);
    if (!current) {
        error(QStringLiteral("El producto ya no está en el carrito"));
        co_return;
    }
    m_cartPanel->markChanged(current->product.id);
    if (!m_cart.setQuantity(*current, double(grams) / 1000.0))
        error(QStringLiteral("Stock insuficiente de \"") + current->product.name + QStringLiteral("\""));
}
