/*
 * Builds the three modal forms for opening a till, moving cash and closing a till. They share a
 * frame with a title, and each enables its confirm button only while its input is valid. They save
 * nothing: the caller waits for the dialog to be accepted and then reads the values through the
 * getters, so the dialog must still exist at that point. The opening and closing forms take their
 * amount from a CashCountEditor, and the closing form also compares it with the expected cash on
 * every change.
 */
#include "ui/cash/cash_dialogs.h"

#include "ui/cash/cash_count_editor.h"
#include "ui/theme/theme.h"
#include "ui/widgets/column_limit.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/responsive.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Installs the dialog's main layout and returns it for the caller to fill, so it has to run before
// any other content is laid out. The 48 added to the width makes up for the left and right margins
// of 24 each: if dialogWidth() gives 420, the dialog is 468 wide and the content keeps its 420.
QVBoxLayout* frame(QDialog* dialog, const QString& name, const QString& title, int width)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setFixedWidth(dialogWidth(dialog->parentWidget(), width) + 48);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, dialog);
    Theme::setClass(heading, QStringLiteral("title"));
    layout->addWidget(heading);
    return layout;
}

QLabel* muted(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    Theme::setClass(label, QStringLiteral("muted"));
    return label;
}

} // namespace

CashOpenDialog::CashOpenDialog(const QString& symbol, QWidget* parent) : QDialog(parent)
{
    QVBoxLayout* layout = frame(this, QStringLiteral("cashOpenDialog"), QStringLiteral("Abrir caja"), 420);
    layout->addWidget(muted(QStringLiteral("Fondo inicial: el efectivo con el que empieza la caja."), this));
    m_editor = new CashCountEditor(QStringLiteral("cashOpen"), symbol, this);
    layout->addWidget(m_editor);
    const DialogButtons buttons = addDialogButtons(this, layout, QStringLiteral("Abrir caja"),
                                                   QStringLiteral("cashOpenCancel"), QStringLiteral("cashOpenConfirm"));
    m_confirm = buttons.confirm;
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    // The editor starts empty, which amount() accepts, so no first check is run here as it is in
    // the other two dialogs. The button follows the editor from the first edit on.
    connect(m_editor, &CashCountEditor::changed, this, [this]() { m_confirm->setEnabled(m_editor->amount().has_value()); });
    m_editor->focusTotal();
}

// The fallback matters only while the text is invalid, and the confirm button is disabled then.
// After the dialog is accepted, this is the amount the user entered.
Cents CashOpenDialog::amount() const
{
    return m_editor->amount().value_or(Cents());
}

std::optional<CashCount> CashOpenDialog::count() const
{
    return m_editor->count();
}

// Only "ingreso" selects the wording for cash coming in; any other kind is shown as a withdrawal.
// The kind is not kept, so the caller has to pass it on itself when it records the movement.
CashMoveDialog::CashMoveDialog(const QString& kind, const QString& symbol, QWidget* parent) : QDialog(parent)
{
    const bool in = kind == QLatin1String("ingreso");
    QVBoxLayout* layout = frame(this, QStringLiteral("cashMoveDialog"),
                                in ? QStringLiteral("Ingreso de efectivo") : QStringLiteral("Retiro de efectivo"), 380);
    auto* form = new QFormLayout;
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("cashMoveAmount"));
    m_amount->setPlaceholderText(QStringLiteral("0.00"));
    m_amount->setMaxLength(16);
    form->addRow(QStringLiteral("Monto (%1)").arg(symbol), m_amount);
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("cashMoveReason"));
    m_reason->setPlaceholderText(in ? QStringLiteral("Ej.: sencillo para vueltos") : QStringLiteral("Ej.: pago a proveedor"));
    limitToColumn(m_reason, "cash_movements", "reason");
    form->addRow(QStringLiteral("Motivo"), m_reason);
    layout->addLayout(form);
    const DialogButtons buttons = addDialogButtons(this, layout, in ? QStringLiteral("Registrar ingreso")
                                                                    : QStringLiteral("Registrar retiro"),
                                                   QStringLiteral("cashMoveCancel"), QStringLiteral("cashMoveConfirm"));
    m_confirm = buttons.confirm;
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_amount, &QLineEdit::textChanged, this, [this]() { _update(); });
    connect(m_reason, &QLineEdit::textChanged, this, [this]() { _update(); });
    // Run once by hand because no signal has fired yet: both fields are empty, so the confirm
    // button starts disabled.
    _update();
    m_amount->setFocus();
}

Cents CashMoveDialog::amount() const
{
    return Cents::parse(m_amount->text().trimmed()).value_or(Cents());
}

QString CashMoveDialog::reason() const
{
    return m_reason->text().trimmed();
}

// Zero and negative amounts are refused, since the direction comes from the kind and not from a
// sign. The reason is checked after trimming, so 5.00 with a reason of only spaces keeps the
// button disabled.
void CashMoveDialog::_update()
{
    const std::optional<Cents> typed = Cents::parse(m_amount->text().trimmed());
    m_confirm->setEnabled(typed && !typed->isNegative() && !typed->isZero() && !reason().isEmpty());
}

// Lists the figures that lead to the expected cash, then the sales summary, then the count. The
// summary is copied into the dialog, so the expected cash stays as it was when the dialog opened,
// and _update() compares each new count with that same figure.
CashCloseDialog::CashCloseDialog(const CashSummary& summary, const QString& symbol, QWidget* parent)
    : QDialog(parent), m_summary(summary), m_symbol(symbol)
{
    QVBoxLayout* layout = frame(this, QStringLiteral("cashCloseDialog"), QStringLiteral("Cerrar caja"), 440);
    auto* figures = new QFormLayout;
    figures->setVerticalSpacing(4);
    auto add = [&](const QString& label, const QString& value, const QString& name = {}) {
        auto* v = new QLabel(value, this);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (!name.isEmpty()) {
            v->setObjectName(name);
            v->setStyleSheet(QStringLiteral("font-weight: 600;"));
        }
        figures->addRow(label, v);
    };
    // Money that left the till is shown with a minus in front, except zero, which would otherwise
    // read as "-S/ 0.00".
    auto leaving = [&symbol](Cents c) { return c.isZero() ? c.format(symbol) : QStringLiteral("-") + c.format(symbol); };
    add(QStringLiteral("Fondo inicial"), summary.openingFloat.format(symbol));
    add(QStringLiteral("Ventas en efectivo"), summary.cashSales.format(symbol));
    add(QStringLiteral("Anulaciones en efectivo"), leaving(summary.voidedCash));
    // Refunds and credit collections get a row only when there are some; the other figures are
    // listed even at zero.
    if (!summary.refundedCash.isZero())
        add(QStringLiteral("Devoluciones en efectivo"), leaving(summary.refundedCash));
    if (!summary.collectedCash.isZero())
        add(QStringLiteral("Cobros de crédito"), summary.collectedCash.format(symbol));
    add(QStringLiteral("Ingresos"), summary.cashIn.format(symbol));
    add(QStringLiteral("Retiros"), leaving(summary.cashOut));
    add(QStringLiteral("Efectivo esperado"), summary.expectedCash().format(symbol), QStringLiteral("cashCloseExpected"));
    layout->addLayout(figures);
    QStringList others;
    // Cash is left out because the rows above already cover it, and so are methods without a
    // single payment. With no other method used, the sentence about them is dropped.
    for (const CashSummary::Line& m : summary.byMethod)
        if (m.key != QLatin1String("Efectivo") && m.count > 0)
            others << QStringLiteral("%1 %2").arg(m.key, m.total.format(symbol));
    // In the plural the count fills %1 first, and the last arg() then fills the lowest marker
    // left, %2, with the total. In the singular the total goes straight into %1. No sales at all
    // take the plural form, "0 ventas por ...".
    QString sold = (summary.salesCount == 1 ? QStringLiteral("1 venta por %1.")
                                            : QStringLiteral("%1 ventas por %2.").arg(summary.salesCount))
                       .arg(summary.salesTotal.format(symbol));
    if (!others.isEmpty())
        sold += QStringLiteral(" Otros medios: ") + others.join(QStringLiteral(", ")) + u'.';
    layout->addWidget(muted(sold, this));
    layout->addWidget(muted(QStringLiteral("Efectivo contado en la caja:"), this));
    m_editor = new CashCountEditor(QStringLiteral("cashClose"), symbol, this);
    layout->addWidget(m_editor);
    m_difference = new QLabel(this);
    m_difference->setObjectName(QStringLiteral("cashCloseDifference"));
    m_difference->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    layout->addWidget(m_difference);
    layout->addWidget(muted(QStringLiteral("Una caja cerrada ya no se puede cambiar."), this));
    const DialogButtons buttons = addDialogButtons(this, layout, QStringLiteral("Cerrar caja"),
                                                   QStringLiteral("cashCloseCancel"), QStringLiteral("cashCloseConfirm"));
    m_confirm = buttons.confirm;
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    // Connected only after the difference label and the confirm button exist, because _update()
    // writes to both.
    connect(m_editor, &CashCountEditor::changed, this, [this]() { _update(); });
    _update();
    m_editor->focusTotal();
}

Cents CashCloseDialog::counted() const
{
    return m_editor->amount().value_or(Cents());
}

std::optional<CashCount> CashCloseDialog::count() const
{
    return m_editor->count();
}

// Returns the label's text as displayed, so the confirmation question and the final message can
// repeat the same wording the user saw here.
QString CashCloseDialog::differenceText() const
{
    return m_difference->text();
}

void CashCloseDialog::_update()
{
    // An invalid amount disables the button and replaces the difference with a message. The early
    // return leaves the colour of the last valid amount in place.
    const std::optional<Cents> amount = m_editor->amount();
    m_confirm->setEnabled(amount.has_value());
    if (!amount) {
        m_difference->setText(QStringLiteral("Monto no válido"));
        return;
    }
    // Counted minus expected: with 100.00 expected and 99.50 counted the result is -0.50, a
    // shortage, shown in the error colour. An exact match uses the success colour and a surplus
    // the warning colour.
    const Cents difference = *amount - m_summary.expectedCash();
    m_difference->setText(cashDifferenceText(*amount, m_summary.expectedCash(), m_symbol));
    m_difference->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;")
                                    .arg(difference.isNegative() ? Theme::error.name()
                                         : difference.isZero()   ? Theme::success.name()
                                                                 : Theme::warning.name()));
}
