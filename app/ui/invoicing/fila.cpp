/*
 * Lays out form rows that switch between horizontal and stacked, and builds the small pieces
 * placed in them. Each resize decides which arrangement fits, and acomodar() rebuilds the layout
 * from m_items, which keeps the order and the factors.
 */
#include "ui/invoicing/fila.h"

#include "ui/theme/theme.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QResizeEvent>

Fila::Fila(QList<Item> items, QWidget* parent) : QWidget(parent), m_items(std::move(items))
{
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    for (const Item& i : m_items)
        i.widget->setParent(this);
    acomodar(false);
}

void Fila::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    int campos = 0;
    for (const Item& i : m_items) {
        if (!i.boton)
            ++campos;
    }
    // Buttons don't count: two fields and a button stay side by side even at 300 wide, while three
    // fields stack at 459 but not at 460.
    const bool apilar = event->size().width() < anchoMinimo && campos > 2;
    // Rebuilding only on a change avoids redoing the layout on every resize step.
    if (apilar != m_apilada)
        acomodar(apilar);
}

void Fila::acomodar(bool apilada)
{
    m_apilada = apilada;
    // takeAt() hands over the layout item, not the widget, so deleting it leaves the fields alive
    // for re-adding.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    m_layout->setDirection(apilada ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setSpacing(apilada ? 8 : 12);
    for (const Item& i : m_items) {
        if (apilada)
            m_layout->addWidget(i.widget, 0, i.boton ? Qt::AlignRight : Qt::Alignment());
        else
            m_layout->addWidget(i.widget, i.boton ? 0 : i.flex, i.boton ? Qt::AlignBottom : Qt::Alignment());
    }
}

QWidget* campo(const QString& etiqueta, QWidget* control, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(etiqueta, box);
    // The control must be named before it is passed in; otherwise its label gets no name.
    if (!control->objectName().isEmpty())
        label->setObjectName(control->objectName() + QStringLiteral("Label"));
    label->setStyleSheet(
        QStringLiteral("font-size: 12px; font-weight: 500; color: %1;").arg(Theme::mutedText.name()));
    label->setBuddy(control);
    column->addWidget(label);
    control->setParent(box);
    column->addWidget(control);
    return box;
}

QLabel* tituloSeccion(const QString& texto, QWidget* parent)
{
    auto* label = new QLabel(texto, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; margin-top: 4px;"));
    return label;
}

QWidget* divisor(QWidget* parent)
{
    auto* line = new QFrame(parent);
    Theme::setClass(line, QStringLiteral("divider"));
    return line;
}
