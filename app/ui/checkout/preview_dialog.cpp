/*
 * Shows the receipt or invoice as it would be issued and makes the cashier choose between going
 * back and issuing it. The constructor does nearly all the work, building the card from top to
 * bottom out of the company, the checkout state and the cart lines. Each text it places is also
 * appended to m_texts, so the order of the building code is the order texts() returns. The
 * remaining methods control how the dialog ends: Escape and window closing are refused, and
 * done(), reached from both buttons, lifts the block on closing.
 */
#include "ui/checkout/preview_dialog.h"

#include "core/money.h"
#include "core/quantities.h"
#include "core/sale_amounts.h"
#include "core/tax_type.h"
#include "ui/theme/theme.h"
#include "ui/widgets/responsive.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

PreviewDialog::PreviewDialog(const Company& company, const Checkout::CheckoutState& s, const QList<CartLine>& lines,
                             [[maybe_unused]] double cartTotal, double discount, QWidget* parent)
    : QDialog(parent)
{
    // Kind "01" is the factura; any other kind is worded and titled as a boleta.
    const bool factura = s.kind == QStringLiteral("01");
    const QString word = factura ? QStringLiteral("factura") : QStringLiteral("boleta");
    const QString sym = company.currencySymbol;
    setObjectName(QStringLiteral("previewDialog"));
    setWindowTitle(QStringLiteral("Vista previa - ") + word);
    setModal(true);
    setFixedWidth(dialogWidth(parent, 400) + 48);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 14);
    outer->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Vista previa - ") + word, this);
    Theme::setClass(heading, QStringLiteral("title"));
    outer->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* card = new QFrame(scroll);
    card->setObjectName(QStringLiteral("previewCard"));
    Theme::setClass(card, QStringLiteral("card"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(4);
    scroll->setWidget(card);
    outer->addWidget(scroll, 1);

    // Adds one full-width text to the card and records it in m_texts and in the label's property.
    // Plain text is forced because QLabel otherwise guesses the format, and a name containing
    // markup would be rendered instead of shown as typed.
    auto addText = [this, card, col](const QString& text, Theme::TextRole role, Qt::Alignment align) {
        auto* l = new QLabel(text, card);
        l->setObjectName(QStringLiteral("previewRow"));
        l->setProperty("rowText", text);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(align);
        Theme::setTextRole(l, role);
        col->addWidget(l);
        m_texts << text;
        return l;
    };
    // Adds a caption and its value side by side but records them as one string, for example
    // "Cliente: CLIENTES VARIOS". Only the value label carries the object name and the property,
    // so a row is found once.
    auto addPair = [this, card, col](const QString& label, const QString& value, bool strong = false) {
        auto* row = new QWidget(card);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* l = new QLabel(label, row);
        l->setTextFormat(Qt::PlainText);
        auto* v = new QLabel(value, row);
        v->setObjectName(QStringLiteral("previewRow"));
        v->setProperty("rowText", label + QLatin1Char(' ') + value);
        v->setTextFormat(Qt::PlainText);
        v->setWordWrap(true);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Theme::setTextRole(l, strong ? Theme::TextRole::heading : Theme::TextRole::small);
        Theme::setTextRole(v, strong ? Theme::TextRole::heading : Theme::TextRole::body);
        h->addWidget(l);
        h->addWidget(v, 1);
        col->addWidget(row);
        m_texts << label + QLatin1Char(' ') + value;
    };

    // 1. The issuer.
    const QString issuer = company.legalName.trimmed().isEmpty() ? company.name : company.legalName;
    addText(issuer, Theme::TextRole::heading, Qt::AlignHCenter);
    if (!company.ruc.isEmpty())
        addText(QStringLiteral("RUC: ") + company.ruc, Theme::TextRole::caption, Qt::AlignHCenter);
    if (!company.address.isEmpty())
        addText(company.address, Theme::TextRole::caption, Qt::AlignHCenter);

    // 2. The framed block.
    auto* frame = new QFrame(card);
    Theme::setClass(frame, QStringLiteral("outlined"));
    auto* fl = new QVBoxLayout(frame);
    fl->setContentsMargins(8, 6, 8, 6);
    const QString docTitle = factura ? QStringLiteral("FACTURA ELECTRÓNICA") : QStringLiteral("BOLETA DE VENTA ELECTRÓNICA");
    // Only the series is shown, F001 or B001, with a placeholder where the number would stand.
    const QString docNumber = QStringLiteral("N° ") + (factura ? QStringLiteral("F001") : QStringLiteral("B001")) +
                              QStringLiteral("-(se asigna al emitir)");
    // These two labels belong in the frame while addText() writes straight into the card's column,
    // so they are built here and must add themselves to m_texts.
    for (const QString& t : {docTitle, docNumber}) {
        auto* l = new QLabel(t, frame);
        l->setObjectName(QStringLiteral("previewRow"));
        l->setProperty("rowText", t);
        l->setAlignment(Qt::AlignHCenter);
        Theme::setTextRole(l, Theme::TextRole::strong);
        fl->addWidget(l);
        m_texts << t;
    }
    col->addSpacing(6);
    col->addWidget(frame);
    col->addSpacing(6);

    // 3. Date and customer.
    const bool sin = s.docType == QStringLiteral("SIN");
    addPair(QStringLiteral("Fecha:"), QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    // With document type SIN the typed name and number are not read; a fixed customer name and a
    // dash stand in for them.
    addPair(QStringLiteral("Cliente:"), sin ? QStringLiteral("CLIENTES VARIOS") : s.name.trimmed());
    const bool rucLabel = factura || s.docType == QStringLiteral("RUC");
    addPair(rucLabel ? QStringLiteral("RUC:") : QStringLiteral("Documento:"),
            sin ? QStringLiteral("-") : s.docType + QLatin1Char(' ') + s.docNumber.trimmed());
    if (!s.address.trimmed().isEmpty())
        addPair(QStringLiteral("Dirección:"), s.address.trimmed());

    auto* div1 = new QFrame(card);
    Theme::setClass(div1, QStringLiteral("divider"));
    col->addWidget(div1);

    // 4. The lines.
    // A line's own discount on a row under it, as the document prints it.
    Cents lineDiscounts;
    // The row shows the gross amount and the discount follows on its own row, while the tax
    // figures further down start from amount().
    for (const CartLine& l : lines) {
        addPair(Quantities::format(l.quantity) + QStringLiteral(" x ") + l.product.name, l.grossAmount().format(sym));
        if (l.hasDiscount())
            addPair(QStringLiteral("Descuento del ítem"), QStringLiteral("- ") + l.discountCents().format(sym));
        // Summed for the single "Descuento:" row among the amounts.
        lineDiscounts += l.discountCents();
    }

    auto* div2 = new QFrame(card);
    Theme::setClass(div2, QStringLiteral("divider"));
    col->addWidget(div2);

    // 5. Amounts.
    // The figures the sale will store, each base by its tax type.
    QList<TaxedLine> taxed;
    // Each product's own tax type is resolved against the company's rate, so one sale can mix
    // taxed and untaxed lines.
    for (const CartLine& l : lines)
        taxed.append(TaxedLine{l.amount(), TaxTypes::resolve(l.product.taxType, company.taxRate)});
    SaleAmounts m;
    // If the company's rate makes the calculation throw, it is repeated with a rate of zero, so
    // that the exception does not leave the constructor and the preview still opens.
    try {
        m = SaleAmounts::of(taxed, Cents::orZero(discount), company.taxRate, company.pricesIncludeTax);
    } catch (const std::exception&) {
        m = SaleAmounts::of(taxed, Cents::orZero(discount), 0, company.pricesIncludeTax);
    }
    // The taxed base is printed even when it is zero; the exonerada and inafecta rows appear only
    // above zero.
    addPair(QStringLiteral("Op. gravada:"), m.gravada.format(sym));
    if (m.exonerada > Cents())
        addPair(QStringLiteral("Op. exonerada:"), m.exonerada.format(sym));
    if (m.inafecta > Cents())
        addPair(QStringLiteral("Op. inafecta:"), m.inafecta.format(sym));
    // Joins the discount on the sale with those on the lines: 2.00 and 1.50 print as one row of
    // 3.50. The row is left out when both are zero.
    if (const Cents allDiscounts = m.discount + lineDiscounts; allDiscounts > Cents())
        addPair(QStringLiteral("Descuento:"), QStringLiteral("- ") + allDiscounts.format(sym));
    addPair(company.taxName + QStringLiteral(" (") + TaxTypes::rateText(company.taxRate) + QStringLiteral("%):"),
            m.tax.format(sym));
    // The total is the checkout state's own figure and not a sum of the rows above, so a change to
    // how those amounts are worked out does not move it.
    addPair(QStringLiteral("TOTAL:"), Money::format(s.total, sym), true);
    addPair(QStringLiteral("Pago:"), s.paymentMethod());
    for (const QString& option : s.optionLabels())
        addPair(QStringLiteral("Incluye:"), option);

    // 6. The note.
    auto* note = new QLabel(QStringLiteral("Revise los datos del cliente: una vez emitido, el comprobante no se puede "
                                           "modificar (solo anular con nota de crédito)."),
                            this);
    // The note sits outside the scroll area and stays in view however long the sale is.
    note->setObjectName(QStringLiteral("previewNote"));
    note->setWordWrap(true);
    Theme::setTextRole(note, Theme::TextRole::warning);
    outer->addWidget(note);
    m_texts << note->text();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* back = new QPushButton(QStringLiteral("Volver y corregir"), this);
    back->setObjectName(QStringLiteral("previewBack"));
    Theme::setClass(back, QStringLiteral("text"));
    back->setAutoDefault(false);
    // The trailing underscore is needed because emit is a Qt macro.
    auto* emit_ = new QPushButton(Theme::icon(QStringLiteral("send"), Qt::white, 18), QStringLiteral("Emitir ") + word,
                                  this);
    emit_->setObjectName(QStringLiteral("previewEmit"));
    Theme::setClass(emit_, QStringLiteral("primary"));
    // Enter issues the document. The back button has auto-default switched off, so it does not
    // become the default when it gets the focus.
    emit_->setDefault(true);
    buttons->addWidget(back);
    buttons->addWidget(emit_);
    outer->addLayout(buttons);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(emit_, &QPushButton::clicked, this, &QDialog::accept);
    emit_->setFocus();
    // The height is the hint plus 40, capped at 640: a hint of 500 gives 540, one of 700 gives 640
    // and the card scrolls.
    resize(width(), std::min(640, sizeHint().height() + 40));
}

void PreviewDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog turns Escape into reject(), so the key is consumed before it gets there. Other keys,
    // Enter included, keep their usual effect.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PreviewDialog::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar or the system arrives here with the flag still down and is
    // ignored.
    if (!m_closing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void PreviewDialog::done(int result)
{
    // accept() and reject() both come through here. The flag must be raised before the base call,
    // because QDialog::done() may itself send a close event, which closeEvent() would otherwise
    // refuse.
    m_closing = true;
    QDialog::done(result);
}
