/*
 * Builds the sign-in page around a stack of four contents: loading, welcome, form and read error.
 * loadCompanies() reads the companies and picks which one shows, and it also fills the combo box
 * and m_selected, which login() needs. updateWait() guards the sign-in button and login() alike
 * while a wait is due. The registration and join pages are put on top through m_pages; closing
 * either one removes it and reads the companies again, with m_preferredCompany carrying the choice
 * across that read. Both coroutines hold a QPointer to the screen, since it may be destroyed while
 * they are suspended.
 */
#include "ui/auth/login_screen.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "ui/auth/brand_panel.h"
#include "ui/auth/join_screen.h"
#include "ui/auth/register_screen.h"
#include "ui/theme/theme.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/spinner.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Widest the sign-in content gets, in pixels; centredScroll() keeps it centred in whatever room is
// left over.
constexpr int contentMaxWidth = 380;

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; font-weight: 500; color: %1; }")
                             .arg(Theme::text.name()));
    return label;
}

// A scroll area whose content is centred and at most maxWidth wide.
QScrollArea* centredScroll(QWidget* content, int maxWidth, QWidget* parent)
{
    // The scroll area resizes the holder to its viewport, so the stretches inside can centre the
    // content. When the content is taller than the viewport, the stretches shrink to nothing and
    // the vertical scroll bar takes over.
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(scroll);
    holder->setAttribute(Qt::WA_StyledBackground);
    holder->setProperty("class", QStringLiteral("page"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    // As wide as the room allows up to maxWidth, centred.
    auto* row = new QHBoxLayout;
    // The content has nearly all the stretch (1000 against 1 + 1), so it takes the row until it
    // reaches maxWidth, and only then do the side stretches grow. With a maximum of 380 and a
    // viewport of 600, the margins leave 552: the content gets 380 and each side about 86.
    content->setMaximumWidth(maxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addStretch(1);
    row->addWidget(content, 1000);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    // setWidget() makes the scroll area the owner of the holder, and through the layout the holder
    // owns the content, which may therefore be created without a parent.
    scroll->setWidget(holder);
    return scroll;
}

} // namespace

// The order matters: buildLoginPage() creates the widgets that relayout(), setContent() and
// loadCompanies() dereference without checks, so it has to come before them. The read of the
// companies starts here and continues after the constructor has returned if it has to wait.
LoginScreen::LoginScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_sync(sync)
{
    setObjectName(QStringLiteral("loginScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("class", QStringLiteral("page"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    m_loginPage = buildLoginPage();
    m_pages->addWidget(m_loginPage);

    relayout();
    setContent(Content::Loading);
    fireAndForget(loadCompanies());
}

// Creates both brand panels and all four contents up front. Later changes of width or content only
// show, hide or switch these widgets, so what was typed in the form survives them.
QWidget* LoginScreen::buildLoginPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("loginPage"));
    m_loginLayout = new QBoxLayout(QBoxLayout::LeftToRight, page);
    m_loginLayout->setContentsMargins(0, 0, 0, 0);
    m_loginLayout->setSpacing(0);

    m_panel = new BrandPanel(BrandPanel::Form::Full, page);
    m_banner = new BrandPanel(BrandPanel::Form::Banner, page);

    // The stack and its pages are created without a parent; addWidget() and centredScroll() hand
    // them over to their owners below.
    m_contentStack = new QStackedWidget;
    m_contentStack->setObjectName(QStringLiteral("loginContent"));
    m_loadingPage = new QWidget;
    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    auto* spinner = new Spinner(36, Theme::seed, m_loadingPage);
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_welcomePage = buildWelcome();
    m_formPage = buildForm();
    m_errorPage = buildErrorPage();
    m_contentStack->addWidget(m_loadingPage);
    m_contentStack->addWidget(m_welcomePage);
    m_contentStack->addWidget(m_formPage);
    m_contentStack->addWidget(m_errorPage);
    m_contentArea = centredScroll(m_contentStack, contentMaxWidth, page);

    // Panel and banner both stay in the layout for good. A hidden widget takes no room in it, so
    // relayout() can choose between them by visibility alone.
    m_loginLayout->addWidget(m_panel);
    m_loginLayout->addWidget(m_banner);
    m_loginLayout->addWidget(m_contentArea);
    return page;
}

// The content for a computer without companies. Its two buttons lead to the two ways of getting
// one: registering it here or joining one that exists elsewhere.
QWidget* LoginScreen::buildWelcome()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("welcomePage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Bienvenido"), page);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    Theme::setTextRole(title, Theme::TextRole::display);
    auto* text = new QLabel(QStringLiteral("Aún no hay ninguna empresa registrada en este equipo. "
                                           "Registra tu empresa para comenzar a vender."),
                            page);
    text->setObjectName(QStringLiteral("welcomeText"));
    text->setWordWrap(true);
    Theme::setTextRole(text, Theme::TextRole::muted);
    auto* button = new QPushButton(QStringLiteral("Registrar mi empresa"), page);
    button->setObjectName(QStringLiteral("registerCompanyButton"));
    button->setIcon(Theme::icon(QStringLiteral("storefront"), Qt::white, 20));
    button->setMinimumHeight(44);
    Theme::setClass(button, QStringLiteral("primary"));
    connect(button, &QPushButton::clicked, this, &LoginScreen::openRegistration);
    auto* join = new QPushButton(QStringLiteral("Unirse a una empresa existente"), page);
    join->setObjectName(QStringLiteral("joinCompanyButton"));
    join->setIcon(Theme::icon(QStringLiteral("devices"), Theme::seed, 20));
    join->setMinimumHeight(44);
    connect(join, &QPushButton::clicked, this, &LoginScreen::openJoin);
    column->addWidget(title);
    column->addWidget(text);
    column->addSpacing(12);
    column->addWidget(button);
    column->addWidget(join);
    column->addStretch(1);
    return page;
}

QWidget* LoginScreen::buildErrorPage()
{
    // The companies could not be read: neither the welcome (which would
    // invite a second registration) nor an empty form.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("loadErrorPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("No se pudieron leer las empresas"), page);
    title->setObjectName(QStringLiteral("loadErrorTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 22px; font-weight: 700; }"));
    // Kept as a member because loadCompanies() writes the text of each failure into it before it
    // shows this page.
    m_errorText = new QLabel(page);
    m_errorText->setObjectName(QStringLiteral("loadErrorText"));
    m_errorText->setWordWrap(true);
    Theme::setTextRole(m_errorText, Theme::TextRole::muted);
    auto* retry = new QPushButton(QStringLiteral("Reintentar"), page);
    retry->setObjectName(QStringLiteral("loadErrorRetry"));
    retry->setIcon(Theme::icon(QStringLiteral("refresh"), Qt::white, 20));
    retry->setMinimumHeight(44);
    Theme::setClass(retry, QStringLiteral("primary"));
    // The retry runs the whole read again, which goes back to the loading content first, so this
    // button is out of reach while the read is under way.
    connect(retry, &QPushButton::clicked, this, [this]() { fireAndForget(loadCompanies()); });
    column->addWidget(title);
    column->addWidget(m_errorText);
    column->addSpacing(12);
    column->addWidget(retry);
    column->addStretch(1);
    return page;
}

// Builds the form and wires its signals. The members it sets (combo box, fields, button, wait
// label and timer, sync error) are used by most other methods without a null check, so it has to
// run once before any of them.
QWidget* LoginScreen::buildForm()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("loginForm"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addStretch(1);

    auto* title = new QLabel(QStringLiteral("Iniciar sesión"), page);
    title->setObjectName(QStringLiteral("loginTitle"));
    Theme::setTextRole(title, Theme::TextRole::display);
    auto* subtitle = new QLabel(QStringLiteral("Ingresa con tu usuario para comenzar"), page);
    subtitle->setObjectName(QStringLiteral("loginSubtitle"));
    subtitle->setWordWrap(true);
    Theme::setTextRole(subtitle, Theme::TextRole::muted);
    column->addWidget(title);
    column->addWidget(subtitle);
    column->addSpacing(18);

    column->addWidget(fieldLabel(QStringLiteral("Empresa"), page));
    m_companyCombo = new QComboBox(page);
    m_companyCombo->setObjectName(QStringLiteral("companyCombo"));
    // Keeps m_selected in step with the combo box, whose rows follow the order of m_companies. The
    // range check covers index -1, which the combo box reports when it has no current item. This
    // connection is made before the one to updateWait() further down; slots run in the order they
    // were connected, so updateWait() already sees the new company.
    connect(m_companyCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < m_companies.size())
            m_selected = m_companies.at(index);
    });
    column->addWidget(m_companyCombo);
    column->addSpacing(8);

    column->addWidget(fieldLabel(QStringLiteral("Usuario"), page));
    m_username = new QLineEdit(page);
    m_username->setObjectName(QStringLiteral("usernameEdit"));
    m_username->addAction(Theme::icon(QStringLiteral("person"), Theme::mutedText, 20), QLineEdit::LeadingPosition);
    // Enter reaches startLogin() even while the button is disabled, which is why login() checks
    // for a running attempt and for the wait itself.
    connect(m_username, &QLineEdit::returnPressed, this, &LoginScreen::startLogin);
    column->addWidget(m_username);
    column->addSpacing(8);

    column->addWidget(fieldLabel(QStringLiteral("Contraseña"), page));
    m_password = new QLineEdit(page);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->addAction(Theme::icon(QStringLiteral("lock"), Theme::mutedText, 20), QLineEdit::LeadingPosition);
    m_eye = new QAction(m_password);
    m_eye->setObjectName(QStringLiteral("togglePasswordAction"));
    m_password->addAction(m_eye, QLineEdit::TrailingPosition);
    // QLineEdit makes its own tool button for an action and does not return it. It is found here
    // by its default action, so that it can get a name and the hand cursor; the button of the lock
    // icon is passed over.
    for (QToolButton* button : m_password->findChildren<QToolButton*>()) {
        if (button->defaultAction() == m_eye) {
            button->setObjectName(QStringLiteral("togglePasswordButton"));
            button->setCursor(Qt::PointingHandCursor);
        }
    }
    connect(m_eye, &QAction::triggered, this, [this]() { setPasswordHidden(!m_passwordHidden); });
    connect(m_password, &QLineEdit::returnPressed, this, &LoginScreen::startLogin);
    column->addWidget(m_password);
    // Needs m_password and m_eye to exist. It sets the echo mode, icon and tooltip together, so
    // the field starts hidden and the eye agrees with it.
    setPasswordHidden(true);
    column->addSpacing(18);

    m_loginButton = new QPushButton(QStringLiteral("Ingresar"), page);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setMinimumHeight(44);
    Theme::setClass(m_loginButton, QStringLiteral("primary"));
    // A layout inside the button centres the spinner over it; setBusy() clears the button's text
    // meanwhile so that the two do not overlap.
    auto* buttonLayout = new QHBoxLayout(m_loginButton);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_loginSpinner = new Spinner(20, Qt::white, m_loginButton);
    m_loginSpinner->setObjectName(QStringLiteral("loginSpinner"));
    m_loginSpinner->hide();
    buttonLayout->addWidget(m_loginSpinner, 0, Qt::AlignCenter);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginScreen::startLogin);
    column->addWidget(m_loginButton);
    // The wait after repeated failures, counted down.
    m_waitLabel = new QLabel(page);
    m_waitLabel->setObjectName(QStringLiteral("loginWait"));
    m_waitLabel->setWordWrap(true);
    m_waitLabel->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; color: #C62828; }"));
    m_waitLabel->hide();
    column->addWidget(m_waitLabel);
    m_waitTimer = new QTimer(this);
    m_waitTimer->setObjectName(QStringLiteral("loginWaitTimer"));
    // Four looks a second keep the countdown current and free the button at most about 250 ms
    // late. A wait of 900 ms is seen as 900, 650, 400 and 150, and the next tick finds it over and
    // stops the timer.
    m_waitTimer->setInterval(250);
    connect(m_waitTimer, &QTimer::timeout, this, &LoginScreen::updateWait);
    // The wait belongs to a pair of company and username, so a change of either one has to be
    // looked up again at once: another user may be free to sign in while this one waits.
    connect(m_username, &QLineEdit::textChanged, this, &LoginScreen::updateWait);
    connect(m_companyCombo, &QComboBox::currentIndexChanged, this, &LoginScreen::updateWait);
    column->addSpacing(4);

    auto* registerLink = new QPushButton(QStringLiteral("Registrar una nueva empresa"), page);
    registerLink->setObjectName(QStringLiteral("registerLink"));
    Theme::setClass(registerLink, QStringLiteral("text"));
    connect(registerLink, &QPushButton::clicked, this, &LoginScreen::openRegistration);
    column->addWidget(registerLink);
    // The background run started here failed: the data of the other
    // computers did not arrive.
    m_syncError = new QLabel(page);
    m_syncError->setObjectName(QStringLiteral("loginSyncError"));
    m_syncError->setWordWrap(true);
    Theme::setTextRole(m_syncError, Theme::TextRole::error);
    m_syncError->hide();
    column->addWidget(m_syncError);
    connect(&m_sync, &SyncProvider::changed, this, &LoginScreen::showSyncState);
    column->addStretch(1);
    return page;
}

// Runs on each change of the sync provider and sets both text and visibility, so the message
// disappears by itself as soon as the state is no longer an error. The error is dereferenced only
// after the check that there is one.
void LoginScreen::showSyncState()
{
    const bool failed = m_sync.state() == SyncState::error && m_sync.lastError();
    m_syncError->setText(failed ? QStringLiteral("No se pudo sincronizar con la nube: %1").arg(*m_sync.lastError())
                                : QString());
    m_syncError->setVisible(failed);
}

void LoginScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Switches between the wide and the narrow arrangement. It is called on each resize but does its
// work only when the width crosses the limit.
void LoginScreen::relayout()
{
    const bool narrow = isMobileWidth(this);
    // m_narrow starts as false, so without m_layoutDone a screen that opens wide would look
    // already arranged, and the first call would leave both brand panels showing and no stretch
    // set.
    if (m_layoutDone && narrow == m_narrow)
        return;
    m_layoutDone = true;
    m_narrow = narrow;
    m_panel->setVisible(!narrow);
    m_banner->setVisible(narrow);
    if (narrow) {
        m_loginLayout->setDirection(QBoxLayout::TopToBottom);
        m_loginLayout->setStretchFactor(m_panel, 0);
        m_loginLayout->setStretchFactor(m_banner, 0);
        m_loginLayout->setStretchFactor(m_contentArea, 1);
    } else {
        // Side by side the panel and the content share the width 5 : 4, so 900 pixels become 500
        // and 400 as long as the minimum sizes allow it. In the narrow form the banner keeps its
        // own height and the content takes the rest.
        m_loginLayout->setDirection(QBoxLayout::LeftToRight);
        m_loginLayout->setStretchFactor(m_panel, 5);
        m_loginLayout->setStretchFactor(m_banner, 0);
        m_loginLayout->setStretchFactor(m_contentArea, 4);
    }
}

// Keeps m_content and the visible page in step; switch contents only through here, or content()
// would report something that is not on the screen.
void LoginScreen::setContent(Content content)
{
    m_content = content;
    switch (content) {
    case Content::Loading:
        m_contentStack->setCurrentWidget(m_loadingPage);
        break;
    case Content::Welcome:
        m_contentStack->setCurrentWidget(m_welcomePage);
        break;
    case Content::Form:
        m_contentStack->setCurrentWidget(m_formPage);
        break;
    case Content::Error:
        m_contentStack->setCurrentWidget(m_errorPage);
        break;
    }
}

// Marks a sign-in as running. Setting it to false enables the button without regard to a wait, so
// login() calls updateWait() afterwards to disable it again where one is due.
void LoginScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_loginButton->setEnabled(!busy);
    m_loginButton->setText(busy ? QString() : QStringLiteral("Ingresar"));
    m_loginSpinner->setVisible(busy);
}

void LoginScreen::setPasswordHidden(bool hidden)
{
    m_passwordHidden = hidden;
    m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // The open eye offers to show the text, the crossed eye to hide it again.
    m_eye->setIcon(Theme::icon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                               Theme::mutedText, 20));
    m_eye->setText(hidden ? QStringLiteral("Mostrar contraseña") : QStringLiteral("Ocultar contraseña"));
    m_eye->setToolTip(m_eye->text());
}

void LoginScreen::startLogin()
{
    fireAndForget(login());
}

// Reads the companies and ends in one of three contents: the error page when the read throws, the
// welcome page when there are none, the form otherwise. companiesLoaded() is emitted in all three
// cases, but not when the screen was destroyed during the read.
QCoro::Task<void> LoginScreen::loadCompanies()
{
    // The QPointer lives in the coroutine and becomes null when the screen is destroyed. After the
    // co_await no member may be touched before it has been checked.
    QPointer<LoginScreen> self(this);
    setContent(Content::Loading);
    QList<Company> companies;
    QString failure;
    try {
        companies = co_await m_auth.companies();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        // The old list and selection are dropped so that login() cannot go on with a company from
        // an earlier read. m_preferredCompany is kept, so a successful retry still selects the
        // company just registered or joined.
        m_companies.clear();
        m_selected.reset();
        m_errorText->setText(failure);
        setContent(Content::Error);
        emit companiesLoaded();
        co_return;
    }
    m_companies = companies;
    // Signals are blocked while the list is rebuilt. Otherwise clear() and the first addItem(),
    // which makes row 0 current, would change m_selected and look up waits for rows that are only
    // passing through.
    m_companyCombo->blockSignals(true);
    m_companyCombo->clear();
    for (const Company& company : m_companies)
        m_companyCombo->addItem(company.name);
    m_companyCombo->blockSignals(false);
    if (m_companies.isEmpty()) {
        m_selected.reset();
        setContent(Content::Welcome);
    } else {
        // Row 0 is the fallback when no company has the preferred id. With three companies and the
        // third one preferred, chosen becomes 2.
        int chosen = 0;
        for (int i = 0; i < m_companies.size(); ++i)
            if (m_companies[i].id == m_preferredCompany)
                chosen = i;
        // The preference counts for one successful read only, so a later reload does not bring
        // back an old choice.
        m_preferredCompany.clear();
        m_companyCombo->setCurrentIndex(chosen);
        // Assigned directly because setCurrentIndex() emits nothing when the index stays the same:
        // after the refill row 0 is already current, so with chosen = 0 the combo box handler
        // would not run.
        m_selected = m_companies[chosen];
        setContent(Content::Form);
        // A username that is already there, such as the one registrationClosed() fills in, does
        // not lose the focus to this field.
        if (m_username->text().isEmpty())
            m_username->setFocus();
        // Data made on the company's other computers arrives before the user
        // works; failures of this run are never shown.
        m_sync.runInBackground(m_companies.first().id);
    }
    emit companiesLoaded();
}

// One sign-in attempt. It does nothing without a selected company, while another attempt runs or
// while a wait is due. A refused login and a thrown error both end in a message on this screen,
// the error with its own text.
QCoro::Task<void> LoginScreen::login()
{
    if (!m_selected || m_busy)
        co_return;
    if (updateWait())
        co_return; // still waiting after repeated failures
    // The message of an earlier attempt goes: on success the shell takes
    // this window at once and must not inherit it.
    if (Snack* snack = Snack::current(this))
        snack->hide();
    // Taken before the co_await for the same reason as in loadCompanies(): the screen may be gone
    // when the answer arrives.
    QPointer<LoginScreen> self(this);
    setBusy(true);
    bool signedIn = false;
    QString failure;
    try {
        signedIn = co_await m_auth.login(*m_selected, m_username->text(), m_password->text());
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    setBusy(false);
    if (signedIn) {
        // A message of an earlier attempt does not follow into the shell.
        if (Snack* snack = Snack::current(this))
            snack->hide();
        m_waitLabel->hide();
        co_return; // the gate replaces this screen with the shell
    }
    if (!failure.isEmpty())
        showSnack(this, failure, true);
    else
        showSnack(this, QStringLiteral("Usuario o contraseña incorrectos"), true);
    // This failure may have started a wait. It is looked up after setBusy(false), which has just
    // enabled the button, so that the button ends up disabled when there is one.
    updateWait();
}

// Brings label, timer and button in line with the wait still due, and tells login() whether to
// stop. It can be called at any time and as often as needed; without a selected company the wait
// counts as 0.
bool LoginScreen::updateWait()
{
    const qint64 wait = m_selected ? m_auth.loginWaitMs(m_selected->id, m_username->text()) : 0;
    if (wait <= 0) {
        m_waitTimer->stop();
        m_waitLabel->hide();
        // While a sign-in runs the button belongs to setBusy(). Editing the username in the
        // meantime lands here too and must not enable it.
        if (!m_busy)
            m_loginButton->setEnabled(true);
        return false;
    }
    m_waitLabel->setText(AuthProvider::waitText(wait));
    m_waitLabel->show();
    m_loginButton->setEnabled(false);
    // Starting a running QTimer restarts its interval, so it is left alone; otherwise steady
    // typing could keep pushing the next tick back.
    if (!m_waitTimer->isActive())
        m_waitTimer->start();
    return true;
}

// A second call while the page is open changes nothing. m_register doubles as the open flag and is
// reset in registrationClosed().
void LoginScreen::openRegistration()
{
    if (m_register)
        return;
    m_register = new RegisterScreen(m_auth, m_pages);
    connect(m_register, &RegisterScreen::closed, this, &LoginScreen::registrationClosed);
    m_pages->addWidget(m_register);
    m_pages->setCurrentWidget(m_register);
}

// Runs whether the page closed with a new company or by going back, and takes what was registered
// from the page itself. The null check makes a second closed() harmless.
void LoginScreen::registrationClosed()
{
    if (!m_register)
        return;
    RegisterScreen* page = m_register;
    m_register = nullptr;
    m_pages->setCurrentWidget(m_loginPage);
    m_pages->removeWidget(page);
    // The page is still emitting closed() at this point, so it may not be deleted directly.
    // deleteLater() waits for the event loop, which also keeps the page valid for the reads below.
    page->deleteLater();
    // The new company comes selected, and is created on the sync server
    // (enrolled) right away when one is configured; offline, the first run
    // that reaches the server does it.
    m_preferredCompany = page->registeredCompanyId();
    if (!page->registeredUsername().isEmpty()) {
        m_username->setText(page->registeredUsername());
        m_password->clear();
        m_password->setFocus();
    }
    if (!m_preferredCompany.isEmpty())
        m_sync.runInBackground(m_preferredCompany);
    // Comes last, since loadCompanies() uses m_preferredCompany for its choice and looks at the
    // username field before moving the focus.
    fireAndForget(loadCompanies());
}

// Does nothing while a join or a registration page is open, so the two are not stacked from here.
void LoginScreen::openJoin()
{
    if (m_join || m_register)
        return;
    m_join = new JoinScreen(m_auth.database(), m_pages);
    connect(m_join, &JoinScreen::closed, this, &LoginScreen::joinClosed);
    m_pages->addWidget(m_join);
    m_pages->setCurrentWidget(m_join);
    m_join->setFocus();
}

// Mirrors registrationClosed(): the pointer is reset first, then the page leaves the stack and is
// deleted once its signal has returned. An empty id, sent when the user went back, matches no
// stored company, and the reload falls back to the first one.
void LoginScreen::joinClosed(const QString& companyId)
{
    if (!m_join)
        return;
    JoinScreen* page = m_join;
    m_join = nullptr;
    m_pages->setCurrentWidget(m_loginPage);
    m_pages->removeWidget(page);
    page->deleteLater();
    m_preferredCompany = companyId;
    fireAndForget(loadCompanies());
}
