#pragma once

#include "data/records/company.h"
#include "data/records/customer.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>
#include <functional>
#include <optional>

class AppDatabase;

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The frame of the forms of the documents that are not sales: a title, the
// fields in a scrolling column of the given width, and the buttons
// "Cancelar" ("formCancelar") and the confirm button ("formConfirmar"). It
// is closed only by its buttons (or Escape, which cancels); confirming
// accepts it, and the screen then builds the body from the fields.
class DocumentoDialog : public QDialog {
    Q_OBJECT
public:
    DocumentoDialog(AppDatabase& db, const QString& name, const QString& titulo, int anchoContenido,
                    const QString& confirmar, Company company, QWidget* parent);

    QPushButton* botonConfirmar() const { return m_confirmar; }

protected:
    void showEvent(QShowEvent* event) override;
    QWidget* contenido() const { return m_contenido; }
    QVBoxLayout* columna() const { return m_columna; }
    QLineEdit* linea(const QString& name, const QString& hint = {});
    // A date button that shows prefix + the date and opens the date picker.
    QPushButton* botonFecha(const QString& name, QDate* fecha, const QString& prefix);
    // Opens the customer picker and hands the chosen one to the function.
    void elegirCliente(std::function<void(const Customer&)> copiar);

    const Company m_company;

private:
    QCoro::Task<void> _fecha(QPushButton* boton, QDate* fecha, QString prefix);
    QCoro::Task<void> _elegirCliente(std::function<void(const Customer&)> copiar);

    QWidget* m_contenido;
    QVBoxLayout* m_columna;
    QPushButton* m_confirmar;
    bool m_dimensionado = false;

private:
    AppDatabase& m_db;
};
