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

// The openings of the drawer without a sale, in "drawer_openings": who
// opened it and when. They synchronise like the other rows, so the owner
// sees those of every computer.
class DrawerLog {
public:
    static QCoro::Task<DrawerOpening> record(AppDatabase& db, QString companyId, QString branchId, QString userId, QString userName);
    // The newest first, at most limit of them; of one branch when branchId
    // is given. Openings made on the company's other computers are here once
    // pulled.
    static QCoro::Task<QList<DrawerOpening>> recent(AppDatabase& db, QString companyId, int limit, QString branchId = {});
};
