#pragma once

#include <QWidget>

class AuthProvider;
class CartProvider;
class SyncProvider;

// The navigation shell: one section at a time.
class ShellScreen : public QWidget {
    Q_OBJECT
public:
    ShellScreen(AuthProvider& auth, CartProvider& cart, SyncProvider& sync, QWidget* parent = nullptr);
};
