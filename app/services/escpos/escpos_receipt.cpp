#include "services/escpos/escpos_receipt.h"

#include "core/cents.h"
#include "core/dates.h"
#include "core/quantities.h"

#include <QImage>
#include <cmath>

int EscPosLayout::columns() const
{
    if (paper == Paper::Mm58)
        return 32;
    return fontB ? 42 : 48;
}

int EscPosLayout::widthDots() const
{
    return paper == Paper::Mm58 ? 384 : 576;
}

namespace EscPosReceipt {

QStringList wrap(const QString& text, int width)
{
    QStringList lines;
    width = std::max(width, 1);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QString current;
        const QStringList words = paragraph.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            while (word.size() > width) {
                if (!current.isEmpty()) {
                    lines << current;
                    current.clear();
                }
                lines << word.left(width);
                word = word.mid(width);
            }
            if (current.isEmpty())
                current = word;
            else if (current.size() + 1 + word.size() <= width)
                current += QLatin1Char(' ') + word;
            else {
                lines << current;
                current = word;
            }
        }
        if (!current.isEmpty())
            lines << current;
    }
    return lines;
}

QStringList labelValue(const QString& label, const QString& value, int width)
{
    const QString l = label.simplified();
    const QString v = value.simplified();
    if (l.size() + 1 + v.size() <= width)
        return {l + QString(width - l.size() - v.size(), QLatin1Char(' ')) + v};
    QStringList lines = wrap(l, width);
    for (const QString& part : wrap(v, width))
        lines << QString(width - part.size(), QLatin1Char(' ')) + part;
    return lines;
}

namespace {

QImage logoOf(const Company& company)
{
    if (company.logo.trimmed().isEmpty())
        return {};
    const auto decoded =
        QByteArray::fromBase64Encoding(company.logo.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return QImage::fromData(*decoded);
}

class Writer {
public:
    Writer(const EscPosLayout& layout) : m_layout(layout), m_out(layout.codePage)
    {
        m_out.initialise();
        if (layout.paper == EscPosLayout::Paper::Mm80 && layout.fontB)
            m_out.fontB(true);
    }

    int width() const { return m_layout.columns(); }
    EscPosEncoder& out() { return m_out; }

    void lines(const QStringList& lines)
    {
        for (const QString& l : lines)
            m_out.line(l);
    }
    void centred(const QString& text, bool strong = false)
    {
        m_out.align(EscPosEncoder::Align::Centre);
        if (strong)
            m_out.bold(true);
        lines(wrap(text, width()));
        if (strong)
            m_out.bold(false);
        m_out.align(EscPosEncoder::Align::Left);
    }
    // Bold and double size: half the columns.
    void heading(const QString& text)
    {
        m_out.align(EscPosEncoder::Align::Centre).bold(true).doubleSize(true);
        lines(wrap(text, width() / 2));
        m_out.doubleSize(false).bold(false).align(EscPosEncoder::Align::Left);
    }
    void pair(const QString& label, const QString& value, bool strong = false)
    {
        if (strong)
            m_out.bold(true);
        lines(labelValue(label, value, width()));
        if (strong)
            m_out.bold(false);
    }
    void divider() { m_out.line(QString(width(), QLatin1Char('-'))); }
    void logo(const QImage& image)
    {
        if (image.isNull())
            return;
        // About as high as the roll receipt's logo, never wider than half
        // the paper.
        QImage scaled = image.scaled(m_layout.widthDots() / 2, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_out.align(EscPosEncoder::Align::Centre).raster(scaled, m_layout.widthDots());
        m_out.align(EscPosEncoder::Align::Left);
    }
    void finish()
    {
        m_out.feed(3).cut();
    }

private:
    EscPosLayout m_layout;
    EscPosEncoder m_out;
};

QString money(double amount, const QString& symbol)
{
    return Cents::orZero(amount).format(symbol);
}

} // namespace

QByteArray build(const ReceiptContent& c, const EscPosLayout& layout)
{
    const Company& company = c.company;
    const Sale& sale = c.sale;
    const QString symbol = company.currencySymbol;
    Writer w(layout);
    w.logo(logoOf(company));
    w.heading(company.name.toUpper());
    if (!company.legalName.trimmed().isEmpty() && company.legalName.trimmed() != company.name.trimmed())
        w.centred(company.legalName);
    if (!company.ruc.isEmpty())
        w.centred(QStringLiteral("RUC: ") + company.ruc);
    if (!company.address.isEmpty())
        w.centred(company.address);
    if (!company.phone.isEmpty())
        w.centred(QStringLiteral("Tel: ") + company.phone);
    if (!sale.branchName.isEmpty())
        w.centred(QStringLiteral("Sucursal: ") + sale.branchName, true);
    w.out().feed(1);
    w.centred(ReceiptDocument::title(c.cpe), true);
    w.centred(ReceiptDocument::number(sale, c.cpe), true);
    if (sale.isWholesale())
        w.centred(QStringLiteral("VENTA AL POR MAYOR"), true);
    w.divider();

    w.pair(QStringLiteral("Fecha:"), Dates::full(sale.date));
    w.pair(QStringLiteral("Cliente:"), sale.customerName);
    if (!sale.customerDoc.isEmpty())
        w.pair(QStringLiteral("Doc:"), sale.customerDoc);
    w.pair(QStringLiteral("Atendido por:"), sale.userName);
    w.divider();

    const int width = w.width();
    // DESCRIPCIÓN | CANT | IMPORTE in 5 : 2 : 3 parts.
    const int importe = width * 3 / 10;
    const int cant = width * 2 / 10;
    const int desc = width - cant - importe;
    w.out().bold(true);
    w.out().line(QStringLiteral("DESCRIPCIÓN").leftJustified(desc) + QStringLiteral("CANT").rightJustified(cant) +
                 QStringLiteral("IMPORTE").rightJustified(importe));
    w.out().bold(false);
    for (const SaleItem& item : sale.items) {
        w.lines(wrap(item.productName, width));
        w.pair(Quantities::format(item.quantity) + QStringLiteral(" x ") + money(item.unitPrice, symbol),
               money(item.total, symbol));
    }
    w.divider();

    w.pair(QStringLiteral("OP. GRAVADA:"), money(sale.subtotal, symbol));
    if (sale.discount > 0)
        w.pair(QStringLiteral("DESCUENTO:"), QStringLiteral("- ") + money(sale.discount, symbol));
    w.pair(company.taxName + QStringLiteral(" (") + QString::number(std::llround(company.taxRate)) +
               QStringLiteral("%):"),
           money(sale.tax, symbol));
    w.pair(QStringLiteral("TOTAL:"), money(sale.total, symbol), true);
    w.pair(QStringLiteral("Pago (") + sale.paymentMethod + QStringLiteral("):"), money(sale.amountPaid, symbol));
    if (sale.changeGiven > 0)
        w.pair(QStringLiteral("Vuelto:"), money(sale.changeGiven, symbol));
    w.divider();

    w.out().align(EscPosEncoder::Align::Centre);
    w.out().qr(ReceiptDocument::qrText(company, sale, c.cpe).toUtf8(),
               layout.paper == EscPosLayout::Paper::Mm58 ? 5 : 6);
    w.out().line(QString());
    w.out().align(EscPosEncoder::Align::Left);
    if (!company.receiptFooter.trimmed().isEmpty())
        w.centred(company.receiptFooter);
    if (!c.cpe) {
        w.centred(QStringLiteral("Documento interno - no constituye comprobante fiscal"));
    } else {
        if (const auto status = ReceiptDocument::statusLine(*c.cpe))
            w.centred(*status, true);
        if (!c.cpe->hash.isEmpty())
            w.centred(QStringLiteral("Hash: ") + c.cpe->hash);
        QString sentence = QStringLiteral("Representacion impresa de la ") + ReceiptDocument::title(c.cpe);
        if (!c.sunatUrl.isEmpty())
            sentence += QStringLiteral(". Consulte su comprobante en ") + c.sunatUrl;
        w.centred(sentence);
    }
    w.finish();
    return w.out().bytes();
}

QByteArray testTicket(const Company& company, const EscPosLayout& layout)
{
    Writer w(layout);
    w.heading(QStringLiteral("PRUEBA DE IMPRESIÓN"));
    w.centred(company.name);
    w.divider();
    w.out().line(QStringLiteral("Acentos: áéíóú ÁÉÍÓÚ ñ Ñ ü ¿? ¡!"));
    w.pair(QStringLiteral("Columnas:"), QString::number(w.width()));
    w.pair(QStringLiteral("Importe:"), money(12.5, company.currencySymbol), true);
    w.out().line(QString(w.width(), QLatin1Char('=')));
    w.finish();
    return w.out().bytes();
}

} // namespace EscPosReceipt
