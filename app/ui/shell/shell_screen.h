#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <functional>

class AuthProvider;
class FacturacionService;
class CartProvider;
class SyncProvider;
class InvoiceQueueProvider;
class CompanyAvatar;
class QAbstractButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;
class StatusChip;

// The frame shown while a user is signed in: one section at a time, the
// company, this computer's branch, the sync badge and logout. Wide windows get
// a side column with a rail that gets tighter in short windows (every entry
// stays in sight without scrolling down to 1024 x 600); narrow ones a top bar and a bottom bar whose
// fifth entry opens the sheet of further sections ("moreSheet"). After its
// first frame it counts the pending sync changes, starts the automatic sync
// and the invoicing queue's sending (InvoiceQueueProvider), and sends the
// queue once; logout stops the automatic sending.
//
// Children: "navRail_<label>" (rail entries), "navBottom_0".."navBottom_4",
// "syncBadge" / "syncBadgeNarrow", "logoutButton", "shellTitle" (narrow top
// bar), "companyAvatar" / "companyAvatarNarrow", "shellCompany",
// "shellBranch", "shellBodyScroll" holding "shellBody".
class ShellScreen : public QWidget {
    Q_OBJECT
public:
    ShellScreen(AuthProvider& auth, CartProvider& cart, SyncProvider& sync, InvoiceQueueProvider& queue,
                FacturacionService& facturacion,
                QWidget* parent = nullptr);
    ~ShellScreen() override;

    // The labels of the sections this user has, in order.
    QStringList sectionLabels() const;
    int selectedIndex() const { return m_selected; }
    void select(int index);
    bool isNarrow() const { return m_narrow; }
    // The screen of the selected section.
    QWidget* currentScreen() const { return m_screen; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The sections, told apart by this id; the label is only shown.
    enum class SectionId { home, sell, products, sales, reports, electronic, customers, cash, suppliers, settings };
    struct Section {
        SectionId id;
        QString label;
        QString icon;
    };

    // How much of the rail a short window shows: everything, smaller entries
    // without the company's name, then without the avatar, then the icons
    // alone (their labels as tooltips).
    enum class RailFit { full, tight, noAvatar, icons };
    static constexpr int railFits = 4;

    QList<Section> sections() const;
    void rebuild();
    // Takes the fullest rail whose column fits the window's height.
    void fitRail();
    void applyRailFit(RailFit fit);
    void applyWidth();
    void showSelectedScreen();
    void swapScreens();
    QWidget* createScreen(const Section& section);
    QString rightsKey() const;
    void updateBadges();
    void updateBottomBar();
    QCoro::Task<void> startupWork();
    QCoro::Task<void> logout();
    QCoro::Task<void> openMoreSheet();

    AuthProvider& m_auth;
    CartProvider& m_cart;
    SyncProvider& m_sync;
    InvoiceQueueProvider& m_queue;
    FacturacionService& m_facturacion;

    int m_selected = 0;
    bool m_narrow = false;
    bool m_started = false;
    bool m_loggingOut = false;
    std::optional<SectionId> m_screenSection;
    QString m_screenRights;
    QPointer<QWidget> m_screen;      // the screen of the selected section
    QPointer<QWidget> m_shownScreen; // the one on view (m_screen from the next turn on)
    QTimer* m_swapTimer = nullptr;

    QWidget* m_topBar = nullptr;
    CompanyAvatar* m_avatarNarrow = nullptr;
    QLabel* m_title = nullptr;
    StatusChip* m_badgeNarrow = nullptr;

    QScrollArea* m_sideScroll = nullptr;
    QWidget* m_side = nullptr;
    QFrame* m_sideDivider = nullptr;
    CompanyAvatar* m_avatar = nullptr;
    QLabel* m_companyName = nullptr;
    QLabel* m_branchName = nullptr;
    QWidget* m_rail = nullptr;
    QVBoxLayout* m_railLayout = nullptr;
    QList<QToolButton*> m_railButtons;
    StatusChip* m_badge = nullptr;
    QToolButton* m_logoutButton = nullptr;
    RailFit m_railFit = RailFit::full;
    int m_railNeeds[railFits] = {-1, -1, -1, -1}; // the column's height per fit, once measured

    QScrollArea* m_bodyScroll = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;

    QWidget* m_bottomBar = nullptr;
    QList<QToolButton*> m_bottomButtons;
};
