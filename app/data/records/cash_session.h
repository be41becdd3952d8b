#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

class ColumnRow;

// A row of the table cash_sessions: one till's shift on one computer, in one
// branch, for one user, from the opening float to the count at its close.
// A closed session is never written again.
struct CashSession {
    QString id{};
    QString companyId{};
    QString branchId{};
    QString branchName{};
    QString computerId{};
    QString computerName{};
    QString userId{};
    QString userName{};
    QString status{QStringLiteral("abierta")}; // "abierta" or "cerrada"
    QDateTime openedAt{};
    double openingFloat{0.0};
    // The float counted by denomination (CashCount's text), '' for a total.
    QString openingCounts{};
    // Not valid while open.
    QDateTime closedAt{};
    QString closedById{};
    QString closedByName{};
    double countedCash{0.0};
    QString countedCounts{};
    double expectedCash{0.0};
    // The figures at the close (CashSummary's text), '' while open.
    QString summary{};

    bool isOpen() const { return status == QStringLiteral("abierta"); }

    static CashSession fromMap(const QVariantMap& row);
    static CashSession fromRow(const ColumnRow& row);
    QVariantMap toMap() const;
};
