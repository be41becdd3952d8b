#include "data/records/supplier.h"

#include "data/records/row_fields.h"

Supplier Supplier::fromMap(const QVariantMap& row)
{
    using namespace RowFields;
    Supplier r;
    r.id = requiredText(row, "id");
    r.companyId = requiredText(row, "company_id");
    r.name = requiredText(row, "name");
    r.ruc = text(row, "ruc", QString());
    r.contactName = text(row, "contact_name", QString());
    r.phone = text(row, "phone", QString());
    r.email = text(row, "email", QString());
    r.address = text(row, "address", QString());
    r.notes = text(row, "notes", QString());
    return r;
}

QVariantMap Supplier::toMap() const
{
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("name"), name},
        {QStringLiteral("ruc"), ruc},
        {QStringLiteral("contact_name"), contactName},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("email"), email},
        {QStringLiteral("address"), address},
        {QStringLiteral("notes"), notes},
    });
}
