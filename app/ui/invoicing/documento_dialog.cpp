/*
 * Provides the common frame for document forms: heading, scrolling column of fields, cancel and
 * confirm buttons. Derived dialogs put their fields into the column through the protected helpers,
 * which is why the height is measured at the first show and not in the constructor. The date and
 * customer helpers open further dialogs as coroutines, and touch the form again only if it still
 * exists and something was chosen.
 */
#include "ui/invoicing/documento_dialog.h"

#include "core/dates.h"
#include "core/fire_and_forget.h"
#include "ui/invoicing/cliente_picker.h"
#include "ui/invoicing/fecha_picker.h"
#include "ui/theme/theme.h"
#include "ui/widgets/responsive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <algorithm>
#include <QVBoxLayout>

DocumentoDialog::DocumentoDialog(AppDatabase& db, const QString& name, const QString& titulo, int anchoContenido,
                                 const QString& confirmar, Company company, QWidget* parent)
    : QDialog(parent), m_company(std::move(company)), m_db(db)
{
    setObjectName(name);
    setWindowTitle(titulo);
    setModal(true);
    const int width = dialogWidth(parent, anchoContenido);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 12, 14);
    outer->setSpacing(10);
    auto* heading = new QLabel(titulo, this);
    heading->setObjectName(QStringLiteral("formTitulo"));
    Theme::setClass(heading, QStringLiteral("title"));
    outer->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contenido = new QWidget(scroll);
    m_contenido->setFixedWidth(width);
    m_columna = new QVBoxLayout(m_contenido);
    m_columna->setContentsMargins(0, 0, 8, 0);
    m_columna->setSpacing(10);
    scroll->setWidget(m_contenido);
    // The column has a fixed width and there is no horizontal scroll bar, so the area must be
    // wider than the column or its right edge would be cut. A column of 420 asks for at least 436.
    scroll->setMinimumWidth(width + 16);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 8, 0);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("formCancelar"));
    // Neither button is auto-default, so Enter typed in a field does not close the form.
    cancel->setAutoDefault(false);
    Theme::setClass(cancel, QStringLiteral("text"));
    m_confirmar = new QPushButton(confirmar, this);
    m_confirmar->setObjectName(QStringLiteral("formConfirmar"));
    m_confirmar->setAutoDefault(false);
    Theme::setClass(m_confirmar, QStringLiteral("primary"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirmar);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirmar, &QPushButton::clicked, this, &QDialog::accept);

    // Long forms scroll inside the window.
    const int windowHeight = parent && parent->window() ? parent->window()->height() : 720;
    // A window 720 high allows 696; one below 344 still allows 320.
    setMaximumHeight(std::max(320, windowHeight - 24));
}

void DocumentoDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Sized and centred only once, so showing the form again keeps the size and place the user
    // gave it.
    if (m_dimensionado)
        return;
    m_dimensionado = true;
    // As tall as the fields need, within the window.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const int windowHeight = owner ? owner->height() : 720;
    const int wanted = m_contenido->sizeHint().height() + 130;
    // With a window 720 high, fields needing 500 give 630, and fields needing 700 are held at 696
    // and scroll. The inner max keeps the upper bound from falling below 320, which std::clamp
    // requires.
    resize(width(), std::clamp(wanted, 320, std::max(320, windowHeight - 24)));
    if (owner)
        move(owner->mapToGlobal(QPoint((owner->width() - width()) / 2, (owner->height() - height()) / 2)));
}

QLineEdit* DocumentoDialog::linea(const QString& name, const QString& hint)
{
    auto* e = new QLineEdit(m_contenido);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    return e;
}

QPushButton* DocumentoDialog::botonFecha(const QString& name, QDate* fecha, const QString& prefix)
{
    auto* b = new QPushButton(Theme::icon(QStringLiteral("event"), Theme::seed, 18),
                              prefix + Dates::shortDate(fecha->startOfDay()), m_contenido);
    b->setObjectName(name);
    b->setAutoDefault(false);
    // The button keeps the pointer, so the date must outlive it and must not be null. Each click
    // starts from the date's current value.
    connect(b, &QPushButton::clicked, this, [this, b, fecha, prefix]() { fireAndForget(_fecha(b, fecha, prefix)); });
    return b;
}

QCoro::Task<void> DocumentoDialog::_fecha(QPushButton* boton, QDate* fecha, QString prefix)
{
    QPointer<DocumentoDialog> self(this);
    const QDate inicial = *fecha;
    const std::optional<QDate> elegida = co_await FechaPicker::elegir(this, inicial);
    if (!self || !elegida)
        co_return;
    *fecha = *elegida;
    // The button is the form's child, so it is used only after the guard. Cancelling the picker
    // leaves both date and text as they were.
    boton->setText(prefix + Dates::shortDate(elegida->startOfDay()));
}

void DocumentoDialog::elegirCliente(std::function<void(const Customer&)> copiar)
{
    // The function is moved into the coroutine, which outlives this call while the picker is open.
    fireAndForget(_elegirCliente(std::move(copiar)));
}

QCoro::Task<void> DocumentoDialog::_elegirCliente(std::function<void(const Customer&)> copiar)
{
    QPointer<DocumentoDialog> self(this);
    QString companyId = m_company.id;
    const std::optional<Customer> elegido = co_await ClientePicker::elegir(m_db, this, companyId);
    if (!self || !elegido)
        co_return;
    // Runs only while the form is alive, so the function may write to the form's fields.
    copiar(*elegido);
}
