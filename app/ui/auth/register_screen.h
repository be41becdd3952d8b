#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QWidget>

class AuthProvider;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class Spinner;

// The registration of a company with its first administrator, opened on top
// of the login screen. Validation runs only when "Crear empresa" is pressed.
// It emits closed() after a successful registration or when the user goes
// back.
class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    explicit RegisterScreen(AuthProvider& auth, QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    // The validation message shown under a field ("" when none), by the
    // field's objectName ("companyNameEdit", "usernameEdit", ...).
    QString fieldError(const QString& fieldName) const;

    // The id of the company registered here ("" before).
    QString registeredCompanyId() const { return m_registeredId; }

    // Validates the form and, when it passes, registers the company.
    void submit();
    // Leaves without registering.
    void goBack();

signals:
    void closed(bool registered);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* addField(QWidget* parent, QGridLayout* grid, int row, int column, int span,
                        const QString& name, const QString& label, const QString& helper = {});
    bool validate();
    void setError(QLineEdit* field, const QString& message);
    void setBusy(bool busy);
    QCoro::Task<void> registerCompany();

    AuthProvider& m_auth;
    QLineEdit* m_companyName;
    QLineEdit* m_ruc;
    QLineEdit* m_phone;
    QLineEdit* m_address;
    QLineEdit* m_adminName;
    QLineEdit* m_username;
    QLineEdit* m_password;
    QLineEdit* m_passwordRepeat;
    QPushButton* m_createButton;
    Spinner* m_spinner;
    QHash<QLineEdit*, QLabel*> m_errors;
    QHash<QLineEdit*, QLabel*> m_helpers;
    bool m_busy = false;
    QString m_registeredId;
};
