/*
 * Builds three modal dialogs for a product: its movement history, its stock per branch and a form
 * for a stock change. Each one starts from dialogFrame, which returns the column that the
 * constructor then fills from top to bottom. The two read-only dialogs turn their records into
 * DenseRow items, pass them to makeDenseList and end with closeRow. The form stores nothing
 * itself: it keeps a signed change, which the caller reads with the note once the dialog has
 * closed.
 */
#include "ui/products/stock_dialogs.h"
#include "ui/widgets/column_limit.h"

#include "core/dates.h"
#include "core/quantities.h"
#include "ui/products/dense_list.h"
#include "ui/products/product_form.h"
#include "ui/theme/theme.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/responsive.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor& inColour = Theme::statusOk;

// The layout is installed on the dialog here, so callers add to the returned column and must not
// create a second layout. The heading wraps, which keeps a long product name readable in the
// narrow fixed widths.
QVBoxLayout* dialogFrame(QDialog* dialog, const QString& title)
{
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    Theme::setClass(heading, QStringLiteral("title"));
    column->addWidget(heading);
    return column;
}

// Call it last, since the row goes below whatever the column already holds.
void closeRow(QDialog* dialog, QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    Theme::setClass(close, QStringLiteral("text"));
    // Push buttons in a QDialog are auto-default, so without this Enter could press the button.
    close->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(close);
    column->addLayout(row);
}

} // namespace

MovementsDialog::MovementsDialog(const QString& productName, const QList<InventoryMovement>& movements,
                                 QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("movementsDialog"));
    QVBoxLayout* column = dialogFrame(this, QStringLiteral("Movimientos — ") + productName);
    if (movements.isEmpty()) {
        column->addWidget(new EmptyState(QStringLiteral("history"), QStringLiteral("Sin movimientos registrados"),
                                         {}, nullptr, this),
                          1);
    } else {
        QList<DenseRow> rows;
        for (const InventoryMovement& m : movements) {
            DenseRow row;
            // The sign decides the direction, not the movement's type. Zero counts as incoming and
            // gets a plus; a negative quantity gets no prefix because its own sign goes to
            // Quantities::format.
            const bool in = m.quantity >= 0;
            row.icon = in ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward");
            row.iconColor = in ? inColour : Theme::error;
            row.title = m.type.toUpper() + QStringLiteral("  ") + (in ? QStringLiteral("+") : QString()) +
                        Quantities::format(m.quantity);
            row.subtitle = Dates::full(m.date);
            if (!m.reference.isEmpty())
                row.subtitle += QStringLiteral("  ·  ") + m.reference;
            if (!m.note.isEmpty())
                row.subtitle += QStringLiteral("  ·  ") + m.note;
            row.trailing = QStringLiteral("Saldo: ") + Quantities::format(m.stockAfter);
            rows << row;
        }
        column->addWidget(makeDenseList(rows, QStringLiteral("movementsList"), this), 1);
    }
    closeRow(this, column);
    // The width never falls below 240, whatever dialogWidth returns. The height is fixed, and the
    // list or empty state, added with stretch 1, takes the space left over.
    setFixedSize(std::max(240, dialogWidth(parent, 520)), 420);
}

BranchStockDialog::BranchStockDialog(const Product& product, const QList<BranchStock>& stocks,
                                     const QString& currentBranchId, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("branchStockDialog"));
    QVBoxLayout* column = dialogFrame(this, QStringLiteral("Stock por sucursal — ") + product.name);
    QList<DenseRow> rows;
    for (const BranchStock& s : stocks) {
        DenseRow row;
        const bool current = s.branch.id == currentBranchId;
        row.icon = current ? QStringLiteral("store") : QStringLiteral("storefront");
        row.iconColor = current ? Theme::seed : Theme::mutedText;
        row.title = s.branch.name + (current ? QStringLiteral(" (esta sucursal)") : QString());
        row.subtitle = s.branch.code;
        row.trailing = Quantities::format(s.stock);
        // A minimum of 0 switches the warning off. With a minimum of 5, a stock of 5 is already
        // marked and 5.5 is not; the product's one minimum is applied to each branch separately.
        row.trailingColor = product.minStock > 0 && s.stock <= product.minStock ? Theme::warning : Theme::text;
        rows << row;
    }
    auto* list = makeDenseList(rows, QStringLiteral("branchStockList"), this);
    // Reserves 48 pixels a row for up to six rows, plus 4: three branches give 148, six or more
    // give 292.
    list->setMinimumHeight(std::min<int>(int(rows.size()), 6) * 48 + 4);
    column->addWidget(list, 1);
    closeRow(this, column);
    setFixedWidth(std::max(240, dialogWidth(parent, 420)));
}

AdjustStockDialog::AdjustStockDialog(const Product& product, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("adjustStockDialog"));
    QVBoxLayout* column = dialogFrame(this, QStringLiteral("Ajustar stock — ") + product.name);

    auto* current = new QLabel(QStringLiteral("Stock actual: ") + Quantities::format(product.stock), this);
    current->setObjectName(QStringLiteral("currentStockLabel"));
    column->addWidget(current);

    auto* choice = new QHBoxLayout;
    choice->setSpacing(0);
    m_in = new QPushButton(Theme::icon(QStringLiteral("add"), Theme::text, 18), QStringLiteral("Entrada"), this);
    m_in->setObjectName(QStringLiteral("entradaButton"));
    m_out = new QPushButton(Theme::icon(QStringLiteral("remove"), Theme::text, 18), QStringLiteral("Salida"), this);
    m_out->setObjectName(QStringLiteral("salidaButton"));
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QPushButton* b : {m_in, m_out}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setStyleSheet(QStringLiteral("QPushButton:checked { background: #E0E7FF; color: #3730A3; "
                                        "border: 1px solid %1; }")
                             .arg(Theme::seed.name()));
        group->addButton(b);
        choice->addWidget(b, 1);
    }
    // One button has to start checked: the exclusive group then keeps exactly one down, so _apply
    // can read the direction from m_out alone.
    m_in->setChecked(true);
    column->addLayout(choice);

    column->addWidget(new QLabel(QStringLiteral("Cantidad"), this));
    m_quantity = new QLineEdit(this);
    m_quantity->setObjectName(QStringLiteral("quantityEdit"));
    m_quantity->setPlaceholderText(QStringLiteral("Cantidad"));
    column->addWidget(m_quantity);
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("reasonEdit"));
    limitToColumn(m_reason, "inventory_movements", "note");
    m_reason->setPlaceholderText(QStringLiteral("Motivo (compra, merma, conteo...)"));
    column->addWidget(m_reason);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    Theme::setClass(cancel, QStringLiteral("text"));
    auto* apply = new QPushButton(QStringLiteral("Aplicar"), this);
    apply->setObjectName(QStringLiteral("applyButton"));
    Theme::setClass(apply, QStringLiteral("primary"));
    // Enter in the quantity field already reaches _apply through returnPressed. An auto-default
    // button would react to the same key as well, and also to Enter in the reason field.
    cancel->setAutoDefault(false);
    apply->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &AdjustStockDialog::_apply);
    connect(m_quantity, &QLineEdit::returnPressed, this, &AdjustStockDialog::_apply);
    setFixedWidth(std::max(240, dialogWidth(parent, 380)));
    m_quantity->setFocus();
}

std::optional<double> AdjustStockDialog::signedChange(const QString& quantity, bool exit)
{
    const double q = ProductForm::_parse(quantity);
    // The negated comparison refuses NaN along with 0 and negative numbers. For example, "2,5" as
    // an exit gives -2.5, while "abc" reads as 0 and gives none.
    if (!(q > 0))
        return std::nullopt;
    return exit ? -q : q;
}

QString AdjustStockDialog::note() const
{
    return m_reason->text().trimmed();
}

void AdjustStockDialog::_apply()
{
    // The change is stored before accept, so it is in place when handlers of the accepted signal
    // run. An invalid quantity leaves it empty and closes the dialog just as "Cancelar" does.
    m_change = signedChange(m_quantity->text(), m_out->isChecked());
    if (m_change)
        accept();
    else
        reject();
}
