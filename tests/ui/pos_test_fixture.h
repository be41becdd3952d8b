#pragma once

// A signed-in session over the seeded shop for the POS, checkout and shell
// tests: the real holders on a real database file, and helpers to find the
// dialogs the screens open.

#include "services/invoicing/conexion_fact.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/sync_provider.h"
#include "support/seeded_database.h"
#include "ui/widgets/snack.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <memory>

struct PosSession {
    SeededDatabase db;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<CartProvider> cart;
    std::unique_ptr<SyncProvider> sync;

    explicit PosSession(SeededDatabase::Role role = SeededDatabase::Role::Seller) { start(role); }
    ~PosSession()
    {
        // Dialogs and screens left open by a failed check go before the holders.
        QList<QPointer<QWidget>> roots;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->parentWidget())
                roots << w;
        }
        for (const auto& w : roots)
            delete w.data();
        sync.reset();
        cart.reset();
        auth.reset();
    }

    void start(SeededDatabase::Role role)
    {
        db.signIn(role);
        auth = std::make_unique<AuthProvider>();
        (void)QTest::qWaitFor([this]() { return !auth->loading(); }, 5000);
        cart = std::make_unique<CartProvider>();
        sync = std::make_unique<SyncProvider>();
    }
    // Reads the company again after the test changed its row.
    void reloadCompany() { runTask(auth->reloadCompany()); }
    void connectInvoicing(const QString& url)
    {
        runTask(ConexionFact::guardar(*auth->company(), url, QStringLiteral("token-de-prueba")));
    }
};

// The visible dialog of that objectName, waiting for it to appear.
template <typename T = QDialog>
T* waitDialog(const QString& name, int timeoutMs = 5000)
{
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&]() {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == name && w->isVisible()) {
                    found = qobject_cast<T*>(w);
                    if (found)
                        return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

inline bool dialogShown(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return true;
    }
    return false;
}

// The text of the snack message shown in the window of the widget, or "".
inline QString snackText(const QWidget* anyWidget)
{
    const Snack* s = Snack::current(anyWidget);
    return s ? s->text() : QString();
}
