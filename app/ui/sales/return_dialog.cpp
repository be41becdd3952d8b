/*
 * Lets the user choose how much of each sold line comes back and shows the refund that follows.
 * The constructor builds one spin box per line, and m_lines and m_quantities stay in step by
 * index, which chosen() and refund() rely on. A change in any box runs _update(), which recomputes
 * the refund and decides whether the sale can be confirmed. The dialog records nothing itself: the
 * accessors read the live controls, so they must be called while it still exists.
 */
#include "ui/sales/return_dialog.h"

#include "core/column_rules.h"
#include "core/quantities.h"
#include "core/return_amounts.h"
#include "ui/theme/theme.h"
#include "ui/widgets/column_limit.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/responsive.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

ReturnDialog::ReturnDialog(const Sale& sale, const QList<ReturnableLine>& lines, bool accountAllowed, bool onAccount,
                           const QString& currencySymbol, QWidget* parent)
    : QDialog(parent), m_sale(sale), m_lines(lines), m_symbol(currencySymbol)
{
    setObjectName(QStringLiteral("returnDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("Devolver productos"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Devolver productos · ") + sale.receiptNumber(), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    Theme::setClass(title, QStringLiteral("title"));
    outer->addWidget(title);

    auto* table = new QWidget(this);
    table->setObjectName(QStringLiteral("returnLines"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    const QStringList heads{QStringLiteral("Producto"), QStringLiteral("Vendido"), QStringLiteral("Queda"),
                            QStringLiteral("Devolver")};
    for (int c = 0; c < heads.size(); ++c) {
        auto* h = new QLabel(heads.at(c), table);
        Theme::setClass(h, QStringLiteral("muted"));
        grid->addWidget(h, 0, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    int row = 1;
    for (const ReturnableLine& line : m_lines) {
        auto* name = new QLabel(line.item.productName, table);
        name->setWordWrap(true);
        grid->addWidget(name, row, 0);
        grid->addWidget(new QLabel(Quantities::format(line.item.quantity), table), row, 1, Qt::AlignRight);
        grid->addWidget(new QLabel(Quantities::format(line.left), table), row, 2, Qt::AlignRight);
        auto* quantity = new QDoubleSpinBox(table);
        quantity->setObjectName(QStringLiteral("returnQty"));
        // Whole units unless the line was sold by weight.
        const bool whole = std::fabs(line.item.quantity - std::round(line.item.quantity)) < 1e-9;
        quantity->setDecimals(whole ? 0 : 3);
        // The decimals are set first because the spin box rounds its limits to them: at Qt's
        // default of two, 1.126 left would become 1.13, more than can be returned.
        quantity->setRange(0, line.left);
        quantity->setEnabled(line.left > 0);
        quantity->setMinimumWidth(96);
        grid->addWidget(quantity, row, 3);
        // Lines with nothing left get a box too, only disabled, since skipping one would shift the
        // indexes that pair boxes with m_lines.
        m_quantities << quantity;
        // _update() needs the refund label and the confirm button, which are created further down.
        // It cannot run too early, because the boxes stay at 0 while the dialog is being built.
        connect(quantity, &QDoubleSpinBox::valueChanged, this, [this]() { _update(); });
        ++row;
    }
    grid->setColumnStretch(0, 1);
    outer->addWidget(table);

    m_refund = new QLabel(this);
    m_refund->setObjectName(QStringLiteral("refundLabel"));
    m_refund->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 700; }"));
    outer->addWidget(m_refund);

    auto* reasonCaption = new QLabel(QStringLiteral("Motivo"), this);
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("returnReason"));
    m_reason->setPlaceholderText(QStringLiteral("Ej. producto fallado"));
    limitToColumn(m_reason, "sale_returns", "reason");
    reasonCaption->setBuddy(m_reason);
    outer->addWidget(reasonCaption);
    outer->addWidget(m_reason);

    auto* methodCaption = new QLabel(QStringLiteral("Reembolso"), this);
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("refundMethod"));
    for (const char* method : {"Efectivo", "Yape", "Plin", "Tarjeta", "Transferencia"})
        m_method->addItem(QString::fromUtf8(method));
    if (accountAllowed) {
        m_method->addItem(ReturnRepo::accountRefund);
        // The box is not editable, so this selects an existing entry and has to follow addItem.
        // Otherwise the first entry, cash, stays selected.
        if (onAccount)
            m_method->setCurrentText(ReturnRepo::accountRefund);
    }
    methodCaption->setBuddy(m_method);
    outer->addWidget(methodCaption);
    outer->addWidget(m_method);

    const DialogButtons buttons = addDialogButtons(this, outer, QStringLiteral("Devolver"),
                                                   QStringLiteral("cancelButton"), QStringLiteral("confirmButton"));
    m_confirm = buttons.confirm;
    connect(m_confirm, &QPushButton::clicked, this, [this]() {
        if (!chosen().isEmpty())
            accept();
    });
    // Gives the label its first text and leaves the confirm button disabled, as every box is still
    // at 0.
    _update();
    setFixedWidth(std::max(320, dialogWidth(parent, 520)));
}

// Lines left at zero are skipped, so the result can be shorter than m_lines and is tied to the
// sale by item id, not by position. Quantities are compared in thousandths, the finest step a box
// offers.
QList<ReturnLine> ReturnDialog::chosen() const
{
    QList<ReturnLine> out;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const double q = m_quantities.at(i)->value();
        if (ReturnAmounts::thousandths(q) > 0)
            out << ReturnLine{m_lines.at(i).item.id, q};
    }
    return out;
}

// May be empty: a blank reason does not hold back the confirm button.
QString ReturnDialog::reason() const
{
    return m_reason->text().trimmed();
}

QString ReturnDialog::refundMethod() const
{
    return m_method->currentText();
}

// Adds up the full total of every line (gross) and the worth of the chosen quantities (worth),
// then lets ReturnAmounts turn them into a refund against the sale's total and what was returned
// before. completes tells it whether this return takes all that is left. With 2 and 1 left,
// choosing 2 and 1 keeps it true, and choosing 2 and 0 clears it. A line with nothing left does
// not clear it.
Cents ReturnDialog::refund() const
{
    Cents gross;
    Cents worth;
    bool completes = true;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const ReturnableLine& line = m_lines.at(i);
        gross += Cents::orZero(line.item.total);
        const double q = m_quantities.at(i)->value();
        worth +=
            ReturnAmounts::lineWorth(Cents::orZero(line.item.unitPrice), Cents::orZero(line.item.discount),
                                     ReturnAmounts::thousandths(line.item.quantity), ReturnAmounts::thousandths(q));
        if (ReturnAmounts::thousandths(line.left) > ReturnAmounts::thousandths(q))
            completes = false;
    }
    // When no line has anything left, completes stays true although nothing is chosen, so the
    // empty case is settled before that flag is used.
    if (worth.isZero())
        return Cents();
    return ReturnAmounts::refund(worth, gross, Cents::orZero(m_sale.total), Cents::orZero(m_sale.returnedTotal),
                                 completes);
}

void ReturnDialog::_update()
{
    m_refund->setText(QStringLiteral("Reembolso: ") + refund().format(m_symbol));
    m_confirm->setEnabled(!chosen().isEmpty());
}
