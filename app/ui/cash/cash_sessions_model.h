#pragma once

#include "data/records/cash_session.h"

#include <QAbstractTableModel>
#include <QList>

// The tills of a branch as a table: opening, closing, user, computer,
// expected, counted, difference and state.
class CashSessionsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { opened, closed, user, computer, expected, counted, difference, state, columns };

    CashSessionsModel(QString symbol, QObject* parent = nullptr);
    void setSessions(QList<CashSession> sessions);
    const CashSession* sessionAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString m_symbol;
    QList<CashSession> m_sessions;
};
