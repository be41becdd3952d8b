/*
 * Builds the form for a company's receipt settings and turns its texts into a changed Company
 * record. The constructor lays out the fields and _fill loads them from the session's company,
 * keeping that record in m_shown. On a click, _save gathers the texts, lets apply merge them into
 * a copy of the record, and hands both the old and the new one to the AuthProvider. After a
 * successful save the form is filled again from the session, which renews m_shown for the next
 * save.
 */
#include "ui/settings/receipt_tab.h"
#include "ui/widgets/column_limit.h"

#include "core/decimal_text.h"
#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "ui/settings/labeled_field.h"
#include "ui/settings/settings_card.h"
#include "ui/settings/wrapping_label.h"
#include "ui/settings/toggle_switch.h"
#include "ui/theme/theme.h"
#include "ui/widgets/snack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

ReceiptTab::ReceiptTab(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("receiptTab"));
    auto* card = new SettingsCard(QStringLiteral("receiptCard"));
    QVBoxLayout* column = card->column();

    m_series = new LabeledField(QStringLiteral("receiptSeries"), QStringLiteral("Serie"), QStringLiteral("Ej: NV01"), card);
    limitToColumn(m_series->edit(), "companies", "receipt_series");
    m_next = new LabeledField(QStringLiteral("receiptNext"), QStringLiteral("Próximo número"), {}, card);
    // The hint only steers on-screen keyboards towards digits. It does not restrict what can be
    // typed or pasted, so apply still has to check the text.
    m_next->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    // Equal stretch gives both fields the same width, and top alignment keeps their inputs level
    // when one field grows taller than the other.
    first->addWidget(m_series, 1, Qt::AlignTop);
    first->addWidget(m_next, 1, Qt::AlignTop);
    column->addLayout(first);

    m_taxName = new LabeledField(QStringLiteral("receiptTaxName"), QStringLiteral("Nombre del impuesto"),
                                 QStringLiteral("IGV, IVA..."), card);
    limitToColumn(m_taxName->edit(), "companies", "tax_name");
    m_taxRate = new LabeledField(QStringLiteral("receiptTaxRate"), QStringLiteral("Tasa (%)"), QStringLiteral("Perú: 18"),
                                 card);
    m_taxRate->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_symbol = new LabeledField(QStringLiteral("receiptSymbol"), QStringLiteral("Moneda"), QStringLiteral("S/, $, ..."),
                                card);
    limitToColumn(m_symbol->edit(), "companies", "currency_symbol");
    auto* second = new QHBoxLayout;
    second->setSpacing(12);
    second->addWidget(m_taxName, 1, Qt::AlignTop);
    second->addWidget(m_taxRate, 1, Qt::AlignTop);
    second->addWidget(m_symbol, 1, Qt::AlignTop);
    column->addLayout(second);

    auto* includeRow = new QHBoxLayout;
    includeRow->setSpacing(12);
    auto* includeTexts = new QVBoxLayout;
    includeTexts->setSpacing(2);
    auto* includeTitle = new QLabel(QStringLiteral("Los precios ya incluyen el impuesto"), card);
    Theme::setTextRole(includeTitle, Theme::TextRole::strong);
    auto* includeLine =
        new WrappingLabel(QStringLiteral("Recomendado en retail: el precio del producto es el precio final"), card);
    Theme::setTextRole(includeLine, Theme::TextRole::caption);
    includeTexts->addWidget(includeTitle);
    includeTexts->addWidget(includeLine);
    // The texts take all the spare width, which pushes the switch to the end of the row.
    includeRow->addLayout(includeTexts, 1);
    m_includeTax = new ToggleSwitch(QStringLiteral("receiptIncludeTax"), card);
    includeRow->addWidget(m_includeTax, 0, Qt::AlignVCenter);
    column->addLayout(includeRow);

    m_footer = new LabeledField(QStringLiteral("receiptFooter"), QStringLiteral("Pie del ticket"),
                                QStringLiteral("Mensaje final, ej: Gracias por su compra"), card);
    limitToColumn(m_footer->edit(), "companies", "receipt_footer");
    column->addWidget(m_footer);

    m_save = card->addSaveButton(QStringLiteral("receiptSaveButton"));

    card->fillTab(this);

    // Without a company the fields stay empty, and _save returns early for as long as there is
    // none.
    if (const auto& company = m_auth.company())
        _fill(*company);
    connect(m_save, &QPushButton::clicked, this, [this]() { fireAndForget(_save()); });
}

void ReceiptTab::_fill(const Company& company)
{
    // Kept in step with the fields: _save compares against this record, so filling the fields
    // without updating it would make old values look like edits.
    m_shown = company;
    m_series->setText(company.receiptSeries);
    m_next->setText(QString::number(company.receiptNextNumber));
    m_taxRate->setText(LabeledField::numberText(company.taxRate));
    m_taxName->setText(company.taxName);
    m_symbol->setText(company.currencySymbol);
    m_footer->setText(company.receiptFooter);
    m_includeTax->setChecked(company.pricesIncludeTax);
}

// Works on its own copy of the company, so whatever the tab does not edit keeps its value. For
// example, series " nv02 ", next number "abc" and tax name "" give series "NV02", the previous
// next number, tax name "IGV" and false as the second member.
std::pair<Company, bool> ReceiptTab::apply(Company company, const Texts& texts)
{
    const QString series = texts.series.trimmed().toUpper();
    company.receiptSeries = series.isEmpty() ? QStringLiteral("NV01") : series;
    bool takesNext = false;
    bool ok = false;
    // The whole trimmed text must be an integer: " 25 " gives 25, while "12a", an empty text or a
    // number too large for 64 bits leaves ok false. "0" parses but is refused by the test for 1 or
    // more.
    const qlonglong next = texts.next.trimmed().toLongLong(&ok);
    if (ok && next >= 1) {
        company.receiptNextNumber = next;
        takesNext = true;
    }
    // A text that does not parse leaves the company's rate as it was, without telling the caller.
    if (const std::optional<double> rate = parseDecimalText(texts.taxRate.trimmed()))
        company.taxRate = *rate;
    const QString taxName = texts.taxName.trimmed();
    company.taxName = taxName.isEmpty() ? QStringLiteral("IGV") : taxName;
    const QString symbol = texts.symbol.trimmed();
    company.currencySymbol = symbol.isEmpty() ? QStringLiteral("S/") : symbol;
    // Unlike the series, tax name and symbol, the footer has no fallback, so clearing the field
    // stores an empty footer.
    company.receiptFooter = texts.footer.trimmed();
    company.pricesIncludeTax = texts.includeTax;
    return {company, takesNext};
}

QCoro::Task<void> ReceiptTab::_save()
{
    // A click that arrives while an earlier save is still waiting is dropped.
    if (m_saving || !m_auth.company())
        co_return;
    // The tab can be destroyed while the save is awaited, so no member may be touched afterwards
    // until this pointer has been checked.
    QPointer<ReceiptTab> self(this);
    // The texts are copied before the wait, so typing during the save does not change what is
    // stored.
    Texts texts;
    texts.series = m_series->text();
    texts.next = m_next->text();
    texts.taxRate = m_taxRate->text();
    texts.taxName = m_taxName->text();
    texts.symbol = m_symbol->text();
    texts.footer = m_footer->text();
    texts.includeTax = m_includeTax->isChecked();
    // m_shown serves as the base only while it belongs to the session's company. If the tab was
    // filled from another company, or never filled, the session's current record is used, so the
    // texts are not merged into the wrong record.
    const Company shown = m_shown.id == m_auth.company()->id ? m_shown : *m_auth.company();
    const Company company = ReceiptTab::apply(shown, texts).first;
    m_saving = true;
    m_save->setEnabled(false);
    // The error is held as text and shown after the check on self, because the snack needs a
    // living tab.
    QString failure;
    try {
        co_await m_auth.saveCompany(shown, company);
    } catch (const std::exception& e) {
        failure = SettingsCard::failureText(e);
    }
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    // On failure the fields keep what was typed and m_shown stays unchanged, so the user can press
    // the button again.
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        co_return;
    }
    // The fields show what is stored now.
    if (const auto& saved = m_auth.company())
        _fill(*saved);
    // The fields already hold the stored forms at this point, for instance "NV01" where the series
    // was left empty.
    showSnack(this, QStringLiteral("Configuración del comprobante guardada"));
    emit saved();
}
