/*
 * Builds the receipt texts that depend on the sale or on settings: the payment rows and the
 * sentence under an electronic document.
 */
#include "services/receipt/receipt_texts.h"

#include "core/payment_split.h"

namespace ReceiptTexts {

std::vector<std::pair<QString, double>> paymentLines(const Sale& sale)
{
    std::vector<std::pair<QString, double>> lines;
    // A single recorded payment still counts as split when its method differs from the sale's own,
    // so the row names the method really used. With no payments recorded, the sale's method and
    // amountPaid make the one row.
    const bool split = sale.payments.size() > 1
                    || (sale.payments.size() == 1 && sale.payments.first().method != sale.paymentMethod);
    if (!split) {
        lines.emplace_back(QStringLiteral("Pago (") + sale.paymentMethod + QStringLiteral("):"), sale.amountPaid);
        return lines;
    }
    // Credit shows the amount applied, other methods what was tendered: 50 handed over for 30
    // prints 50.
    for (const PaymentSplit::Applied& p : sale.payments) {
        if (p.method == PaymentSplit::creditMethod)
            lines.emplace_back(p.method + QLatin1Char(':'), p.amount.toDouble());
        else
            lines.emplace_back(QStringLiteral("Pago (") + p.method + QStringLiteral("):"), p.tendered.toDouble());
    }
    return lines;
}

QString closingSentence(const QString& title, const QString& sunatUrl)
{
    QString sentence = QStringLiteral("Representación impresa de la ") + title;
    if (!sunatUrl.isEmpty())
        sentence += QStringLiteral(". Consulte su comprobante en ") + sunatUrl;
    return sentence;
}

} // namespace ReceiptTexts
