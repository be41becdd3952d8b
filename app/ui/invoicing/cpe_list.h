#pragma once

#include "services/invoicing/cpe_info.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

// The documents of the electronic documents screen, in the service's order.
class CpeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { TituloRole = Qt::UserRole + 1, EstadoRole, ColorRole, SubtituloRole, DemoRole };

    CpeListModel(QString currencySymbol, QObject* parent = nullptr);

    void setDocumentos(QList<CpeInfo> documentos);
    const CpeInfo& documento(int row) const { return m_documentos.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The parts of a row's subtitle joined with "  ·  ": the total when
    // above 0, the message when there is one and the document is not accepted.
    static QString subtitulo(const CpeInfo& cpe, const QString& currencySymbol);

private:
    QString m_symbol;
    QList<CpeInfo> m_documentos;
};

// A row: a round badge in the status colour, the name in bold with the
// status chip (and "Prueba" for test documents), at most two lines of
// subtitle, and the menu mark at the end.
class CpeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int menuWidth = 48;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
