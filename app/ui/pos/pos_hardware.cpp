// The counter's hardware on the POS: the cash drawer (after a cash sale and
// "Abrir cajón") and the scale ("Leer balanza", F9).

#include "ui/pos/pos_screen.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "core/quantities.h"
#include "services/escpos/cash_drawer.h"
#include "services/scale/scale_reader.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "ui/pos/cart_panel.h"
#include "ui/widgets/snack.h"

#include <QPointer>
#include <cmath>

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
    ScalePortSettings settings;
    QString failure;
    try {
        settings = co_await ScalePortSettings::load(m_auth.database());
    } catch (const AppError& e) {
        failure = e.text();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        m_readingScale = false;
        error(failure);
        co_return;
    }
    // The stable weight is the line's quantity.
    co_await weigh(line->product.id, 0.0, std::move(settings));
}

bool PosScreen::addAndWeigh(const Product& product, double quantity)
{
    // A quantity typed before the product ("0.5*") is its weight already.
    const bool weighs = product.soldByWeight && quantity == 1.0 && !m_readingScale;
    const std::optional<CartLine> existing = m_cart.lineOf(product.id);
    const double before = existing ? existing->quantity : 0.0;
    if (addToCart(product, quantity)) {
        if (weighs)
            fireAndForget(weighAdded(product.id, before));
        return true;
    }
    // Nothing left to weigh from.
    if (!weighs || (product.stockControl && std::llround((product.stock - before) * 1000.0) <= 0))
        return false;
    // Less than one more kg in stock (the last 0.600 kg of a cheese): what
    // lies on the scale is what can be sold.
    fireAndForget(weighThenAdd(product));
    return true;
}

QCoro::Task<void> PosScreen::weighAdded(QString productId, double before)
{
    QPointer<PosScreen> self(this);
    m_readingScale = true;
    std::optional<ScalePortSettings> settings;
    try {
        settings = co_await ScalePortSettings::load(m_auth.database());
    } catch (const AppError&) {
        // Without its settings there is no scale to read: the line stays.
    }
    if (!self)
        co_return;
    if (!settings || !settings->configured()) {
        m_readingScale = false;
        co_return;
    }
    // What was in the cart before, plus what lies on the scale now.
    co_await weigh(std::move(productId), before, std::move(*settings));
}

QCoro::Task<void> PosScreen::weighThenAdd(Product product)
{
    QPointer<PosScreen> self(this);
    m_readingScale = true;
    std::optional<ScalePortSettings> settings;
    try {
        settings = co_await ScalePortSettings::load(m_auth.database());
    } catch (const AppError&) {
        // No settings, no scale: the stock refuses the unit.
    }
    if (!self)
        co_return;
    const QString refused = QStringLiteral("Stock insuficiente de \"") + product.name +
                            QStringLiteral("\" (disponible: ") + Quantities::format(product.stock) +
                            QStringLiteral(")");
    if (!settings || !settings->configured()) {
        m_readingScale = false;
        error(refused);
        co_return;
    }
    const std::optional<double> kg = co_await readKilos(std::move(*settings));
    if (!self || !kg)
        co_return;
    if (!addToCart(product, *kg))
        error(refused);
}

QCoro::Task<void> PosScreen::weigh(QString productId, double base, ScalePortSettings settings)
{
    QPointer<PosScreen> self(this);
    const std::optional<double> kg = co_await readKilos(std::move(settings));
    if (!self || !kg)
        co_return;
    // The line as it is now: it may have changed during the reading.
    const std::optional<CartLine> current = m_cart.lineOf(productId);
    if (!current) {
        error(QStringLiteral("El producto ya no está en el carrito"));
        co_return;
    }
    m_cartPanel->markChanged(current->product.id);
    if (!m_cart.setQuantity(*current, base + *kg))
        error(QStringLiteral("Stock insuficiente de \"") + current->product.name + QStringLiteral("\""));
}

QCoro::Task<std::optional<double>> PosScreen::readKilos(ScalePortSettings settings)
{
    QPointer<PosScreen> self(this);
    m_readingScale = true;
    QString failure;
    qint64 grams = 0;
    try {
        grams = co_await ScaleReader::readGrams(std::move(settings));
    } catch (const AppError& e) {
        failure = e.text();
    }
    if (!self)
        co_return std::nullopt;
    m_readingScale = false;
    focusScan();
    if (!failure.isEmpty()) {
        // The cart stays as it was.
        error(failure);
        co_return std::nullopt;
    }
    co_return double(grams) / 1000.0;
}

QCoro::Task<void> PosScreen::findScale()
{
    QPointer<PosScreen> self(this);
    bool configured = false;
    try {
        const ScalePortSettings settings = co_await ScalePortSettings::load(m_auth.database());
        configured = settings.configured();
    } catch (const AppError&) {
        // Settings that cannot be read: no scale to offer.
    }
    if (self)
        m_cartPanel->setScaleAvailable(configured);
}
