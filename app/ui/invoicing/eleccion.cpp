/*
 * Shows a few options as joined buttons of which one is chosen. The code in m_valor is the real
 * state; the checked marks of the buttons are set from it by setValor(). A click goes through the
 * same function and then emits the signal if the code changed. The buttons are kept in the order
 * of the options, so one index serves both lists.
 */
#include "ui/invoicing/eleccion.h"

#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

QString estilo(int posicion, int total)
{
    // Rounded ends only on the outer buttons of the group.
    const int r = Theme::buttonRadius;
    // With three options the first is round on the left, the middle one on neither side and the
    // last on the right. A single option is both first and last, so it is round on both sides.
    const QString left = posicion == 0 ? QString::number(r) : QStringLiteral("0");
    const QString right = posicion == total - 1 ? QString::number(r) : QStringLiteral("0");
    return QStringLiteral("QPushButton { border-radius: 0; border-top-left-radius: %1px; border-bottom-left-radius: "
                          "%1px; border-top-right-radius: %2px; border-bottom-right-radius: %2px; padding: 8px 14px; "
                          "color: %3; }"
                          "QPushButton:checked { background: #E0E7FF; color: %4; font-weight: 600; }")
        .arg(left, right, Theme::text.name(), Theme::seed.name());
}

} // namespace

Eleccion::Eleccion(const QString& name, const QList<DocumentosFact::Opcion>& opciones, const QString& inicial,
                   QWidget* parent)
    : QWidget(parent), m_opciones(opciones)
{
    setObjectName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < opciones.size(); ++i) {
        const QString codigo = opciones[i].codigo;
        auto* b = new QPushButton(opciones[i].texto, this);
        b->setObjectName(name + QLatin1Char('_') + codigo);
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(estilo(i, int(opciones.size())));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(b, &QPushButton::clicked, this, [this, codigo]() {
            // Compared before setValor() overwrites m_valor. A click on the button already chosen
            // unchecks it by itself, so setValor() runs even without a change to check it again.
            const bool cambia = codigo != m_valor;
            setValor(codigo);
            if (cambia)
                emit cambiado(codigo);
        });
        row->addWidget(b);
        m_botones << b;
    }
    // Comes after the loop because setValor() needs a button for each option. No signal is emitted
    // for the starting value.
    setValor(inicial);
}

void Eleccion::setValor(const QString& codigo)
{
    // A code that matches no option is still kept as the value, and all buttons end up unchecked.
    m_valor = codigo;
    for (int i = 0; i < m_opciones.size(); ++i)
        m_botones[i]->setChecked(m_opciones[i].codigo == codigo);
}

QPushButton* Eleccion::boton(const QString& codigo) const
{
    for (int i = 0; i < m_opciones.size(); ++i) {
        if (m_opciones[i].codigo == codigo)
            return m_botones[i];
    }
    // The result is null for an unknown code, so callers must check it.
    return nullptr;
}
