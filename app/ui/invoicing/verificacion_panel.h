#pragma once

#include "services/invoicing/verificacion.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

// Explains a verification of the company's invoicing as a column of rows:
// offline, each problem with its solution, why the document type is blocked,
// the notices (when asked), or the single "all ready" row.
// Each row is a child "verifRow" with the properties "titulo" and "detalle".
class VerificacionPanel : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString icon;
        QColor color;
        QString title;
        QString detail;
    };

    VerificacionPanel(const Verificacion& verificacion, std::optional<QString> tipoDoc, bool mostrarAvisos,
                      QWidget* parent = nullptr);

    static QList<Row> rows(const Verificacion& verificacion, const std::optional<QString>& tipoDoc,
                           bool mostrarAvisos);
    const QList<Row>& shownRows() const { return m_rows; }

private:
    QList<Row> m_rows;
};
