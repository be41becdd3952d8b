#pragma once

#include "core/documento_id.h"
#include "data/records/company.h"
#include "services/lookup/datos_doc.h"

#include <QCoro/QCoroTask>
#include <QString>

class AppDatabase;

// The time-outs of a lookup, in milliseconds (total deadlines). Tests shorten them.
struct ConsultaTimeouts {
    int facturacion = 15000;
    int publica = 12000;
};

// Looks up a RUC or a DNI: first through the company's invoicing service when
// one is configured, then through the public lookup service of this
// deployment (setting lookup_url). Never fails.
class ConsultaDoc {
public:
    static ConsultaTimeouts& timeouts();

    static QCoro::Task<DatosDoc> ruc(AppDatabase& db, Company company, QString numero);
    static QCoro::Task<DatosDoc> dni(AppDatabase& db, Company company, QString numero);

private:
    static QCoro::Task<DatosDoc> _consultar(AppDatabase& db, Company company, QString tipo, QString numero);
};
