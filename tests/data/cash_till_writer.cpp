// A helper process of the till tests: in the data folder KALMORA_DATA_DIR
// names (company "c1", its branch "b1", administrator "u-admin", product
// "p1", seeded by the test), opens a till with S/ 50 unless one is open,
// then records cash sales of S/ 2.50 and, every third sale, a cash income of
// S/ 1, without end. After five sales it writes "ready" on its output, so
// that the test can kill it in the middle of its work.
#include "data/app_database.h"
#include "data/cash_session_repo.h"
#include "data/sale_repo.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        runTask(testDatabase().init());
        const QString company = QStringLiteral("c1");
        const CashSessionRepo tills(testDatabase(), company, QStringLiteral("u-admin"));
        Branch branch;
        branch.id = QStringLiteral("b1");
        branch.companyId = company;
        branch.name = QStringLiteral("Tienda Centro");
        std::optional<CashSession> open = runTask(tills.openHere());
        if (!open)
            open = runTask(tills.open(branch, Cents::fromCents(5000), std::nullopt));
        User admin;
        admin.id = QStringLiteral("u-admin");
        admin.companyId = company;
        admin.name = QStringLiteral("Ana Admin");
        CartLine line;
        line.product.id = QStringLiteral("p1");
        line.product.companyId = company;
        line.product.name = QStringLiteral("Arroz");
        line.quantity = 1;
        line.unitPrice = 2.5;
        for (int i = 1;; ++i) {
            runTask(SaleRepo(testDatabase(), company).createSale(branch, std::nullopt, {line}, QStringLiteral("Efectivo"),
                                                 QStringLiteral("publico"), 2.5, 0, 18, true, admin));
            if (i % 3 == 0)
                runTask(tills.addMovement(open->id, QStringLiteral("ingreso"), Cents::fromCents(100),
                                          QStringLiteral("Sencillo")));
            if (i == 5) {
                std::fputs("ready\n", stdout);
                std::fflush(stdout);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
