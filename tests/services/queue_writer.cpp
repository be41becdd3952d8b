// A helper process of the emission tests: issues the documents of <count>
// sales "<prefix>0", "<prefix>1", ... of company "c1" in the data folder
// KALMORA_DATA_DIR names, whose invoicing connection the test has pointed at
// a port where nothing listens, so that every document is queued. Several of
// these run at once on one database file. Exit code 0 when every emission was
// queued.
#include "data/app_database.h"
#include "services/invoicing/facturacion_service.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDateTime>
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
        runTask(AppDatabase::instance().initAt(qEnvironmentVariable("KALMORA_DATA_DIR")));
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
            try {
                runTask(FacturacionService::emitirVenta(company, sale, QStringLiteral("03"), std::nullopt));
                std::fprintf(stderr, "%s was issued, not queued\n", qPrintable(sale.id));
                return 1;
            } catch (const FacturacionEncolada&) {
            }
        }
        runTask(AppDatabase::instance().close());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
