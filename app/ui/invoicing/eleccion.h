#pragma once

#include "services/invoicing/facturacion_documentos.h"

#include <QList>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QPushButton;

// A choice between a few options shown side by side as one segmented
// control. Each option's button is "<objectName>_<code>".
class Eleccion : public QWidget {
    Q_OBJECT
public:
    Eleccion(const QString& name, const QList<DocumentosFact::Opcion>& opciones, const QString& inicial,
             QWidget* parent = nullptr);

    QString valor() const { return m_valor; }
    // Chooses the option without emitting cambiado().
    void setValor(const QString& codigo);
    QPushButton* boton(const QString& codigo) const;

signals:
    void cambiado(const QString& codigo);

private:
    QList<DocumentosFact::Opcion> m_opciones;
    QList<QPushButton*> m_botones;
    QString m_valor;
};
