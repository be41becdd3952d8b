#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class AuthProvider;
class FacturacionService;
class SyncProvider;
class QTabWidget;
class QToolButton;

// "Ajustes": the administrator's frame of nine tabs under the header
// "Configuración". Each tab's content is made the first time the tab is
// shown, and then reads the session's company. A user who is not an
// administrator sees a notice instead of the tabs.
//
// Children: "settingsHeader", "settingsTabs" (pages "settingsPage_<index>"),
// the wrapping strip "settingsTabStrip" of buttons "settingsTabButton_<index>"
// that chooses the tab, "settingsNotAdmin".
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    enum Tab { company, branches, receipt, invoicing, printer, sync, users, permissions, scale, cash };

    SettingsScreen(AuthProvider& auth, SyncProvider& sync, FacturacionService& facturacion, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    QStringList tabLabels() const;
    // The Material icon names of the tabs, in order.
    QStringList tabIcons() const;
    // Shows the tab and returns its content (made now if it was not yet).
    QWidget* showTab(Tab tab);
    // The content of a tab, or nullptr while it has not been shown.
    QWidget* content(Tab tab) const;

private slots:
    void refreshPending();

private:
    struct TabSpec {
        QString label;
        QString icon;
        std::function<QWidget*(QWidget* parent)> make;
    };
    QList<TabSpec> specs();
    void ensure(int index);
    void paintIcons();
    // The "Facturación SUNAT" tab (the invoicing settings of app/ui/invoicing).
    QWidget* invoicingTab(QWidget* parent);

    AuthProvider& m_auth;
    SyncProvider& m_sync;
    FacturacionService& m_facturacion;
    QList<TabSpec> m_specs;
    QList<QWidget*> m_contents;
    QTabWidget* m_tabs = nullptr;
    QList<QToolButton*> m_tabButtons;
};
