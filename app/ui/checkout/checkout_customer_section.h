#pragma once

#include <QPointer>
#include <QWidget>

class CheckoutSession;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QVBoxLayout;
class VerificacionPanel;

// The electronic part of "Cobrar venta" (shown for a boleta or factura): the
// company's invoicing verification, then the customer's document type,
// number (with a mark while the public lookup runs), name, address (RUC),
// the lookup's notice, "Guardar en mis clientes" and the customer's problem,
// which shows once a customer field was left, never before anything is
// typed. The factura options are added below with addOptions().
//
// Children: "checkoutElectronic" (itself), "checkoutVerifLoading",
// "checkoutDocType", "checkoutNumber", "checkoutNameLabel", "checkoutName",
// "checkoutAddress", "checkoutSinNote", "checkoutNotice", "checkoutSave",
// "checkoutProblem".
class CheckoutCustomerSection : public QWidget {
    Q_OBJECT
public:
    CheckoutCustomerSection(CheckoutSession& session, QWidget* parent);

    // Puts the factura options under the customer's data.
    void addOptions(QWidget* options);

private:
    void rebuildDocTypes();
    void rebuildVerifPanel();
    void pushCustomerFields();
    void showState();

    CheckoutSession& m_session;
    bool m_customerTouched = false;

    QVBoxLayout* m_layout = nullptr;
    QProgressBar* m_verifLoading = nullptr;
    QVBoxLayout* m_verifHost = nullptr;
    QPointer<VerificacionPanel> m_verifPanel;
    QComboBox* m_docType = nullptr;
    QLineEdit* m_number = nullptr;
    QAction* m_busyMark = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_sinNote = nullptr;
    QLabel* m_notice = nullptr;
    QCheckBox* m_save = nullptr;
    QLabel* m_problem = nullptr;
};
