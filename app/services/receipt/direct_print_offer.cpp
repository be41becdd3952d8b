/*
 * Decides whether to offer direct printing after a receipt, and keeps the record that the question
 * was put. printerToOffer() only reads that record; the caller must call markAsked() once the
 * question is shown, or the next receipt leads to it again. Both build the key with askedKey(), so
 * the record is kept per company.
 */
#include "services/receipt/direct_print_offer.h"

#include "data/app_database.h"
#include "platform/printing.h"

namespace DirectPrintOffer {

QString askedKey(const QString& companyId)
{
    return QStringLiteral("direct_print_asked_") + companyId;
}

QCoro::Task<std::optional<QString>> printerToOffer(AppDatabase& db, Company company, bool administrator, ReceiptPrint done)
{
    const QString printer = done.dialogPrinter.trimmed();
    // These checks need no database, so most prints end here before the preference is read. A
    // blank company printer name counts as none.
    if (!done.printed || printer.isEmpty() || !administrator || !company.printerName.trimmed().isEmpty())
        co_return std::nullopt;
    if (!Printing::printerNames().contains(printer))
        co_return std::nullopt;
    const QString key = askedKey(company.id);
    const std::optional<QString> asked = co_await db.getPref(key);
    if (asked && !asked->isEmpty())
        co_return std::nullopt;
    co_return printer;
}

QCoro::Task<void> markAsked(AppDatabase& db, QString companyId)
{
    const QString key = askedKey(companyId);
    const QString yes = QStringLiteral("1");
    co_await db.setPref(key, yes);
}

QString title()
{
    return QStringLiteral("Impresora de comprobantes");
}

QString question(const QString& printer)
{
    return QStringLiteral("¿Imprimir los comprobantes directamente en «%1» desde ahora, sin abrir el diálogo de "
                          "impresión? Puede cambiarlo en Ajustes > Impresora.")
        .arg(printer);
}

QString acceptText(const QString& printer)
{
    return QStringLiteral("Imprimir directamente en ") + printer;
}

QString keepAskingText()
{
    return QStringLiteral("Seguir preguntando");
}

} // namespace DirectPrintOffer
