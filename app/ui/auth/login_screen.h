#pragma once

#include "data/records/company.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class AuthProvider;
class SyncProvider;
class BrandPanel;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class JoinScreen;
class RegisterScreen;
class Spinner;

// What the gate shows when nobody is signed in: the companies of this
// computer and the sign-in form, or a welcome page leading to the
// registration when there is none yet. The registration page opens on top
// of it. Wide: a gradient panel beside the content (5 : 4); narrow (window
// narrower than 700): a gradient banner above it.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    LoginScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent = nullptr);

    enum class Content { Loading, Welcome, Form, Error };
    Content content() const { return m_content; }
    bool isNarrow() const { return m_narrow; }
    bool busy() const { return m_busy; }
    bool passwordHidden() const { return m_passwordHidden; }
    const std::optional<Company>& selectedCompany() const { return m_selected; }
    // The registration page while it is open.
    RegisterScreen* registerScreen() const { return m_register; }

    // Opens the registration page on top of the login.
    void openRegistration();
    // Opens the page that joins this computer to an existing company.
    void openJoin();
    JoinScreen* joinScreen() const { return m_join; }

signals:
    // The companies have been read (after opening and after each
    // registration page closed).
    void companiesLoaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildLoginPage();
    QWidget* buildWelcome();
    QWidget* buildForm();
    QWidget* buildErrorPage();
    // Shows the wait still due for the chosen company and username; true
    // while there is one (the button is then disabled).
    bool updateWait();
    void relayout();
    void setContent(Content content);
    void setBusy(bool busy);
    void setPasswordHidden(bool hidden);
    void startLogin();
    QCoro::Task<void> loadCompanies();
    QCoro::Task<void> login();
    void registrationClosed();
    void showSyncState();
    void joinClosed(const QString& companyId);

    AuthProvider& m_auth;
    SyncProvider& m_sync;

    QStackedWidget* m_pages;
    QWidget* m_loginPage;
    QBoxLayout* m_loginLayout;
    BrandPanel* m_panel;
    BrandPanel* m_banner;
    QWidget* m_contentArea;
    QStackedWidget* m_contentStack;
    QWidget* m_loadingPage;
    QWidget* m_welcomePage;
    QWidget* m_formPage;
    QWidget* m_errorPage;
    QLabel* m_errorText;
    QLabel* m_waitLabel;
    QLabel* m_syncError;
    QTimer* m_waitTimer;
    QComboBox* m_companyCombo;
    QLineEdit* m_username;
    QLineEdit* m_password;
    QAction* m_eye;
    QPushButton* m_loginButton;
    Spinner* m_loginSpinner;
    RegisterScreen* m_register = nullptr;
    JoinScreen* m_join = nullptr;
    // The company to select once the companies are read (the one just joined).
    QString m_preferredCompany;

    Content m_content = Content::Loading;
    bool m_narrow = false;
    bool m_layoutDone = false;
    bool m_busy = false;
    bool m_passwordHidden = true;
    QList<Company> m_companies;
    std::optional<Company> m_selected;
};
