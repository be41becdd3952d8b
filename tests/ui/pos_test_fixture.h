#pragma once

// A signed-in session over the seeded shop for the POS, checkout and shell
// tests: the real holders on a real database file, and helpers to find the
// dialogs the screens open.

#include "services/invoicing/conexion_fact.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/invoice_queue_provider.h"
#include "state/sync_provider.h"
#include "support/fact_test_helpers.h"
#include "support/seeded_database.h"
#include "ui/pos/pos_screen.h"
#include "ui/widgets/barcode_search_field.h"
#include "ui/widgets/snack.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <memory>

struct PosSession {
    SeededDatabase db;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<CartProvider> cart;
    std::unique_ptr<SyncProvider> sync;
    // One for the test process, as the root's is one for the program's run.
    FacturacionService& facturacion = fs();
    std::unique_ptr<InvoiceQueueProvider> queue;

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
        queue.reset();
        sync.reset();
        cart.reset();
        auth.reset();
    }

    void start(SeededDatabase::Role role)
    {
        db.signIn(role);
        auth = std::make_unique<AuthProvider>(testDatabase());
        (void)QTest::qWaitFor([this]() { return !auth->loading(); }, TestWaits::eventWaitMs);
        cart = std::make_unique<CartProvider>();
        sync = std::make_unique<SyncProvider>(testDatabase());
        queue = std::make_unique<InvoiceQueueProvider>(facturacion);
    }
    // Reads the company again after the test changed its row.
    void reloadCompany() { runTask(auth->reloadCompany()); }
    void connectInvoicing(const QString& url)
    {
        runTask(ConexionFact::guardar(testDatabase(), *auth->company(), url, QStringLiteral("token-de-prueba")));
    }
};

// The visible dialog of that objectName, waiting for it to appear.
template <typename T = QDialog>
T* waitDialog(const QString& name, int timeoutMs = TestWaits::eventWaitMs)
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

// A POS screen of the session, shown at that size once its first list is in.
inline PosScreen* openPos(PosSession& s, int width = 1100, int height = 720)
{
    auto* pos = new PosScreen(*s.auth, *s.cart, *s.sync, s.facturacion, *s.queue);
    pos->resize(width, height);
    pos->show();
    (void)QTest::qWaitFor([pos]() { return !pos->isLoading() && pos->requestCounter() > 0; }, TestWaits::eventWaitMs);
    return pos;
}

// Types a code as a scanner does: the characters, then Enter.
inline void scan(PosScreen* pos, const QString& code)
{
    QLineEdit* edit = pos->scanField()->lineEdit();
    QTest::keyClicks(edit, code);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The scan field is the focus widget of the screen's window (active or not:
// the offscreen platform does not always hand activation back after a dialog).
inline bool scanFocused(PosScreen* pos)
{
    return pos->window()->focusWidget() == pos->scanField()->lineEdit();
}
