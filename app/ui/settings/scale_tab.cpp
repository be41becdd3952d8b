/*
 * Edits the rules for reading the company's scale labels and stores them through the session. The
 * constructor builds the controls, and _fill() sets them from a Company and keeps that copy in
 * m_shown. _save() writes the controls over the copy and passes both records to the session; after
 * a good save the form is filled again, so the next one starts from the stored record. The serial
 * port card shares the page but has its own save button.
 */
#include "ui/settings/scale_tab.h"

#include "core/fire_and_forget.h"
#include "services/scale/scale_scan.h"
#include "state/auth_provider.h"
#include "ui/settings/scale_port_card.h"
#include "ui/settings/settings_card.h"
#include "ui/settings/wrapping_label.h"
#include "ui/widgets/snack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>

ScaleTab::ScaleTab(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("scaleTab"));
    auto* card = new SettingsCard(QStringLiteral("scaleCard"));
    QVBoxLayout* column = card->column();

    column->addWidget(new WrappingLabel(
        QStringLiteral("Etiquetas de la balanza (EAN-13): prefijos que imprime, dígitos del código de balanza del "
                       "producto y si la etiqueta lleva el peso en gramos o el precio."),
        card));
    auto* title = new QLabel(QStringLiteral("Prefijos de las etiquetas"), card);
    title->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
    column->addWidget(title);
    auto* grid = new QGridLayout;
    // Five checks to a row: 20 to 24 go in row 0 and 25 to 29 in row 1, so 27 sits at row 1,
    // column 2. They are appended in order, because _fill() and _save() find prefix p at index p -
    // 20.
    for (int p = 20; p <= 29; ++p) {
        auto* check = new QCheckBox(QString::number(p), card);
        check->setObjectName(QStringLiteral("scalePrefix%1").arg(p));
        grid->addWidget(check, (p - 20) / 5, (p - 20) % 5);
        m_prefixes << check;
    }
    column->addLayout(grid);

    column->addWidget(new QLabel(QStringLiteral("Dígitos del código de balanza"), card));
    m_digits = new QSpinBox(card);
    m_digits->setObjectName(QStringLiteral("scaleCodeDigits"));
    m_digits->setRange(1, 8);
    column->addWidget(m_digits);

    column->addWidget(new QLabel(QStringLiteral("La etiqueta lleva"), card));
    m_carries = new QComboBox(card);
    m_carries->setObjectName(QStringLiteral("scaleCarries"));
    m_carries->addItem(QStringLiteral("El peso (gramos)"), QStringLiteral("peso"));
    m_carries->addItem(QStringLiteral("El precio"), QStringLiteral("precio"));
    column->addWidget(m_carries);

    m_save = card->addSaveButton(QStringLiteral("scaleSaveButton"));
    // The card was made without a parent; here it and the port card go into the tab's page, which
    // then owns them.
    card->fillTab(this, {new ScalePortCard(m_auth.database())});

    if (const auto& company = m_auth.company())
        _fill(*company);
    connect(m_save, &QPushButton::clicked, this, [this]() { fireAndForget(_save()); });
}

void ScaleTab::_fill(const Company& company)
{
    m_shown = company;
    const ScaleLabelSettings s = ScaleScan::settingsOf(company);
    for (int p = 20; p <= 29; ++p)
        m_prefixes.at(p - 20)->setChecked(s.hasPrefix(p));
    m_digits->setValue(s.codeDigits);
    // The indexes follow the order of the addItem() calls in the constructor: 0 for the weight, 1
    // for the price.
    m_carries->setCurrentIndex(s.carries == ScaleLabelSettings::Carries::Price ? 1 : 0);
}

QCoro::Task<void> ScaleTab::_save()
{
    if (m_saving || !m_auth.company())
        co_return;
    QPointer<ScaleTab> self(this);
    ScaleLabelSettings s;
    for (int p = 20; p <= 29; ++p)
        s.setPrefix(p, m_prefixes.at(p - 20)->isChecked());
    // The edit starts from the record the form was filled from. If the session has moved to
    // another company, that company's current record is the base instead, so the old one's other
    // fields are not carried over.
    const Company shown = m_shown.id == m_auth.company()->id ? m_shown : *m_auth.company();
    Company company = shown;
    company.scalePrefixes = s.prefixesText();
    company.scaleCodeDigits = ScaleLabelSettings::boundedCodeDigits(m_digits->value());
    company.scaleCarries = m_carries->currentData().toString();
    m_saving = true;
    m_save->setEnabled(false);
    QString failure;
    try {
        co_await m_auth.saveCompany(shown, company);
    } catch (const std::exception& e) {
        failure = SettingsCard::failureText(e);
    }
    // The tab can be destroyed during the wait; its members are touched only after this check.
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        co_return;
    }
    if (const auto& stored = m_auth.company())
        _fill(*stored);
    showSnack(this, QStringLiteral("Configuración de la balanza guardada"));
    emit saved();
}
