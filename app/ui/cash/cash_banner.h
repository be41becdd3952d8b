#pragma once

#include <QCoro/QCoroTask>
#include <QFrame>

class AuthProvider;
class CashTill;
class QLabel;
class QPushButton;

// The till as the POS shows it, above the catalogue and the cart: with the
// company selling only with an open till and none of this user open here,
// "Abra la caja para vender." and "Abrir caja" ("posOpenTill") stand in for
// selling; an open till (one left open when the program stopped too) shows
// who opened it and when, with "Cerrar caja" ("posCloseTill") for its user
// or an administrator. Hidden while the company does not ask for tills and
// none is open. Children: "posTillText".
class CashBanner : public QFrame {
    Q_OBJECT
public:
    CashBanner(AuthProvider& auth, QWidget* parent);

    CashTill& till() const { return *m_till; }
    // The POS may sell now (checked again by the sales repository).
    bool maySell() const;
    QCoro::Task<void> openTill();
    QCoro::Task<void> closeTill();

signals:
    void changed();
    // After the user's opening or closing of the till from the banner, its
    // dialogs closed (done or cancelled): the POS takes the cursor back.
    void finished();

private:
    void _update();
    QCoro::Task<void> _refresh();

    AuthProvider& m_auth;
    CashTill* m_till;
    QLabel* m_text;
    QPushButton* m_open;
    QPushButton* m_close;
    bool m_busy = false;
};
