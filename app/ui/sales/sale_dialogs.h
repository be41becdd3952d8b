#pragma once

#include "data/records/sale.h"

#include <QDate>
#include <QDialog>
#include <QString>

class QDateEdit;
class QLineEdit;
class QPushButton;

// "Detalle " + receipt number, at most 480 wide: date, customer, seller and
// payment; the items in a list at most 260 high; the amounts; "Cerrar" and
// "Reimprimir". Reimprimir ends the dialog with reprintCode.
// Controls: "saleDetailDialog", "detailInfo", "detailItems", "detailAmounts",
// "closeButton", "reprintButton".
class SaleDetailDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int reprintCode = 2;

    SaleDetailDialog(const Sale& sale, const QString& currencySymbol, QWidget* parent = nullptr);
};

// "Anular comprobante electrónico", at most 400 wide, with the focused
// reason field. Controls: "voidReasonDialog", "reasonEdit", "cancelButton",
// "confirmButton".
class VoidReasonDialog : public QDialog {
    Q_OBJECT
public:
    explicit VoidReasonDialog(QWidget* parent = nullptr);
    QString typed() const;

private:
    QLineEdit* m_reason;
};

// The date range picker: two days between 1 January 2023 and the day after
// today, starting at the current range. Controls: "dateRangeDialog",
// "rangeStartEdit", "rangeEndEdit", "cancelButton", "acceptButton".
class DateRangeDialog : public QDialog {
    Q_OBJECT
public:
    DateRangeDialog(QDate start, QDate end, QWidget* parent = nullptr);
    // The chosen days, the earlier first.
    QDate start() const;
    QDate end() const;

    static QDate firstSelectable() { return QDate(2023, 1, 1); }
    static QDate lastSelectable() { return QDate::currentDate().addDays(1); }

private:
    QDateEdit* m_start;
    QDateEdit* m_end;
};
