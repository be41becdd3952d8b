/*
 * Supplies the customer-specific parts that ContactRepo is built on: table name, wording for
 * errors, searched columns and the checks run before a save.
 */
#include "data/customer_repo.h"

#include "data/write_checks.h"

QString CustomerParts::table()
{
    return QStringLiteral("customers");
}

QString CustomerParts::what()
{
    return QStringLiteral("el cliente");
}

QList<CompanyRows::SearchColumn> CustomerParts::searched()
{
    return {{QStringLiteral("name"), true}, {QStringLiteral("doc_number")}, {QStringLiteral("phone")}};
}

// Writes each checked value back into the record, so what gets saved is the result of the checks
// and not the raw input.
void CustomerParts::check(Customer& customer)
{
    using namespace WriteChecks;
    customer.name = text("customers", "name", customer.name, QStringLiteral("el nombre del cliente"));
    customer.docType = text("customers", "doc_type", customer.docType, QStringLiteral("el tipo de documento"));
    // The type has to be checked first, because documentNumber takes it to judge the number.
    customer.docNumber = documentNumber(
        customer.docType, text("customers", "doc_number", customer.docNumber, QStringLiteral("el número de documento")),
        QStringLiteral("el número de documento"));
    customer.phone = text("customers", "phone", customer.phone, QStringLiteral("el teléfono"));
    customer.email = text("customers", "email", customer.email, QStringLiteral("el correo"));
    customer.address = text("customers", "address", customer.address, QStringLiteral("la dirección"));
    // An unset limit skips the check and stays unset.
    if (customer.creditLimit)
        customer.creditLimit = amount(*customer.creditLimit, QStringLiteral("el límite de crédito")).toDouble();
}
