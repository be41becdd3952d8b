#pragma once

#include <QObject>

// The cart being sold at this point of sale.
class CartProvider : public QObject {
    Q_OBJECT
public:
    explicit CartProvider(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};
