#pragma once

#include "core/errors.h"
#include "services/invoicing/cpe_info.h"

#include <QStringList>
#include <optional>

// An error of the invoicing client: no connection configured, an error
// answer of the service, a failed download. Its text form is the message,
// followed by "\n- " and each detail line.
class FacturacionException : public AppError {
public:
    FacturacionException(QString mensaje, QStringList detalles = {}, std::optional<int> status = std::nullopt);

    QString mensaje;
    QStringList detalles;
    // The HTTP status that caused it; 0 when no connection is configured;
    // absent for download failures.
    std::optional<int> status;

    static QString textForm(const QString& mensaje, const QStringList& detalles);
};

// A sale's document could not be sent and waits in the offline queue. Not a
// kind of FacturacionException.
class FacturacionEncolada : public AppError {
public:
    FacturacionEncolada();
    static QString mensajeFijo();
};

// The service answered something this client cannot read as what it asked
// for (for example not a JSON object). Like a transport failure it is not a
// FacturacionException.
class RespuestaIlegible : public AppError {
public:
    RespuestaIlegible();
};

// A sale cannot be voided on this computer alone: the service accepted its
// document, which only a credit note voids. Carries that document.
class RequiereNotaCredito : public AppError {
public:
    explicit RequiereNotaCredito(CpeInfo documento);
    CpeInfo documento;
};
