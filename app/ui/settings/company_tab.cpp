/*
 * Edits the company's logo, names, RUC and contact data and stores them together on request. The
 * constructor builds the card, fills the fields from the session's company and connects the
 * signals last. Edits stay in the fields and in m_pendingLogo until _save() builds a changed copy
 * of m_shown from them and hands both to AuthProvider. A RUC that is typed or searched goes
 * through _lookupRuc(), which fills the names and the address without storing them. The coroutines
 * hold a QPointer to the tab and check it after a wait, because the tab may be gone by then.
 */
#include "ui/settings/company_tab.h"
#include "ui/widgets/column_limit.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "platform/file_dialogs.h"
#include "services/lookup/consulta_doc.h"
#include "services/receipt/company_logo.h"
#include "state/auth_provider.h"
#include "ui/settings/labeled_field.h"
#include "ui/settings/logo_image.h"
#include "ui/settings/settings_card.h"
#include "ui/settings/wrapping_label.h"
#include "ui/invoicing/system_file_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// Side of the square logo preview in pixels. _showLogo() subtracts a margin from it, so a change
// here also changes the size of the scaled picture.
constexpr int logoBox = 92;

} // namespace

CompanyTab::CompanyTab(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("companyTab"));
    SystemFileDialog::install();
    auto* card = new SettingsCard(QStringLiteral("companyCard"));
    QVBoxLayout* column = card->column();

    // The logo block.
    auto* logoRow = new QHBoxLayout;
    logoRow->setSpacing(16);
    m_logoPreview = new QLabel(card);
    m_logoPreview->setObjectName(QStringLiteral("companyLogoPreview"));
    m_logoPreview->setFixedSize(logoBox, logoBox);
    m_logoPreview->setAlignment(Qt::AlignCenter);
    m_logoPreview->setStyleSheet(QStringLiteral("QLabel#companyLogoPreview { background: #F3F4F6; border: 1px solid %1; "
                                                "border-radius: 12px; color: #9CA3AF; }")
                                     .arg(Theme::border.name()));
    logoRow->addWidget(m_logoPreview, 0, Qt::AlignTop);
    auto* logoTextBox = new QWidget(card);
    QSizePolicy logoPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height-for-width flag lets the row layout ask this box how tall it must be at a given
    // width, which the long wrapped hint inside it needs.
    logoPolicy.setHeightForWidth(true);
    logoTextBox->setSizePolicy(logoPolicy);
    auto* logoText = new QVBoxLayout(logoTextBox);
    logoText->setContentsMargins(0, 0, 0, 0);
    logoText->setSpacing(6);
    auto* logoTitle = new QLabel(QStringLiteral("Logo de la empresa"), card);
    logoTitle->setStyleSheet(QStringLiteral("QLabel { font-size: 15px; font-weight: 600; }"));
    logoText->addWidget(logoTitle);
    auto* logoHint = new WrappingLabel(QStringLiteral("Se imprime en la cabecera de la nota de venta y se sincroniza a todas las "
                                               "sucursales. Ideal: imagen sencilla y de buen contraste (se ajusta sola "
                                               "al ancho del ticket)."),
                                card);
    logoHint->setObjectName(QStringLiteral("companyLogoHint"));
    Theme::setClass(logoHint, QStringLiteral("muted"));
    logoText->addWidget(logoHint);
    auto* logoButtons = new QHBoxLayout;
    logoButtons->setSpacing(8);
    m_logoButton = new QPushButton(Theme::icon(QStringLiteral("upload"), Theme::seed, 18), QString(), card);
    m_logoButton->setObjectName(QStringLiteral("companyLogoButton"));
    m_logoRemove = new QPushButton(Theme::icon(QStringLiteral("delete"), Theme::error, 18), QStringLiteral("Quitar"), card);
    m_logoRemove->setObjectName(QStringLiteral("companyLogoRemove"));
    m_logoRemove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(Theme::error.name()));
    logoButtons->addWidget(m_logoButton);
    logoButtons->addWidget(m_logoRemove);
    logoButtons->addStretch(1);
    logoText->addLayout(logoButtons);
    logoRow->addWidget(logoTextBox, 1);
    column->addLayout(logoRow);

    m_name = new LabeledField(QStringLiteral("companyName"), QStringLiteral("Nombre comercial"), {}, card);
    limitToColumn(m_name->edit(), "companies", "name");
    m_legalName = new LabeledField(QStringLiteral("companyLegalName"), QStringLiteral("Razón social"), {}, card);
    limitToColumn(m_legalName->edit(), "companies", "legal_name");
    m_ruc = new LabeledField(QStringLiteral("companyRuc"), QStringLiteral("RUC"),
                             QStringLiteral("Al ingresarlo se completa la razón social"), card);
    // _lookupRuc() ignores every other length, so an automatic lookup can start only with the edit
    // that completes the eleventh character.
    m_ruc->edit()->setMaxLength(11);
    m_ruc->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_rucSearch = new QToolButton;
    m_rucSearch->setObjectName(QStringLiteral("companyRucSearch"));
    m_rucSearch->setToolTip(QStringLiteral("Buscar en SUNAT"));
    m_rucSearch->setIcon(Theme::icon(QStringLiteral("search"), Theme::seed, 22));
    m_rucSearch->setIconSize(QSize(22, 22));
    m_rucSearch->setAutoRaise(true);
    m_rucSearch->setCursor(Qt::PointingHandCursor);
    m_ruc->addTrailing(m_rucSearch);
    m_rucBusy = new Spinner(20, Theme::seed);
    m_rucBusy->setObjectName(QStringLiteral("companyRucBusy"));
    m_ruc->addTrailing(m_rucBusy);
    // The spinner and the search button take turns in the field: _setLookingUp() shows one and
    // hides the other. No lookup is running yet, so the spinner starts hidden.
    m_rucBusy->hide();
    m_phone = new LabeledField(QStringLiteral("companyPhone"), QStringLiteral("Teléfono"), {}, card);
    limitToColumn(m_phone->edit(), "companies", "phone");
    m_phone->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_address = new LabeledField(QStringLiteral("companyAddress"), QStringLiteral("Dirección"), {}, card);
    limitToColumn(m_address->edit(), "companies", "address");
    m_email = new LabeledField(QStringLiteral("companyEmail"), QStringLiteral("Correo"), {}, card);
    limitToColumn(m_email->edit(), "companies", "email");
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);

    column->addWidget(m_name);
    column->addWidget(m_legalName);
    auto* rucRow = new QHBoxLayout;
    rucRow->setSpacing(12);
    rucRow->addWidget(m_ruc, 1, Qt::AlignTop);
    rucRow->addWidget(m_phone, 1, Qt::AlignTop);
    column->addLayout(rucRow);
    column->addWidget(m_address);
    column->addWidget(m_email);

    m_save = card->addSaveButton(QStringLiteral("companySaveButton"));

    card->fillTab(this);

    // Filled before the signals are connected: only the user's typing starts
    // an automatic lookup.
    if (const auto& company = m_auth.company()) {
        // The whole record is kept, with the columns that have no field here, because _save()
        // starts from a copy of it.
        m_shown = *company;
        m_name->setText(company->name);
        m_legalName->setText(company->legalName);
        m_ruc->setText(company->ruc);
        m_phone->setText(company->phone);
        m_address->setText(company->address);
        m_email->setText(company->email);
        // Starting from the stored logo means that a save without a new picture sends the same
        // logo back and does not clear it.
        m_pendingLogo = company->logo;
    }
    _showLogo();

    connect(m_logoButton, &QPushButton::clicked, this, [this]() { fireAndForget(_pickLogo()); });
    connect(m_logoRemove, &QPushButton::clicked, this, &CompanyTab::_removeLogo);
    // textEdited is not emitted by setText(), unlike textChanged, so filling the field from code
    // does not start a lookup.
    connect(m_ruc->edit(), &QLineEdit::textEdited, this, [this]() { fireAndForget(_lookupRuc(false)); });
    connect(m_rucSearch, &QToolButton::clicked, this, [this]() { fireAndForget(_lookupRuc(true)); });
    connect(m_save, &QPushButton::clicked, this, [this]() { fireAndForget(_save()); });
}

// Draws m_pendingLogo and must be called after each change to it. The picture and the buttons
// follow different tests: a logo text that cannot be decoded shows the placeholder icon, yet the
// remove button stays visible so that the text can still be cleared.
void CompanyTab::_showLogo()
{
    const QImage image = CompanyLogo::decode(m_pendingLogo);
    const bool hasLogo = !m_pendingLogo.isEmpty();
    if (image.isNull()) {
        m_logoPreview->setPixmap(Theme::icon(QStringLiteral("image"), QColor(0x9C, 0xA3, 0xAF), 40).pixmap(40, 40));
    } else {
        // Leaves 6 pixels free on each side: 92 - 12 = 80. The proportions are kept, so an image
        // of 200 x 100 becomes 80 x 40 and is centred by the label.
        const int inner = logoBox - 12;
        m_logoPreview->setPixmap(QPixmap::fromImage(
            image.scaled(inner, inner, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    m_logoPreview->setProperty("hasLogo", !image.isNull());
    m_logoButton->setText(hasLogo ? QStringLiteral("Cambiar logo") : QStringLiteral("Subir logo"));
    m_logoRemove->setVisible(hasLogo);
}

// Asks for a file, converts it and puts the result in m_pendingLogo as Base64. The company's
// record is not touched until _save() runs.
QCoro::Task<void> CompanyTab::_pickLogo()
{
    QPointer<CompanyTab> self(this);
    FileDialogs::Request request;
    request.title = QStringLiteral("Selecciona el logo de la empresa");
    request.extensions = LogoImage::extensions();
    const std::optional<QString> path = co_await FileDialogs::askOpenPath(request);
    // No path means that no file was chosen; that ends quietly, with the pending logo unchanged.
    if (!self || !path)
        co_return;
    LogoImage::Result result;
    try {
        const std::optional<QByteArray> bytes = FileDialogs::readFile(*path, LogoImage::maxFileBytes);
        if (bytes)
            result = LogoImage::fromBytes(*bytes);
        else
            result.error = QStringLiteral("No se pudo leer la imagen");
    } catch (const std::exception& e) {
        result.error = QStringLiteral("Error al procesar la imagen: ") + errorText(e);
    }
    // A file that could not be read, an exception and a picture refused by LogoImage all arrive
    // here without Base64 text and with the reason in result.error. The earlier pending logo then
    // stays in place.
    if (!result.base64) {
        showSnack(this, result.error, true);
        co_return;
    }
    m_pendingLogo = *result.base64;
    _showLogo();
    showSnack(this, QStringLiteral("Logo cargado. Pulsa \"Guardar cambios\" para aplicarlo."));
}

void CompanyTab::_removeLogo()
{
    // Clears just the pending value. The stored logo remains until _save() sends the empty text.
    m_pendingLogo.clear();
    _showLogo();
}

// Keeps the flag behind lookingUp() and the two widgets in the RUC field in step, so the state
// should be changed only through this method.
void CompanyTab::_setLookingUp(bool busy)
{
    m_lookingUp = busy;
    m_rucSearch->setVisible(!busy);
    m_rucBusy->setVisible(busy);
}

// Looks up the RUC in the field and fills in what is found. With manual true, from the search
// button, problems are reported and a repeated number is asked again; with false, while typing, an
// incomplete or invalid number ends silently.
QCoro::Task<void> CompanyTab::_lookupRuc(bool manual)
{
    const QString ruc = m_ruc->text().trimmed();
    if (ruc.size() != 11)
        co_return;
    // Deleting the last digit and typing it again gives the same number, which is not asked a
    // second time. The search button passes this test, so it can repeat a lookup that failed.
    if (!manual && ruc == m_lastRuc)
        co_return;
    if (!rucValidoPe(ruc)) {
        if (manual)
            showSnack(this, QStringLiteral("El RUC no es válido"), true);
        co_return;
    }
    const std::optional<Company> company = m_auth.company();
    if (!company)
        co_return;
    QPointer<CompanyTab> self(this);
    // Remembered before the wait, not after the answer, so that an edit which returns to the same
    // number in the meantime does not start a second request. Numbers that failed the checks above
    // are not remembered.
    m_lastRuc = ruc;
    _setLookingUp(true);
    const DatosDoc datos = co_await ConsultaDoc::ruc(m_auth.database(), *company, ruc);
    if (!self)
        co_return;
    _setLookingUp(false);
    if (datos.encontrado) {
        // The legal name is replaced by the official one, while the trade name and the address are
        // filled only if they are blank, so that what the user wrote there is kept. A field with
        // nothing but spaces counts as blank.
        m_legalName->setText(datos.nombre);
        if (m_name->text().trimmed().isEmpty())
            m_name->setText(datos.nombre);
        if (m_address->text().trimmed().isEmpty())
            m_address->setText(datos.direccion);
        if (datos.advertencia) {
            // Both in the error colour, so that the warning is not missed;
            // the warning follows once the first message has been read.
            showSnack(this, QStringLiteral("Datos encontrados en SUNAT: ") + datos.nombre, true);
            const QString warning = *datos.advertencia;
            // The tab is the timer's context object, so the call is dropped if the tab is
            // destroyed before the delay ends.
            QTimer::singleShot(Snack::errorMs, this, [this, warning]() { showSnack(this, warning, true); });
        } else {
            showSnack(this, QStringLiteral("Datos encontrados en SUNAT: ") + datos.nombre);
        }
        co_return;
    }
    // Without a lookup service on this computer no RUC will ever be found:
    // the field says so, once, instead of a message at every RUC.
    if (datos.motivo == DatosDoc::sinServicio().motivo) {
        // The case is recognised by a reason equal to the one in sinServicio(). Returning from
        // here keeps the general message below from appearing too, even after a press of the
        // search button.
        m_ruc->setHelper(QStringLiteral("La consulta de RUC no está configurada en este equipo: escriba la razón "
                                        "social a mano."));
        co_return;
    }
    // A temporary failure is reported only when the user pressed the button; while typing it would
    // just interrupt. Other failures are shown in both cases, with a default text if the answer
    // gives no reason.
    if (manual || !datos.temporal)
        showSnack(this, datos.motivo.value_or(QStringLiteral("No se encontró el RUC")), true);
}

QCoro::Task<void> CompanyTab::_save()
{
    if (m_saving || !m_auth.company())
        co_return;
    QPointer<CompanyTab> self(this);
    // Only the fields of this tab that differ from what it showed are
    // written, onto the row as stored: no other column goes back.
    const Company shown = m_shown.id == m_auth.company()->id ? m_shown : *m_auth.company();
    // Starting from a copy keeps the columns without a field equal in both records. If only the
    // phone was edited, the two differ in the phone alone. The texts are trimmed, so spaces around
    // a stored value also make a difference.
    Company company = shown;
    company.name = m_name->text().trimmed();
    company.legalName = m_legalName->text().trimmed();
    company.ruc = m_ruc->text().trimmed();
    company.address = m_address->text().trimmed();
    company.phone = m_phone->text().trimmed();
    company.email = m_email->text().trimmed();
    company.logo = m_pendingLogo;
    // Set before the wait, so that the test at the top turns away a second save while this one is
    // running.
    m_saving = true;
    m_save->setEnabled(false);
    QString failure;
    try {
        co_await m_auth.saveCompany(shown, company);
    } catch (const std::exception& e) {
        // The message is carried out of the handler so that the check for a destroyed tab comes
        // before any widget is used.
        failure = SettingsCard::failureText(e);
    }
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        co_return;
    }
    // The stored record becomes the baseline of the next save. After a failure this is not
    // reached, so m_shown stays as it was and another try sends the same changes.
    if (const auto& stored = m_auth.company())
        m_shown = *stored;
    showSnack(this, QStringLiteral("Datos de la empresa guardados"));
    emit saved();
}
