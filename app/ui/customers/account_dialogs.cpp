/*
 * Two modal dialogs for a customer's credit account: one shows the statement, the other takes a
 * payment against the balance. Neither stores anything or opens the other. The statement ends with
 * a result code that tells the caller what was asked for, and the payment dialog keeps its fields
 * for the caller to read through its getters. Both word the balance through balanceText(), where a
 * positive amount is what the customer owes. The check in problem() guards both the confirm button
 * and amount(), so the two cannot disagree.
 */
#include "ui/customers/account_dialogs.h"

#include "core/dates.h"
#include "ui/theme/theme.h"
#include "ui/widgets/column_limit.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/responsive.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QLabel* titleOf(QDialog* dialog, const QString& text)
{
    auto* title = new QLabel(text, dialog);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    Theme::setClass(title, QStringLiteral("title"));
    return title;
}

// Words an entry by its kind around its reference; a payment with the reference Yape reads "Pago
// (Yape)". Payment leaves the switch and takes the final return, which also gives the function a
// result on each path.
QString conceptOf(const StatementEntry& e)
{
    switch (e.kind) {
    case StatementEntry::Kind::Sale:
        return QStringLiteral("Venta ") + e.reference;
    case StatementEntry::Kind::Return:
        return QStringLiteral("Devolución ") + e.reference;
    case StatementEntry::Kind::Payment:
        break;
    }
    return QStringLiteral("Pago (") + e.reference + QLatin1Char(')');
}

} // namespace

QString AccountDialog::balanceText(Cents balance, const QString& symbol)
{
    if (balance > Cents())
        return QStringLiteral("Debe ") + balance.format(symbol);
    // A credit balance is negated before formatting, so -2.00 reads as 2.00 in the customer's
    // favour, without a minus sign.
    if (balance < Cents())
        return QStringLiteral("A favor ") + (-balance).format(symbol);
    return QStringLiteral("Sin deuda");
}

AccountDialog::AccountDialog(const Customer& customer, const QList<StatementEntry>& entries, Cents balance,
                             const QString& symbol, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("accountDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("Estado de cuenta"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    outer->addWidget(titleOf(this, QStringLiteral("Estado de cuenta · ") + customer.name));

    auto* owed = new QLabel(balanceText(balance, symbol), this);
    owed->setObjectName(QStringLiteral("accountBalance"));
    owed->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; font-weight: 700; }"));
    outer->addWidget(owed);
    // Only the presence of a limit is tested: a limit of zero is still shown, and a customer
    // without one gets no line.
    if (customer.creditLimit) {
        auto* limit = new QLabel(QStringLiteral("Límite de crédito: ") +
                                     Cents::orZero(*customer.creditLimit).format(symbol),
                                 this);
        Theme::setClass(limit, QStringLiteral("muted"));
        outer->addWidget(limit);
    }

    // The dialog is made the parent because a view does not take ownership of its model. The five
    // columns must agree with the header labels, the row built below and the loop that aligns the
    // amounts.
    auto* model = new QStandardItemModel(0, 5, this);
    model->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Concepto"), QStringLiteral("Cargo"),
                                      QStringLiteral("Abono"), QStringLiteral("Saldo")});
    // Entries appear in the order given and with the balance they carry; nothing is sorted or
    // summed here.
    for (const StatementEntry& e : entries) {
        // A zero charge or credit leaves its cell blank, so a sale with a charge of 20.00 and no
        // credit fills only the charge. The running balance is printed even at zero.
        QList<QStandardItem*> row{new QStandardItem(Dates::shortDate(e.date)), new QStandardItem(conceptOf(e)),
                                  new QStandardItem(e.charge.isZero() ? QString() : e.charge.format(symbol)),
                                  new QStandardItem(e.credit.isZero() ? QString() : e.credit.format(symbol)),
                                  new QStandardItem(e.balance.format(symbol))};
        // Columns 2 to 4 hold the amounts and are aligned right; the date and the concept keep the
        // default.
        for (int c = 2; c < 5; ++c)
            row.at(c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The model takes ownership of the items.
        model->appendRow(row);
    }
    auto* table = new QTableView(this);
    table->setObjectName(QStringLiteral("statementTable"));
    table->setModel(model);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setMinimumHeight(180);
    outer->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    Theme::setClass(close, QStringLiteral("text"));
    auto* print = new QPushButton(Theme::icon(QStringLiteral("print"), Theme::seed, 18), QStringLiteral("Imprimir"), this);
    print->setObjectName(QStringLiteral("printStatementButton"));
    auto* pay = new QPushButton(Theme::icon(QStringLiteral("payments"), QColor(Qt::white), 18),
                                QStringLiteral("Registrar pago"), this);
    pay->setObjectName(QStringLiteral("payButton"));
    Theme::setClass(pay, QStringLiteral("primary"));
    // With nothing owed no amount could pass PaymentDialog::problem(), so the button is disabled
    // at zero and for a balance in the customer's favour.
    pay->setEnabled(balance > Cents());
    // Without auto-default, Enter does not trigger any of the three.
    for (QPushButton* b : {close, print, pay})
        b->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(print);
    buttons->addWidget(pay);
    outer->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The codes 2 and 3 stay clear of QDialog's own Rejected (0) and Accepted (1), so the caller
    // can tell printing and paying from a plain close.
    connect(print, &QPushButton::clicked, this, [this]() { done(printCode); });
    connect(pay, &QPushButton::clicked, this, [this]() { done(payCode); });
    // Never narrower than 320, even if dialogWidth() returns less.
    setMinimumWidth(std::max(320, dialogWidth(parent, 640)));
}

PaymentDialog::PaymentDialog(const Customer& customer, Cents balance, const QString& symbol, QWidget* parent)
    : QDialog(parent), m_balance(balance), m_symbol(symbol)
{
    setObjectName(QStringLiteral("paymentDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("Registrar pago"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(10);
    outer->addWidget(titleOf(this, QStringLiteral("Registrar pago · ") + customer.name));
    auto* owed = new QLabel(AccountDialog::balanceText(balance, symbol), this);
    Theme::setClass(owed, QStringLiteral("muted"));
    outer->addWidget(owed);

    // Stacks a caption over its editor; the order of the calls is the order on screen. It captures
    // local variables by reference, so it must not be kept beyond the constructor.
    auto field = [&](const QString& caption, QWidget* w) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(w);
        outer->addWidget(l);
        outer->addWidget(w);
    };
    // Starts with the full balance, since the field is selected at the end and typing replaces it.
    // It is empty when nothing is owed.
    m_amount = new QLineEdit(balance > Cents() ? balance.inputText() : QString(), this);
    m_amount->setObjectName(QStringLiteral("paymentAmount"));
    field(QStringLiteral("Monto (%1)").arg(symbol), m_amount);
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("paymentMethod"));
    // This list is separate from Checkout::paymentMethods(), which the checkout's split uses; a
    // method added there does not appear here.
    for (const char* method : {"Efectivo", "Yape", "Plin", "Tarjeta", "Transferencia"})
        m_method->addItem(QString::fromUtf8(method));
    field(QStringLiteral("Método"), m_method);
    m_day = new QDateEdit(QDate::currentDate(), this);
    m_day->setObjectName(QStringLiteral("paymentDate"));
    m_day->setCalendarPopup(true);
    // The limit is set once, when the dialog is built; left open past midnight, it still ends at
    // the day before.
    m_day->setMaximumDate(QDate::currentDate());
    m_day->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    field(QStringLiteral("Fecha"), m_day);
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("paymentNote"));
    limitToColumn(m_note, "customer_payments", "note");
    field(QStringLiteral("Nota (opcional)"), m_note);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("paymentProblem"));
    m_problem->setStyleSheet(QStringLiteral("QLabel { color: #B91C1C; }"));
    m_problem->setWordWrap(true);
    m_problem->hide();
    outer->addWidget(m_problem);

    const DialogButtons buttons = addDialogButtons(this, outer, QStringLiteral("Registrar"),
                                                   QStringLiteral("cancelButton"), QStringLiteral("confirmButton"));
    // A refused amount leaves the dialog open with the reason shown. The message is not cleared
    // while typing; it stays until another click replaces it or the dialog is accepted.
    connect(buttons.confirm, &QPushButton::clicked, this, [this]() {
        if (const std::optional<QString> why = problem()) {
            m_problem->setText(*why);
            m_problem->show();
            return;
        }
        accept();
    });
    setFixedWidth(std::max(300, dialogWidth(parent, 420)));
    m_amount->setFocus();
    m_amount->selectAll();
}

std::optional<QString> PaymentDialog::problem() const
{
    const std::optional<Cents> typed = Cents::parse(m_amount->text());
    if (!typed || *typed <= Cents())
        return QStringLiteral("Escriba un monto mayor que cero.");
    // The message shows a negative balance as zero, since no payment is possible then.
    if (*typed > m_balance)
        return QStringLiteral("El pago no puede superar el saldo de %1.").arg(std::max(Cents(), m_balance).format(m_symbol));
    return std::nullopt;
}

std::optional<Cents> PaymentDialog::amount() const
{
    // The check is repeated on each call, so a caller never receives an amount that the confirm
    // button would refuse.
    if (problem())
        return std::nullopt;
    return Cents::parse(m_amount->text());
}

QString PaymentDialog::method() const
{
    return m_method->currentText();
}

QDate PaymentDialog::day() const
{
    return m_day->date();
}

QString PaymentDialog::note() const
{
    // A note of blanks only comes back empty.
    return m_note->text().trimmed();
}
