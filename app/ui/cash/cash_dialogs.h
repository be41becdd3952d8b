#pragma once

#include "core/cash_count.h"
#include "core/cash_summary.h"

#include <QDialog>
#include <optional>

class CashCountEditor;
class QLabel;
class QLineEdit;
class QPushButton;

// "Abrir caja": the opening float, as a total or counted by denomination.
// Children: "cashOpenDialog", editor fields "cashOpen*", "cashOpenConfirm",
// "cashOpenCancel".
class CashOpenDialog : public QDialog {
    Q_OBJECT
public:
    CashOpenDialog(const QString& symbol, QWidget* parent);
    Cents amount() const;
    std::optional<CashCount> count() const;

private:
    CashCountEditor* m_editor;
    QPushButton* m_confirm;
};

// "Ingreso de efectivo" / "Retiro de efectivo": an amount and a reason.
// Children: "cashMoveDialog", "cashMoveAmount", "cashMoveReason",
// "cashMoveConfirm", "cashMoveCancel".
class CashMoveDialog : public QDialog {
    Q_OBJECT
public:
    CashMoveDialog(const QString& kind, const QString& symbol, QWidget* parent);
    Cents amount() const;
    QString reason() const;

private:
    void _update();

    QLineEdit* m_amount;
    QLineEdit* m_reason;
    QPushButton* m_confirm;
};

// "Cerrar caja": the expected cash from the figures so far, the cash counted
// and the difference ("cashCloseDifference": "Faltante S/ 0.50") before the
// close is confirmed. Children: "cashCloseDialog", "cashCloseExpected",
// editor fields "cashClose*", "cashCloseConfirm", "cashCloseCancel".
class CashCloseDialog : public QDialog {
    Q_OBJECT
public:
    CashCloseDialog(const CashSummary& summary, const QString& symbol, QWidget* parent);
    Cents counted() const;
    std::optional<CashCount> count() const;
    QString differenceText() const;

private:
    void _update();

    CashSummary m_summary;
    QString m_symbol;
    CashCountEditor* m_editor;
    QLabel* m_difference;
    QPushButton* m_confirm;
};
