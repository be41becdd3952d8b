#pragma once

#include "data/records/supplier.h"
#include "data/supplier_repo.h"
#include "ui/customers/contact_list_screen.h"
#include "ui/customers/supplier_form.h"

#include <QCoro/QCoroTask>

class SupplierRowsModel;

// "Proveedores" (administrators only; the shell offers it to them): the
// company's suppliers with their product counts, a search that runs again on
// every keystroke, the supplier form, and delete with a confirmation that
// warns how many products will be left without supplier.
// Controls: "suppliersHeader", "newSupplierButton", "supplierSearch",
// "suppliersBody" (pages "suppliersLoading", "suppliersEmpty",
// "suppliersList"), "emptyAddButton".
class SuppliersScreen : public ContactListOf<Supplier, SupplierForm, SupplierRepo> {
    Q_OBJECT
public:
    SuppliersScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent = nullptr);

    SupplierRowsModel* model() const { return m_model; }

    // The confirmation text of deleting a supplier with that many products.
    static QString deleteMessage(const QString& name, int productCount);

protected:
    QCoro::Task<Fill> fetch(QString query, std::function<bool()> current) override;
    QString subtitle() const override;
    QCoro::Task<ReportTable> exportTable() const override;
    const Supplier& recordAt(int row) const override;
    QString deleteQuestion(const Supplier& supplier) const override;

private:
    SupplierRowsModel* m_model;
};
