#pragma once

#include "data/records/company.h"
#include "services/checkout/checkout_rules.h"
#include "data/records/cart_line.h"

#include <QDialog>
#include <QList>

// "Vista previa - boleta/factura": the electronic document as it will be
// issued, for the cashier to confirm. It cannot be dismissed: only "Volver y
// corregir" (rejected) or "Emitir ..." (accepted) end it.
// Children: "previewCard", "previewBack", "previewEmit"; the labels of the
// card are "previewRow" with the property "rowText".
class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    PreviewDialog(const Company& company, const Checkout::CheckoutState& state, const QList<CartLine>& lines,
                  double cartTotal, double discount, QWidget* parent);

    // Every text shown on the card, top to bottom.
    QStringList texts() const { return m_texts; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    QStringList m_texts;
    bool m_closing = false;
};
