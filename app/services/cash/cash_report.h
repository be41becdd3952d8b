#pragma once

#include "core/cash_summary.h"
#include "data/records/cash_movement.h"
#include "data/records/cash_session.h"
#include "data/records/company.h"

#include <QList>
#include <QString>

// What an X or Z report of a till says, line by line, before any paper: the
// same lines go on the 80 mm roll, on A4 and into the kept PDF.
struct CashReport {
    Company company;
    CashSession session;
    CashSummary summary;
    QList<CashMovement> movements;

    // A closed session gives the Z report, an open one the X report.
    bool isFinal() const { return !session.isOpen(); }
    QString title() const;

    struct Line {
        enum Style { plain, bold, heading, centered, rule };
        Style style = plain;
        QString left;
        QString right;
    };
    QList<Line> lines() const;

    // The name of the kept PDF: "Z_<branch>_<yyyyMMdd-HHmm>_<id>.pdf".
    QString fileName() const;
};
