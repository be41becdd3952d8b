/*
 * Builds a column of editable rows and turns their texts back into DatosLinea values on request.
 * The m_lineas list and the m_filas layout hold the same rows in the same order, so an index
 * passed by a caller matches the position on screen. Adding and removing a row both end in
 * refrescar, which keeps the remove buttons in step with the row count. The third field of a row
 * is a price or a unit for the whole life of the editor, as m_conPrecio decides.
 */
#include "ui/invoicing/lineas_editor.h"

#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

LineasEditor::LineasEditor(bool conPrecio, QWidget* parent) : QWidget(parent), m_conPrecio(conPrecio)
{
    setObjectName(QStringLiteral("lineasEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_filas = new QVBoxLayout();
    m_filas->setSpacing(8);
    column->addLayout(m_filas);
    m_agregar = new QPushButton(Theme::icon(QStringLiteral("add"), Theme::seed, 18), QStringLiteral("Agregar línea"),
                                this);
    m_agregar->setObjectName(QStringLiteral("agregarLinea"));
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter in a text
    // field could then add a row.
    m_agregar->setAutoDefault(false);
    Theme::setClass(m_agregar, QStringLiteral("text"));
    column->addWidget(m_agregar, 0, Qt::AlignLeft);
    connect(m_agregar, &QPushButton::clicked, this, &LineasEditor::agregar);
    // The editor starts with one row and quitar refuses to take the last, so count() is at least 1
    // from here on.
    agregar();
}

void LineasEditor::agregar()
{
    const DatosLinea inicial;
    Linea l{};
    l.fila = new QWidget(this);
    auto* row = new QHBoxLayout(l.fila);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    l.descripcion = new QLineEdit(inicial.descripcion, l.fila);
    l.descripcion->setObjectName(QStringLiteral("lineaDescripcion"));
    l.descripcion->setPlaceholderText(QStringLiteral("Descripción"));
    l.cantidad = new QLineEdit(inicial.cantidad, l.fila);
    l.cantidad->setObjectName(QStringLiteral("lineaCantidad"));
    l.cantidad->setPlaceholderText(QStringLiteral("Cant."));
    l.cantidad->setToolTip(QStringLiteral("Cant."));
    l.cantidad->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (m_conPrecio) {
        l.tercero = new QLineEdit(inicial.precio, l.fila);
        l.tercero->setObjectName(QStringLiteral("lineaPrecio"));
        l.tercero->setPlaceholderText(QStringLiteral("Precio (con IGV)"));
        l.tercero->setToolTip(QStringLiteral("Precio (con IGV)"));
        l.tercero->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    } else {
        l.tercero = new QLineEdit(inicial.unidad, l.fila);
        l.tercero->setObjectName(QStringLiteral("lineaUnidad"));
        l.tercero->setPlaceholderText(QStringLiteral("Unidad"));
        l.tercero->setToolTip(QStringLiteral("Unidad"));
    }
    l.quitar = new QToolButton(l.fila);
    l.quitar->setObjectName(QStringLiteral("lineaQuitar"));
    l.quitar->setToolTip(QStringLiteral("Quitar"));
    l.quitar->setIcon(Theme::icon(QStringLiteral("remove_circle_outline"), Theme::error, 20));
    l.quitar->setAutoRaise(true);
    row->addWidget(l.descripcion, 5);
    row->addWidget(l.cantidad, 1);
    row->addWidget(l.tercero, 2);
    row->addWidget(l.quitar);
    // The handler keeps the row widget, not its index, because indexes shift: of rows 0, 1 and 2,
    // removing row 0 turns the last one into row 1. The current index is looked up at the click.
    QWidget* fila = l.fila;
    connect(l.quitar, &QToolButton::clicked, this, [this, fila]() {
        for (int i = 0; i < m_lineas.size(); ++i) {
            if (m_lineas[i].fila == fila) {
                quitar(i);
                return;
            }
        }
    });
    m_filas->addWidget(l.fila);
    m_lineas << l;
    refrescar();
}

void LineasEditor::quitar(int fila)
{
    if (m_lineas.size() <= 1 || fila < 0 || fila >= m_lineas.size())
        return;
    const Linea l = m_lineas.takeAt(fila);
    m_filas->removeWidget(l.fila);
    // The click that leads here can come from a button inside this very row, so deletion waits for
    // the event loop; hiding makes the row vanish at once.
    l.fila->hide();
    l.fila->deleteLater();
    refrescar();
}

void LineasEditor::refrescar()
{
    for (const Linea& l : m_lineas)
        l.quitar->setEnabled(m_lineas.size() > 1);
}

// Texts are passed on as typed, without parsing. The field this editor does not show keeps its
// DatosLinea default.
QList<DatosLinea> LineasEditor::lineas() const
{
    QList<DatosLinea> list;
    for (const Linea& l : m_lineas) {
        DatosLinea d;
        d.descripcion = l.descripcion->text();
        d.cantidad = l.cantidad->text();
        if (m_conPrecio)
            d.precio = l.tercero->text();
        else
            d.unidad = l.tercero->text();
        list << d;
    }
    return list;
}

QLineEdit* LineasEditor::campo(int fila, Campo c) const
{
    // Unlike quitar, which ignores a bad index, this needs one from 0 to count() - 1.
    const Linea& l = m_lineas.at(fila);
    switch (c) {
    case Campo::descripcion:
        return l.descripcion;
    case Campo::cantidad:
        return l.cantidad;
    case Campo::precio:
        // The column the editor lacks gives a null pointer, so callers asking for a price or unit
        // must know the mode.
        return m_conPrecio ? l.tercero : nullptr;
    case Campo::unidad:
        return m_conPrecio ? nullptr : l.tercero;
    }
    return nullptr;
}

QToolButton* LineasEditor::botonQuitar(int fila) const
{
    return m_lineas.at(fila).quitar;
}
