#pragma once

#include "data/records/customer.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <optional>

class AppDatabase;

class QLabel;
class QListView;
class QStackedWidget;
class QStandardItemModel;

// "Elegir cliente": every customer of the company, its name and below its
// document type and number. Clicking one chooses it; "Cancelar" chooses
// none. Children: "clientePickerList", "clientePickerEmpty",
// "clientePickerCancel".
class ClientePicker : public QDialog {
    Q_OBJECT
public:
    enum Roles { NombreRole = Qt::UserRole + 1, DocumentoRole };

    ClientePicker(AppDatabase& db, QString companyId, QWidget* parent);

    const std::optional<Customer>& elegido() const { return m_elegido; }
    bool cargado() const { return m_cargado; }
    QListView* lista() const { return m_lista; }

    // Opens the picker (open(), awaited); the chosen customer, or none.
    static QCoro::Task<std::optional<Customer>> elegir(AppDatabase& db, QWidget* parent, QString companyId);

private:
    QCoro::Task<void> cargar();

    QString m_companyId;
    QList<Customer> m_clientes;
    QStandardItemModel* m_model;
    QListView* m_lista;
    QStackedWidget* m_stack;
    QLabel* m_vacio;
    std::optional<Customer> m_elegido;
    bool m_cargado = false;

private:
    AppDatabase& m_db;
};
