#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

class AppDatabase;

// An opening of the cash drawer without a sale ("Abrir cajón" on the POS).
struct DrawerOpening {
    QString id;
    QString companyId;
    QString branchId;
    QString userId;
    QString userName;
    QDateTime openedAt;
};

// The openings of the drawer without a sale, kept on this computer in
// "drawer_openings": who opened it and when.
class DrawerLog {
public:
    static QCoro::Task<DrawerOpening> record(AppDatabase& db, QString companyId, QString branchId, QString userId, QString userName);
    // The newest first, at most limit of them.
    static QCoro::Task<QList<DrawerOpening>> recent(AppDatabase& db, QString companyId, int limit);
};
