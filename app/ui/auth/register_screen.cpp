/*
 * Shows the form that registers a company together with its administrator, and hands the result to
 * whoever listens to closed(). addField() builds each input with its caption and hidden error
 * label and records the label in m_errors, which setError(), validate() and fieldError() then work
 * on. submit() goes from the button or Enter through validate() to the coroutine
 * registerCompany(). While that one runs, m_busy blocks a second submit and going back, so the
 * page closes through closed(true) on success or stays open with a message on failure.
 */
#include "ui/auth/register_screen.h"
#include "ui/widgets/column_limit.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "ui/theme/theme.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/spinner.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Widest the card gets, in pixels; on a narrower screen it follows the width available.
constexpr int cardMaxWidth = 640;

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The explicit "border: none" keeps a border rule from an ancestor's style sheet from framing
    // the text.
    label->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 700; color: %1; border: none; }")
                             .arg(Theme::seed.name()));
    return label;
}

// Put on a field by setError() while it has a message. The focus rule is repeated in red so that
// an invalid field does not look valid while it is being edited.
const QString invalidFieldStyle = QStringLiteral(
    "QLineEdit { border: 1px solid #B71C1C; } QLineEdit:focus { border: 2px solid #B71C1C; }");

} // namespace

// Builds the top bar and the scrolling card. The grid has two columns: wide fields span both,
// while RUC and phone, and the two passwords, share a row. Fields are created in reading order,
// which is also the order Tab follows by default.
RegisterScreen::RegisterScreen(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("registerScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("class", QStringLiteral("page"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The top bar with the back action.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("registerTopBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#registerTopBar { background: white; border-bottom: 1px solid %1; }")
                           .arg(Theme::divider.name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    barRow->setSpacing(8);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(Theme::icon(QStringLiteral("arrow_back"), Theme::text, 24));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Volver"));
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, &RegisterScreen::goBack);
    auto* barTitle = new QLabel(QStringLiteral("Registro de empresa"), bar);
    barTitle->setObjectName(QStringLiteral("registerTitle"));
    barTitle->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: 600; border: none; }"));
    barRow->addWidget(back);
    barRow->addWidget(barTitle, 1);
    outer->addWidget(bar);

    // The card with the form, centred and scrollable.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("registerScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(scroll);
    holder->setAttribute(Qt::WA_StyledBackground);
    holder->setProperty("class", QStringLiteral("page"));
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(16, 24, 16, 24);

    auto* card = new QFrame(holder);
    card->setObjectName(QStringLiteral("registerCard"));
    Theme::setClass(card, QStringLiteral("card"));
    card->setMaximumWidth(cardMaxWidth);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);

    grid->addWidget(sectionTitle(QStringLiteral("Datos de la empresa"), card), 0, 0, 1, 2);
    m_companyName = addField(card, grid, 1, 0, 2, QStringLiteral("companyNameEdit"),
                             QStringLiteral("Nombre comercial *"));
    m_ruc = addField(card, grid, 2, 0, 1, QStringLiteral("rucEdit"), QStringLiteral("RUC"));
    m_phone = addField(card, grid, 2, 1, 1, QStringLiteral("phoneEdit"), QStringLiteral("Teléfono"));
    m_address = addField(card, grid, 3, 0, 2, QStringLiteral("addressEdit"), QStringLiteral("Dirección"));
    grid->addWidget(sectionTitle(QStringLiteral("Usuario administrador"), card), 4, 0, 1, 2);
    m_adminName = addField(card, grid, 5, 0, 2, QStringLiteral("adminNameEdit"), QStringLiteral("Nombre completo *"));
    m_username = addField(card, grid, 6, 0, 2, QStringLiteral("usernameEdit"), QStringLiteral("Usuario *"),
                          QStringLiteral("Con este usuario iniciarás sesión"));
    m_password = addField(card, grid, 7, 0, 1, QStringLiteral("passwordEdit"), QStringLiteral("Contraseña *"));
    m_passwordRepeat = addField(card, grid, 7, 1, 1, QStringLiteral("passwordRepeatEdit"),
                                QStringLiteral("Repetir contraseña *"));
    // Ties each input to the table and column its value is meant for. The names are plain strings,
    // so renaming a column in the database means changing it here as well.
    limitToColumn(m_companyName, "companies", "name");
    limitToColumn(m_ruc, "companies", "ruc");
    limitToColumn(m_phone, "companies", "phone");
    limitToColumn(m_address, "companies", "address");
    limitToColumn(m_adminName, "users", "name");
    limitToColumn(m_username, "users", "username");
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordRepeat->setEchoMode(QLineEdit::Password);

    m_createButton = new QPushButton(QStringLiteral("Crear empresa"), card);
    m_createButton->setObjectName(QStringLiteral("createCompanyButton"));
    m_createButton->setIcon(Theme::icon(QStringLiteral("check"), Qt::white, 20));
    m_createButton->setMinimumHeight(46);
    Theme::setClass(m_createButton, QStringLiteral("primary"));
    // The spinner sits at the left edge of the button, where a layout inside the button holds it,
    // 18 pixels in. setBusy() takes the check icon away while it turns; the caption stays.
    auto* buttonRow = new QHBoxLayout(m_createButton);
    buttonRow->setContentsMargins(18, 0, 0, 0);
    m_spinner = new Spinner(18, Qt::white, m_createButton);
    m_spinner->setObjectName(QStringLiteral("registerSpinner"));
    m_spinner->hide();
    buttonRow->addWidget(m_spinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_createButton, &QPushButton::clicked, this, &RegisterScreen::submit);
    // Row 8 holds only this spacer, which sets the button in row 9 a little apart from the
    // passwords.
    grid->addItem(new QSpacerItem(0, 8), 8, 0);
    grid->addWidget(m_createButton, 9, 0, 1, 2);

    // As wide as the room allows up to cardMaxWidth, centred.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The same centring as on the login page: stretch 1000 against 1 + 1 gives the card the row up
    // to its maximum, and the sides share what is left. With 800 pixels inside the margins the
    // card gets 640 and each side about 80.
    auto* cardRow = new QHBoxLayout;
    cardRow->addStretch(1);
    cardRow->addWidget(card, 1000);
    cardRow->addStretch(1);
    holderColumn->addLayout(cardRow);
    // Takes up the height left below, so a short form stays at the top instead of being spread
    // out.
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    m_companyName->setFocus();
}

// Creates one grid cell with caption, input, hidden error label and, if given, a helper text.
// Fields have to be made here: setError() relies on the entry in m_errors and would dereference
// null for any other input.
QLineEdit* RegisterScreen::addField(QWidget* parent, QGridLayout* grid, int row, int column, int span,
                                    const QString& name, const QString& label, const QString& helper)
{
    auto* cell = new QWidget(parent);
    auto* box = new QVBoxLayout(cell);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    auto* caption = new QLabel(label, cell);
    caption->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; font-weight: 500; border: none; }"));
    auto* edit = new QLineEdit(cell);
    edit->setObjectName(name);
    auto* error = new QLabel(cell);
    // The label's name is derived from the field's: "rucEdit" gives "rucError", and below
    // "usernameEdit" gives "usernameHelper". A field name therefore has to contain "Edit", or its
    // labels would end up with the same name as the input.
    error->setObjectName(QString(name).replace(QStringLiteral("Edit"), QStringLiteral("Error")));
    error->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; color: %1; border: none; }").arg(Theme::error.name()));
    error->setWordWrap(true);
    error->hide();
    box->addWidget(caption);
    box->addWidget(edit);
    box->addWidget(error);
    if (!helper.isEmpty()) {
        auto* help = new QLabel(helper, cell);
        help->setObjectName(QString(name).replace(QStringLiteral("Edit"), QStringLiteral("Helper")));
        help->setStyleSheet(
            QStringLiteral("QLabel { font-size: 12px; color: %1; border: none; }").arg(Theme::mutedText.name()));
        box->addWidget(help);
        m_helpers.insert(edit, help);
    }
    m_errors.insert(edit, error);
    connect(edit, &QLineEdit::returnPressed, this, &RegisterScreen::submit);
    // Aligned to the top so that an error message under one field does not move its neighbour in
    // the same row: the row grows, the other cell stays where it is.
    grid->addWidget(cell, row, column, 1, span, Qt::AlignTop);
    return edit;
}

// Returns the message shown for the field with that object name, or an empty string when it has
// none or the name is unknown.
QString RegisterScreen::fieldError(const QString& fieldName) const
{
    for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it) {
        if (it.key()->objectName() == fieldName)
            return it.value()->isHidden() ? QString() : it.value()->text();
    }
    return {};
}

// Sets or, with an empty message, clears the error of one field. Label, helper and border change
// together, so that the field never shows a helper and an error at once.
void RegisterScreen::setError(QLineEdit* field, const QString& message)
{
    QLabel* error = m_errors.value(field);
    error->setText(message);
    error->setVisible(!message.isEmpty());
    // Only fields created with a helper text have an entry; for the others value() returns null
    // and there is nothing to toggle.
    if (QLabel* helper = m_helpers.value(field))
        helper->setVisible(message.isEmpty());
    field->setStyleSheet(message.isEmpty() ? QString() : invalidFieldStyle);
}

// Checks every field before answering, so the user sees all mistakes at once, and clears the
// errors of fields that are now right. The verdict is then read from the error labels themselves.
bool RegisterScreen::validate()
{
    setError(m_companyName,
             m_companyName->text().trimmed().isEmpty() ? QStringLiteral("Ingresa el nombre de la empresa") : QString());
    setError(m_adminName, m_adminName->text().trimmed().isEmpty() ? QStringLiteral("Ingresa tu nombre") : QString());
    // Names are measured without the spaces around them, so " ab " counts as 2 and is refused.
    // Passwords are measured and compared exactly as typed, as spaces belong to them.
    setError(m_username, m_username->text().trimmed().size() < 3 ? QStringLiteral("Mínimo 3 caracteres") : QString());
    setError(m_password, m_password->text().size() < 4 ? QStringLiteral("Mínimo 4 caracteres") : QString());
    setError(m_passwordRepeat, m_passwordRepeat->text() != m_password->text()
                                   ? QStringLiteral("Las contraseñas no coinciden")
                                   : QString());
    for (QLabel* error : m_errors) {
        if (!error->isHidden())
            return false;
    }
    return true;
}

// Enter in any field arrives here even while the button is disabled, so the busy check is what
// prevents a second registration from starting.
void RegisterScreen::submit()
{
    if (m_busy)
        return;
    if (!validate())
        return;
    fireAndForget(registerCompany());
}

void RegisterScreen::goBack()
{
    if (m_busy)
        return; // the registration under way decides how the page closes
    emit closed(false);
}

// Escape and the Back key count as the back button and go no further, even when goBack() refuses
// because a registration is running. Other keys get the default handling.
void RegisterScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Locks the button and swaps its icon for the spinner. The inputs stay editable; the registration
// has already been given its texts by then.
void RegisterScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_createButton->setEnabled(!busy);
    m_createButton->setIcon(busy ? QIcon() : Theme::icon(QStringLiteral("check"), Qt::white, 20));
    m_spinner->setVisible(busy);
}

// Registers the company and closes the page on success. On failure the page stays open with
// everything typed still in it, so the user can correct it and submit again.
QCoro::Task<void> RegisterScreen::registerCompany()
{
    // Becomes null if the page is destroyed during the co_await; in that case nothing of it may be
    // touched afterwards.
    QPointer<RegisterScreen> self(this);
    setBusy(true);
    QString failure;
    Company made;
    try {
        made = co_await m_auth.registerCompany(m_companyName->text(), m_ruc->text(), m_address->text(), m_phone->text(),
                                        m_adminName->text(), m_username->text(), m_password->text());
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    // Lifted on success and on failure alike. Without it a failed attempt would leave the page
    // locked, as both submit() and goBack() refuse while busy.
    setBusy(false);
    if (!failure.isEmpty()) {
        showSnack(this, QStringLiteral("No se pudo registrar: ") + failure, true);
        co_return;
    }
    // Has to be stored before closed(true): the login screen asks the page for the new company
    // while handling that signal, and deletes the page afterwards.
    m_registeredId = made.id;
    showSnack(this, QStringLiteral("Empresa registrada. Ya puedes iniciar sesión con tu usuario."));
    emit closed(true);
}
