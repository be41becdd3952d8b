/*
 * Builds three modal dialogs around sales: the read-only detail of one sale, the reason for
 * voiding an electronic receipt, and a date range. They share the title and button helpers below
 * and act on nothing themselves. The outcome is the dialog's result code, and the text or dates
 * are read from the accessors afterwards. Amounts are compared and subtracted as whole cents, so
 * the detail does not pick up the rounding errors of doubles.
 */
#include "ui/sales/sale_dialogs.h"

#include "core/dates.h"
#include "core/quantities.h"
#include "core/tax_type.h"
#include "services/receipt/receipt_document.h"
#include "ui/sales/amounts.h"
#include "ui/theme/theme.h"
#include "ui/widgets/responsive.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Copies the window title as it is at the call, so setWindowTitle() has to come first or the
// heading is empty.
QLabel* dialogTitle(QDialog* dialog)
{
    auto* title = new QLabel(dialog->windowTitle(), dialog);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    Theme::setClass(title, QStringLiteral("title"));
    return title;
}

// With no icon name the button carries text only. An icon is drawn white on a primary button and
// in the theme's seed colour on the other classes.
QPushButton* button(QWidget* parent, const QString& name, const QString& text, const QString& cls,
                    const QString& icon = {})
{
    auto* b = icon.isEmpty() ? new QPushButton(text, parent)
                             : new QPushButton(Theme::icon(icon, cls == QLatin1String("primary") ? QColor(Qt::white)
                                                                                                  : Theme::seed,
                                                           18),
                                               text, parent);
    b->setObjectName(name);
    // Push buttons inside a QDialog are auto-default, which would let Enter in a field press one
    // of them. With this off, Enter does only what a dialog connects it to.
    b->setAutoDefault(false);
    Theme::setClass(b, cls);
    return b;
}

} // namespace

// Everything shown is copied into labels and the table model here, so the sale need not outlive
// the constructor.
SaleDetailDialog::SaleDetailDialog(const Sale& sale, const QString& symbol, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("saleDetailDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("Detalle ") + sale.receiptNumber());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    outer->addWidget(dialogTitle(this));

    QString customer = QStringLiteral("Cliente: ") + sale.customerName;
    if (!sale.customerDoc.isEmpty())
        customer += QStringLiteral(" (") + sale.customerDoc + QLatin1Char(')');
    // Each payment of a sale paid in parts, or on the customer's account.
    QString payment = sale.paymentMethod;
    // A single payment by the sale's own method shows just the method's name, and so does a sale
    // with no payment entries. Two payments, or one whose method differs from the sale's, are
    // listed with their amounts and joined by " + ".
    if (sale.payments.size() > 1
        || (sale.payments.size() == 1 && sale.payments.first().method != sale.paymentMethod)) {
        QStringList parts;
        for (const PaymentSplit::Applied& p : sale.payments)
            parts << p.method + QLatin1Char(' ') + p.amount.format(symbol);
        payment = parts.join(QStringLiteral(" + "));
    }
    auto* info = new QLabel(Dates::full(sale.date) + QLatin1Char('\n') + customer + QLatin1Char('\n') +
                                QStringLiteral("Vendedor: ") + sale.userName + QStringLiteral(" · Pago: ") + payment,
                            this);
    info->setObjectName(QStringLiteral("detailInfo"));
    info->setWordWrap(true);
    Theme::setClass(info, QStringLiteral("muted"));
    outer->addWidget(info);

    // The dialog is the model's parent because a view does not take ownership of the model it is
    // given.
    auto* model = new QStandardItemModel(0, 2, this);
    for (const SaleItem& item : sale.items) {
        // The discount goes into the same cell after a line break, so each item stays one table
        // row. It is tested in cents, so a discount that comes to zero cents adds no line.
        QString line = Quantities::format(item.quantity) + QStringLiteral(" x ") + item.productName;
        // The amount is what the line cost after its own discount.
        if (Amounts::toCents(item.discount) > 0)
            line += QStringLiteral("\nDescuento del ítem: - ") + Amounts::format(item.discount, symbol);
        auto* what = new QStandardItem(line);
        auto* amount = new QStandardItem(Amounts::format(item.total, symbol));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model->appendRow({what, amount});
    }
    auto* items = new QTableView(this);
    items->setObjectName(QStringLiteral("detailItems"));
    items->setModel(model);
    items->horizontalHeader()->hide();
    items->verticalHeader()->hide();
    items->setShowGrid(false);
    items->setSelectionMode(QAbstractItemView::NoSelection);
    items->setEditTriggers(QAbstractItemView::NoEditTriggers);
    items->setFocusPolicy(Qt::NoFocus);
    items->setWordWrap(true);
    items->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    items->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Rows must follow their contents, or wrapped product names and the discount's second line
    // would be cut off.
    items->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    items->setStyleSheet(QStringLiteral("QTableView { border: none; background: transparent; }"));
    // Estimates the table's height so that a short sale leaves no empty space: 30 per item, 4
    // extra, and 18 for each discounted item. Three items with one discount give 90 + 4 + 18 =
    // 112. An empty sale still gets one row's height, 34.
    int rowsHeight = std::max(1, int(sale.items.size())) * 30 + 4;
    for (const SaleItem& item : sale.items)
        if (Amounts::toCents(item.discount) > 0)
            rowsHeight += 18; // the discount's own line

    // Nine plain items would need 274 and are held to 260. Beyond that, or when long names wrap
    // past the estimate, the table scrolls.
    items->setFixedHeight(std::min(260, rowsHeight));
    outer->addWidget(items);

    auto* divider = new QFrame(this);
    Theme::setClass(divider, QStringLiteral("divider"));
    outer->addWidget(divider);

    auto* amounts = new QWidget(this);
    amounts->setObjectName(QStringLiteral("detailAmounts"));
    auto* grid = new QGridLayout(amounts);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // Captures row by reference and advances it, so the order of the calls is the order on screen.
    // Strong rows use the heading style, kept for the total and the net amount.
    auto addRow = [&](const QString& label, const QString& value, bool strong) {
        auto* l = new QLabel(label, amounts);
        auto* v = new QLabel(value, amounts);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (strong) {
            Theme::setTextRole(l, Theme::TextRole::heading);
            Theme::setTextRole(v, Theme::TextRole::heading);
        }
        grid->addWidget(l, row, 0);
        grid->addWidget(v, row, 1);
        ++row;
    };
    // The figures and order of the receipt, so they read as a sum: the
    // lines' worth and every discount, then each base, the tax.
    if (const Cents discount = ReceiptDocument::discountOf(sale); discount > Cents()) {
        // The worth before discounts appears only together with a discount. Without one the
        // figures start at the bases.
        addRow(QStringLiteral("Subtotal"), ReceiptDocument::grossOf(sale).format(symbol), false);
        addRow(QStringLiteral("Descuento"), QStringLiteral("- ") + discount.format(symbol), false);
    }
    const SaleAmounts bases = sale.bases();
    // The Gravado base is shown even when it is zero, while the other two appear only above zero.
    // A sale made up wholly of exonerated items therefore shows both a zero Gravado row and its
    // Exonerado row.
    addRow(TaxTypes::baseLabel(TaxType::Gravado), bases.gravada.format(symbol), false);
    for (const TaxType type : {TaxType::Exonerado, TaxType::Inafecto})
        if (bases.base(type) > Cents())
            addRow(TaxTypes::baseLabel(type), bases.base(type).format(symbol), false);
    addRow(QStringLiteral("IGV"), Amounts::format(sale.tax, symbol), false);
    addRow(QStringLiteral("TOTAL"), Amounts::format(sale.total, symbol), true);
    if (Amounts::toCents(sale.returnedTotal) > 0) {
        // These rows appear only once something has been returned. The TOTAL above them stays the
        // amount originally sold.
        addRow(QStringLiteral("Devuelto"), QStringLiteral("- ") + Amounts::format(sale.returnedTotal, symbol), false);
        // Subtracting whole cents keeps the result exact: 100.10 less 30.05 is 10010 - 3005 =
        // 7005, shown as 70.05. The difference is a qint64 and so selects the format() overload
        // that takes cents. A double here would be read as an amount in currency units, a hundred
        // times too large.
        addRow(QStringLiteral("NETO"),
               Amounts::format(Amounts::toCents(sale.total) - Amounts::toCents(sale.returnedTotal), symbol), true);
    }
    outer->addWidget(amounts);

    auto* buttons = new QHBoxLayout;
    auto* close = button(this, QStringLiteral("closeButton"), QStringLiteral("Cerrar"), QStringLiteral("text"));
    auto* reprint = button(this, QStringLiteral("reprintButton"), QStringLiteral("Reimprimir"),
                           QStringLiteral("primary"), QStringLiteral("print"));
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(reprint);
    outer->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Printing is left to whoever ran the dialog, which tells a reprint from a plain close by this
    // result code.
    connect(reprint, &QPushButton::clicked, this, [this]() { done(reprintCode); });

    setFixedWidth(std::max(280, dialogWidth(parent, 480)));
}

// Only asks for confirmation and a reason; accepting the dialog does not itself issue the credit
// note or move stock.
VoidReasonDialog::VoidReasonDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("voidReasonDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("Anular comprobante electrónico"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    outer->addWidget(dialogTitle(this));
    auto* text = new QLabel(QStringLiteral("Se emitirá una nota de crédito ante SUNAT y el stock volverá al inventario. "
                                           "Esta acción no se puede deshacer."),
                            this);
    text->setWordWrap(true);
    outer->addWidget(text);
    auto* caption = new QLabel(QStringLiteral("Motivo (ej. devolución del cliente)"), this);
    caption->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; font-weight: 600; }"));
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("reasonEdit"));
    // The field itself enforces the limit, so longer typed or pasted text is cut and typed()
    // cannot return more than 250 characters.
    m_reason->setMaxLength(250);
    caption->setBuddy(m_reason);
    outer->addWidget(caption);
    outer->addWidget(m_reason);

    auto* buttons = new QHBoxLayout;
    auto* cancel = button(this, QStringLiteral("cancelButton"), QStringLiteral("Cancelar"), QStringLiteral("text"));
    auto* confirm = button(this, QStringLiteral("confirmButton"), QStringLiteral("Emitir nota de crédito"),
                           QStringLiteral("danger"));
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in the field confirms just as the button does. It needs its own connection because
    // button() turns auto-default off.
    connect(m_reason, &QLineEdit::returnPressed, this, &QDialog::accept);

    setFixedWidth(std::max(280, dialogWidth(parent, 400)));
    m_reason->setFocus();
}

// The text comes back as typed, not trimmed, and may be empty, since neither way of confirming
// checks it.
QString VoidReasonDialog::typed() const
{
    return m_reason->text();
}

// The two fields are independent, and neither limits the other while the user edits. A reversed
// range can therefore be accepted, and start() and end() put it in order when read.
DateRangeDialog::DateRangeDialog(QDate start, QDate end, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dateRangeDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("Rango de fechas"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    outer->addWidget(dialogTitle(this));

    auto makeEdit = [this](const QString& name, QDate day) {
        auto* edit = new QDateEdit(this);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        // A day outside these bounds is moved to the nearest one when it is set below.
        edit->setDateRange(firstSelectable(), lastSelectable());
        // QDateEdit ignores an invalid date and would stay on Qt's own default day, so a missing
        // bound opens on today instead.
        edit->setDate(day.isValid() ? day : QDate::currentDate());
        // The arrow end keeps the field's rounded shape.
        edit->setStyleSheet(QStringLiteral("QDateEdit::drop-down { border: none; width: 28px; }"));
        return edit;
    };
    m_start = makeEdit(QStringLiteral("rangeStartEdit"), start);
    m_end = makeEdit(QStringLiteral("rangeEndEdit"), end);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Desde"), this), 0, 0);
    grid->addWidget(m_start, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Hasta"), this), 1, 0);
    grid->addWidget(m_end, 1, 1);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    auto* cancel = button(this, QStringLiteral("cancelButton"), QStringLiteral("Cancelar"), QStringLiteral("text"));
    auto* accept = button(this, QStringLiteral("acceptButton"), QStringLiteral("Aceptar"), QStringLiteral("primary"));
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    setFixedWidth(std::max(280, dialogWidth(parent, 360)));
}

// Returns the earlier of the two days, whichever field holds it. With 20/05 in the first field and
// 10/05 in the second, start() gives 10/05 and end() gives 20/05.
QDate DateRangeDialog::start() const
{
    return std::min(m_start->date(), m_end->date());
}

// The counterpart of start(): the later day, so end() is never before start(). The same day in
// both fields gives a range that starts and ends on it.
QDate DateRangeDialog::end() const
{
    return std::max(m_start->date(), m_end->date());
}
