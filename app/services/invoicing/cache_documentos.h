#pragma once

#include "services/invoicing/cpe_info.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class AppDatabase;

// This computer's copy of each sale's electronic document, as the service
// last reported it: one preference per sale and document type
// ("cpe_<sale>_<type>").
class CacheDocumentos {
public:
    explicit CacheDocumentos(AppDatabase& db) : m_db(db) {}

    static QString prefCpe(const QString& saleId, const QString& tipoDoc)
    {
        return QStringLiteral("cpe_") + saleId + QLatin1Char('_') + tipoDoc;
    }

    // The cached factura of the sale, else its boleta, else none.
    QCoro::Task<std::optional<CpeInfo>> deVenta(QString saleId) const;
    // The cached document of the sale of the other kind than tipoDoc (the
    // boleta for a factura and the other way round).
    QCoro::Task<std::optional<CpeInfo>> delOtroTipo(QString saleId, QString tipoDoc) const;
    // Replaces the copy of the document's type.
    QCoro::Task<void> guardar(QString saleId, CpeInfo cpe) const;
    // A sale's new boleta or factura: cached, and a (refused) document of
    // the other kind goes.
    QCoro::Task<void> guardarDeVenta(QString saleId, CpeInfo cpe) const;

private:
    AppDatabase& m_db;
};
