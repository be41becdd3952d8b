#pragma once

#include "core/cents.h"

#include "data/records/company.h"
#include "services/checkout/checkout_rules.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

class AuthProvider;
class FacturacionService;
class CartProvider;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class VerificacionPanel;

// "Cobrar venta": payment method, document kind, the customer's document
// data for a boleta or factura (filled from the shop's customers or the
// public lookup), the company's invoicing verification, the factura options
// and the amount received. Accepted, its state() is what the sale completion
// records; an electronic kind first shows the preview.
//
// Children: "checkoutTotal", "checkoutPayment", "checkoutKind",
// "checkoutElectronic", "checkoutVerifLoading", "checkoutDocType",
// "checkoutNumber", "checkoutNameLabel", "checkoutName", "checkoutAddress",
// "checkoutSinNote", "checkoutNotice", "checkoutSave", "checkoutProblem",
// "checkoutAdvancedToggle", "checkoutAdvanced", "checkoutDetraccion",
// "checkoutDetCodBien", "checkoutDetPorcentaje", "checkoutDetCtaBanco",
// "checkoutPercepcion", "checkoutRegimen", "checkoutAnticipo",
// "checkoutAnticipoDoc", "checkoutAnticipoTotal", "checkoutOrdenCompra",
// "checkoutReceived", "checkoutChange", "checkoutCancel", "checkoutConfirm".
class CheckoutDialog : public QDialog {
    Q_OBJECT
public:
    // The quick-cash amounts offered for a total: the exact amount, then
    // the next multiple above it of each note of 10, 20, 50, 100 and 200.
    static QList<Cents> quickCashAmounts(Cents total);

    CheckoutDialog(AuthProvider& auth, CartProvider& cart, FacturacionService& facturacion, double total,
                   QWidget* parent);

    const Checkout::CheckoutState& state() const { return m_state; }
    bool isOpen() const { return m_open; }
    bool confirmEnabled() const;

    QCoro::Task<void> lookUpCustomer();
    QCoro::Task<void> loadVerification();
    QCoro::Task<void> showPreview();

signals:
    // After every change of the state (tests wait on it).
    void stateChanged();

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void onKindChosen(int index);
    void onDocTypeChosen(int index);
    void rebuildDocTypes();
    void pushCustomerFields();
    void rebuildVerifPanel();
    void refresh();
    void confirm();
    void enterInReceived();

    AuthProvider& m_auth;
    FacturacionService& m_facturacion;
    CartProvider& m_cart;
    Company m_company;
    Checkout::CheckoutState m_state;
    bool m_open = true;
    bool m_customerTouched = false;
    int m_lookupSeq = 0;
    // Public lookups still waiting for their answer.
    int m_publicLookups = 0;

    QComboBox* m_payment;
    QComboBox* m_kind;
    QWidget* m_electronic;
    QProgressBar* m_verifLoading;
    QVBoxLayout* m_verifHost;
    QPointer<VerificacionPanel> m_verifPanel;
    QComboBox* m_docType;
    QLineEdit* m_number;
    QAction* m_busyMark;
    QLabel* m_nameLabel;
    QLineEdit* m_name;
    QLabel* m_addressLabel;
    QLineEdit* m_address;
    QLabel* m_sinNote;
    QLabel* m_notice;
    QCheckBox* m_save;
    QLabel* m_problem;
    QWidget* m_facturaBox;
    QToolButton* m_advancedToggle;
    QWidget* m_advanced;
    QCheckBox* m_detraccion;
    QWidget* m_detraccionFields;
    QLineEdit* m_detCodBien;
    QLineEdit* m_detPorcentaje;
    QLineEdit* m_detCtaBanco;
    QCheckBox* m_percepcion;
    QComboBox* m_regimen;
    QCheckBox* m_anticipo;
    QWidget* m_anticipoFields;
    QLineEdit* m_anticipoDoc;
    QLineEdit* m_anticipoTotal;
    QLineEdit* m_ordenCompra;
    QLineEdit* m_received;
    QLabel* m_change;
    QPushButton* m_confirm;
};
