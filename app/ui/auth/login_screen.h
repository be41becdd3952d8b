#pragma once

#include <QWidget>

class AuthProvider;
class SyncProvider;

// Sign-in and registration of a company.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    LoginScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent = nullptr);
};
