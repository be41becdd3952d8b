#pragma once

#include "services/invoicing/facturacion_documentos.h"

#include <QList>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The editable lines of a note (description, quantity, price with tax) or a
// guide (description, quantity, unit). A new line starts as description "",
// quantity "1", price "" and unit "NIU". The last line cannot be removed.
// Children: "lineaDescripcion", "lineaCantidad", "lineaPrecio" or
// "lineaUnidad" and "lineaQuitar" in every line; "agregarLinea".
class LineasEditor : public QWidget {
    Q_OBJECT
public:
    enum class Campo { descripcion, cantidad, precio, unidad };

    LineasEditor(bool conPrecio, QWidget* parent = nullptr);

    int count() const { return int(m_lineas.size()); }
    QList<DatosLinea> lineas() const;
    void agregar();
    void quitar(int fila);
    QLineEdit* campo(int fila, Campo c) const;
    QToolButton* botonQuitar(int fila) const;
    QPushButton* botonAgregar() const { return m_agregar; }

private:
    struct Linea {
        QWidget* fila;
        QLineEdit* descripcion;
        QLineEdit* cantidad;
        QLineEdit* tercero; // price or unit
        QToolButton* quitar;
    };
    void refrescar();

    bool m_conPrecio;
    QList<Linea> m_lineas;
    QVBoxLayout* m_filas;
    QPushButton* m_agregar;
};
