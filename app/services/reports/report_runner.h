#pragma once

#include "core/report_table.h"
#include "data/records/user.h"
#include "data/report_repo.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class AppDatabase;

// The reports the "Reportes" screen offers and who may read which.
enum class ReportKind {
    byDay,
    byProduct,
    byCategory,
    bySeller,
    byPaymentMethod,
    byDocumentType,
    taxes,
    stock,
    belowMinimum,
    kardex,
};

struct ReportChoice {
    ReportKind kind;
    QString label;
    // Reads the sales of the period (the others read stock or movements).
    bool sales = true;
};

class ReportRunner {
public:
    // Administrators: every report. Sellers: the sales reports of their own
    // sales (not the one per seller), no taxes, stock or Kardex.
    static QList<ReportChoice> choicesFor(const User& user);
    static bool allowed(const User& user, ReportKind kind);
    // The scope for the user: a seller's reports count only that seller's
    // sales, whatever is asked.
    static ReportScope scopeFor(const User& user, QString companyId, QString branchId, ReportPeriod period);
    // Runs the report; StateError "No tiene permiso para ver este reporte."
    // when the user may not read it. The Kardex needs a product id.
    static QCoro::Task<ReportTable> run(AppDatabase& db, User user, ReportKind kind, ReportScope scope, QString productId = {});
};
