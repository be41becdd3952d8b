// A helper process of the emission tests: issues the documents of <count>
// sales "<prefix>0", "<prefix>1", ... of company "c1" in the data folder
// KALMORA_DATA_DIR names, whose invoicing connection the test has pointed at
// a port where nothing listens, so that every document is queued. Several of
// these run at once on one database file. Exit code 0 when every emission was
// queued.
#include "core/errors.h"
#include "data/app_database.h"
#include "services/invoicing/facturacion_service.h"
#include "support/fact_test_helpers.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDateTime>
#include <sqlite3.h>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 64;
    const QString prefix = args.at(1);
    const int count = args.at(2).toInt();
    try {
        // initAt, not init: these processes share one data folder on purpose,
        // so they do not take its instance lock (the queue must hold without it).
        AppDatabase db;
        runTask(db.initAt(qEnvironmentVariable("KALMORA_DATA_DIR")));
        FacturacionCliente cliente(db);
        FacturacionService servicio(db, cliente);
        Company company;
        company.id = QStringLiteral("c1");
        for (int i = 0; i < count; ++i) {
            Sale sale;
            sale.id = prefix + QString::number(i);
            sale.date = QDateTime::currentDateTimeUtc();
            SaleItem item;
            item.productName = QStringLiteral("Arroz");
            item.quantity = 1;
            item.unitPrice = 4.5;
            sale.items = {item};
            // The other process may hold the file for longer than the busy
            // timeout on a loaded machine; queueing the same sale again
            // replaces its entry, so a try that found the file busy is made
            // again rather than counted as lost.
            for (int attempt = 1;; ++attempt) {
                try {
                    runTask(servicio.emitirVenta(company, sale, QStringLiteral("03"), std::nullopt));
                    std::fprintf(stderr, "%s was issued, not queued\n", qPrintable(sale.id));
                    return 1;
                } catch (const FacturacionEncolada&) {
                    break;
                } catch (const SqlError& e) {
                    if ((e.code() & 0xff) != SQLITE_BUSY || attempt == 20)
                        throw;
                    std::fprintf(stderr, "%s: the file was busy (%s), again\n", qPrintable(sale.id), e.what());
                }
            }
        }
        runTask(db.close());
    } catch (const SqlError& e) {
        std::fprintf(stderr, "%s (%s, code %d)\n", e.what(), qPrintable(e.detail()), e.code());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
