/*
 * Shows the result of an invoicing check in a modal window and lets a coroutine wait until the
 * user closes it. mostrarVerificacion builds the dialog over the caller's window, awaits it and
 * then disposes of it. The constructor leaves the rows to a VerificacionPanel placed in a scroll
 * area, while titulo settles the one heading used for both the window title and the label.
 */
#include "ui/invoicing/verificacion_dialog.h"

#include "ui/invoicing/verificacion_panel.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/responsive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QString VerificacionDialog::titulo(const Verificacion& v, const std::optional<QString>& tipoDoc)
{
    // The conditional binds looser than ||, so a given document type is judged by puedeEmitir
    // alone; listo and sinConexion count just when no type was passed.
    const bool listo = tipoDoc ? v.puedeEmitir(*tipoDoc) : v.listo || v.sinConexion;
    return listo ? QStringLiteral("Facturación electrónica") : QStringLiteral("No se puede emitir todavía");
}

VerificacionDialog::VerificacionDialog(const Verificacion& verificacion, QWidget* parent,
                                       std::optional<QString> tipoDoc)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("verificacionDialog"));
    setWindowTitle(titulo(verificacion, tipoDoc));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 16);
    column->setSpacing(12);
    auto* title = new QLabel(titulo(verificacion, tipoDoc), this);
    title->setObjectName(QStringLiteral("verificacionTitulo"));
    Theme::setClass(title, QStringLiteral("title"));
    column->addWidget(title);

    const int width = dialogWidth(parent, 460);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("verificacionContenido"));
    holder->setStyleSheet(QStringLiteral("#verificacionContenido { background: white; }"));
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    auto* panel = new VerificacionPanel(verificacion, tipoDoc, true, holder);
    holderColumn->addWidget(panel);
    holderColumn->addStretch(1);
    holder->setFixedWidth(width - 12);
    scroll->setWidget(holder);
    scroll->setFixedWidth(width);
    scroll->viewport()->setStyleSheet(QStringLiteral("background: white;"));
    // heightForWidth is -1 when the layout has no height that depends on its width; the size hint
    // then stands in.
    const int wanted = holder->heightForWidth(width - 12) > 0 ? holder->heightForWidth(width - 12)
                                                               : holder->sizeHint().height();
    const int windowHeight = parent && parent->window() ? parent->window()->height() : 700;
    // The content's height plus 4, capped so the dialog fits its window: in a window 700 high,
    // content of 300 gives 304 and content of 900 gives 500, with the rest scrolled. The cap
    // itself never drops below 120.
    scroll->setMinimumHeight(std::min(wanted + 4, std::max(120, windowHeight - 200)));
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("Entendido"), this);
    ok->setObjectName(QStringLiteral("verificacionEntendido"));
    Theme::setClass(ok, QStringLiteral("primary"));
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<void> mostrarVerificacion(QWidget* context, Verificacion verificacion, std::optional<QString> tipoDoc)
{
    QWidget* owner = context ? context->window() : nullptr;
    // The owner may destroy the dialog during the await; QPointer then turns null and the deletion
    // below is skipped.
    QPointer<VerificacionDialog> dialog = new VerificacionDialog(verificacion, owner, tipoDoc);
    co_await openDialog(dialog.data());
    if (dialog)
        dialog->deleteLater();
}
