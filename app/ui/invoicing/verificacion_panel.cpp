/*
 * Turns a verification into a flat list of rows and draws them one under the other. The static
 * rows function makes every decision about content and order without creating a widget; the
 * constructor stores its result in m_rows and builds one child widget per entry. The rows are
 * worked out once, so a new verification needs a new panel.
 */
#include "ui/invoicing/verificacion_panel.h"

#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QColor& kOrange800 = Theme::statusPending;
const QColor& kRed700 = Theme::statusFailed;
const QColor& kGreen700 = Theme::statusOk;
const QColor& kDetail = Theme::text;
} // namespace

QList<VerificacionPanel::Row> VerificacionPanel::rows(const Verificacion& v, const std::optional<QString>& tipoDoc,
                                                      bool mostrarAvisos)
{
    QList<Row> list;
    if (v.sinConexion)
        list << Row{QStringLiteral("cloud_off"), kOrange800, QStringLiteral("Sin conexión con el servidor de facturación"),
                    QStringLiteral("La solicitud se guardará y se enviará sola cuando haya internet. Si hay algún "
                                   "problema (por ejemplo, falta el certificado) se le avisará entonces.")};
    for (const ProblemaFact& p : v.problemas)
        list << Row{QStringLiteral("error"), kRed700, p.mensaje, p.solucion};
    // The block reason is asked for just when no problem is listed, since the problems above
    // already tell why nothing can be issued. The reason has no solution text, so its detail stays
    // empty.
    if (tipoDoc && v.problemas.isEmpty()) {
        if (const auto motivo = v.motivoBloqueo(*tipoDoc))
            list << Row{QStringLiteral("error"), kRed700, *motivo, QString()};
    }
    if (mostrarAvisos) {
        for (const ProblemaFact& a : v.avisos)
            list << Row{QStringLiteral("info"), kOrange800, a.mensaje, a.solucion};
    }
    // This tests the rows built so far, not the verification: with mostrarAvisos false, a
    // verification that has nothing but notices also ends up here as all ready.
    if (list.isEmpty())
        list << Row{QStringLiteral("check_circle"), kGreen700,
                    QStringLiteral("Todo listo para emitir comprobantes electrónicos"), QString()};
    return list;
}

VerificacionPanel::VerificacionPanel(const Verificacion& verificacion, std::optional<QString> tipoDoc,
                                     bool mostrarAvisos, QWidget* parent)
    : QWidget(parent), m_rows(rows(verificacion, tipoDoc, mostrarAvisos))
{
    setObjectName(QStringLiteral("verificacionPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const Row& r : m_rows) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("verifRow"));
        row->setProperty("titulo", r.title);
        row->setProperty("detalle", r.detail);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* icon = new QLabel(row);
        icon->setPixmap(Theme::icon(r.icon, r.color, 18).pixmap(18, 18));
        icon->setAlignment(Qt::AlignTop);
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* title = new QLabel(r.title, row);
        title->setWordWrap(true);
        // Plain text keeps Qt from guessing the format, so a message containing something like
        // "<b>" is shown as written and not rendered as markup.
        title->setTextFormat(Qt::PlainText);
        Theme::setTextRole(title, Theme::TextRole::label);
        title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(r.color.name()));
        texts->addWidget(title);
        // Without a detail no label is made, so the title is not followed by an empty line and its
        // spacing.
        if (!r.detail.isEmpty()) {
            auto* detail = new QLabel(r.detail, row);
            detail->setWordWrap(true);
            detail->setTextFormat(Qt::PlainText);
            Theme::setTextRole(detail, Theme::TextRole::caption);
            texts->addWidget(detail);
        }
        h->addLayout(texts, 1);
        layout->addWidget(row);
    }
}
