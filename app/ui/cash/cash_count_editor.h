#pragma once

#include "core/cash_count.h"

#include <QList>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The cash in the drawer, typed as a total ("<prefix>Total") or counted note
// by note and coin by coin after "<prefix>ByDenomination" is checked (one
// spin box "<prefix>Count_<cents>" per denomination and the running total
// "<prefix>CountTotal"). Emits changed() on every edit.
class CashCountEditor : public QWidget {
    Q_OBJECT
public:
    CashCountEditor(const QString& prefix, const QString& symbol, QWidget* parent = nullptr);

    // The amount: the count's total when counting, else the typed total;
    // none while the typed text is no amount (or negative).
    std::optional<Cents> amount() const;
    // The count when counting by denomination.
    std::optional<CashCount> count() const;
    void focusTotal();

signals:
    void changed();

private:
    void _update();

    QString m_symbol;
    QLineEdit* m_total;
    QCheckBox* m_byDenomination;
    QWidget* m_grid;
    QList<QSpinBox*> m_counts;
    QLabel* m_countTotal;
};
