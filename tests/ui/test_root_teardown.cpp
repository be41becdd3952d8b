/*
 * Shows a KalmoraRoot until its gate reaches the login page, then deletes it and checks from
 * inside the gate's destruction that the auth, cart and sync holders still exist, and afterwards
 * that they are gone.
 */
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/sync_provider.h"
#include "support/test_env.h"
#include "ui/root/auth_gate.h"
#include "ui/root/kalmora_root.h"

#include <QPointer>
#include <QtTest>

// The screens hold references to the root's state holders, so the root must
// tear them down while the holders are still there.
class TestRootTeardown : public QObject {
    Q_OBJECT
private slots:
    void screensGoBeforeTheHolders()
    {
        OpenDatabase db;
        auto* root = new KalmoraRoot(db.db());
        root->resize(1280, 720);
        root->show();
        auto* gate = root->findChild<AuthGate*>(QStringLiteral("authGate"));
        QVERIFY(gate);
        QTRY_COMPARE(gate->page(), AuthGate::Page::Login);

        const QPointer<AuthProvider> auth(&root->auth());
        const QPointer<CartProvider> cart(&root->cart());
        const QPointer<SyncProvider> sync(&root->sync());
        bool gateDestroyed = false;
        bool holdersAliveThen = false;
        // The slot runs directly while the gate is being destroyed, so the QPointers, which turn
        // null with their objects, record which holders were alive at that moment rather than
        // after the delete.
        connect(gate, &QObject::destroyed, this, [&] {
            gateDestroyed = true;
            holdersAliveThen = auth && cart && sync;
        });
        delete root;
        QVERIFY(gateDestroyed);
        QVERIFY(holdersAliveThen);
        QVERIFY(!auth && !cart && !sync);
        QCOMPARE(KalmoraRoot::current(), nullptr);
    }
};

QTEST_MAIN(TestRootTeardown)
#include "test_root_teardown.moc"
