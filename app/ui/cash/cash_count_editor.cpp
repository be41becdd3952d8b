/*
 * Lets the user enter an amount of cash either as text or as a number of pieces per denomination.
 * The checkbox decides which input is the source: when it is on, the spin boxes drive the total
 * field, which is then disabled; when it is off, the typed text counts. Edits to the text, the
 * spin boxes or the checkbox pass through _update(), which recomputes the totals and emits
 * changed(), and the owner then reads amount() and count().
 */
#include "ui/cash/cash_count_editor.h"

#include "ui/theme/theme.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

CashCountEditor::CashCountEditor(const QString& prefix, const QString& symbol, QWidget* parent)
    : QWidget(parent), m_symbol(symbol)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    auto* currency = new QLabel(symbol + u' ', this);
    currency->setStyleSheet(QStringLiteral("font-weight: 600;"));
    row->addWidget(currency);
    m_total = new QLineEdit(this);
    m_total->setObjectName(prefix + QStringLiteral("Total"));
    m_total->setPlaceholderText(QStringLiteral("0.00"));
    m_total->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_total->setMaxLength(16);
    row->addWidget(m_total, 1);
    column->addLayout(row);

    m_byDenomination = new QCheckBox(QStringLiteral("Contar por denominación"), this);
    m_byDenomination->setObjectName(prefix + QStringLiteral("ByDenomination"));
    column->addWidget(m_byDenomination);

    m_grid = new QWidget(this);
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    int i = 0;
    for (const qint64 d : CashCount::denominations) {
        auto* label = new QLabel(CashCount::label(d), m_grid);
        auto* spin = new QSpinBox(m_grid);
        spin->setObjectName(prefix + QStringLiteral("Count_%1").arg(d));
        spin->setRange(0, CashCount::maxPieces);
        spin->setMinimumWidth(80);
        // Denominations fill six rows, then go on in the next pair of columns: index 7 lands in
        // row 1, with its label in column 2 and its spin box in column 3. Row 6 is therefore free
        // for the total.
        const int r = i % 6;
        const int c = (i / 6) * 2;
        grid->addWidget(label, r, c);
        grid->addWidget(spin, r, c + 1);
        m_counts << spin;
        connect(spin, &QSpinBox::valueChanged, this, [this]() { _update(); });
        ++i;
    }
    m_countTotal = new QLabel(m_grid);
    m_countTotal->setObjectName(prefix + QStringLiteral("CountTotal"));
    m_countTotal->setStyleSheet(QStringLiteral("font-weight: 600;"));
    grid->addWidget(m_countTotal, 6, 0, 1, 4);
    m_grid->setVisible(false);
    column->addWidget(m_grid);

    connect(m_total, &QLineEdit::textChanged, this, [this]() { _update(); });
    // Checking the box replaces a typed total with the sum of the spin boxes. Unchecking leaves
    // that sum in the field as editable text, and the spin boxes keep their values.
    connect(m_byDenomination, &QCheckBox::toggled, this, [this](bool on) {
        m_grid->setVisible(on);
        m_total->setEnabled(!on);
        _update();
    });
    _update();
}

// An empty field gives a default Cents, not nullopt, so a blank entry is accepted. Text that does
// not parse, or a negative amount, gives nullopt.
std::optional<Cents> CashCountEditor::amount() const
{
    if (const std::optional<CashCount> c = count())
        return c->total();
    const QString text = m_total->text().trimmed();
    if (text.isEmpty())
        return Cents();
    const std::optional<Cents> typed = Cents::parse(text);
    if (!typed || typed->isNegative())
        return std::nullopt;
    return typed;
}

std::optional<CashCount> CashCountEditor::count() const
{
    if (!m_byDenomination->isChecked())
        return std::nullopt;
    CashCount c;
    // Spin boxes are matched to denominations by position, so m_counts must keep the order in
    // which the constructor walked the same array.
    for (int i = 0; i < m_counts.size(); ++i)
        c.setPieces(CashCount::denominations[size_t(i)], m_counts[i]->value());
    return c;
}

void CashCountEditor::focusTotal()
{
    m_total->setFocus();
}

void CashCountEditor::_update()
{
    if (const std::optional<CashCount> c = count()) {
        m_countTotal->setText(QStringLiteral("Total contado: ") + c->total().format(m_symbol));
        // Setting a different text fires textChanged and re-enters _update() once. The nested call
        // sets the same text, which fires nothing, so the recursion ends, but changed() is emitted
        // twice for that edit.
        m_total->setText(c->total().inputText());
    }
    emit changed();
}
