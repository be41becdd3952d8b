#pragma once

#include "data/dashboard_repo.h"
#include "data/product_repo.h"
#include "data/records/product.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class AuthProvider;
class QBoxLayout;
class QLabel;
class QListView;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class ScreenHeader;
class StatCard;
class StatusChip;
class WeekBarChart;

// "Inicio": today's and the month's sales (an administrator's of every user
// of the branch, anyone else's own, with titles beginning "Mis"), the active
// products, the products low on stock in this branch, the pending sync
// changes, the chart of the last seven days and the stock alerts. Figures
// load when it opens and on "Actualizar" (or F5), never by themselves.
// Controls: "dashboardHeader", "refreshButton", "dashboardBody" (pages
// "dashboardLoading", "dashboardContent"), "todayCard", "monthCard",
// "productsCard", "lowStockCard", "weekChart", "chartTitle", "stockAlerts",
// "lowStockChip", "stockAllGood", "lowStockList".
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    // The most low-stock products the alerts card lists.
    static constexpr int alertRows = 6;
    // Above this width the cards share one row and the chart sits beside
    // the alerts.
    static constexpr int wideAbove = 900;

    explicit DashboardScreen(AuthProvider& auth, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    bool isAdmin() const { return m_admin; }
    const DashboardStats& stats() const { return m_stats; }
    WeekBarChart* chart() const { return m_chart; }
    QListView* lowStockList() const { return m_lowList; }
    // Loads every figure again.
    void refresh();

signals:
    // After every load that reached the screen (tests wait on it).
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _load();
    void _show(const QList<DayTotal>& days);
    void _arrange();
    QString _symbol() const;

    AuthProvider& m_auth;
    std::optional<DashboardRepo> m_repo;
    std::optional<ProductRepo> m_products;
    bool m_admin = false;
    bool m_loading = true;
    DashboardStats m_stats;
    QList<Product> m_lowStock;

    ScreenHeader* m_header;
    QStackedWidget* m_body;
    QWidget* m_cardsBox;
    QList<StatCard*> m_cards;
    QBoxLayout* m_panels;
    WeekBarChart* m_chart;
    QLabel* m_chartTitle;
    StatusChip* m_lowChip;
    QWidget* m_allGood;
    QListView* m_lowList;
    QStandardItemModel* m_lowModel;
};
