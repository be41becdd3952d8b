/*
 * Builds the form that brings an existing company onto this computer and runs the download behind
 * it. Button clicks and the return key go through submit() to _join(), which either starts a join
 * with the typed code or resumes an interrupted one, and ends by emitting closed() with the
 * company's id or by showing the error. m_pending chooses between the two and is read from the
 * database at the start and after a failed run. m_busy keeps a second run, or leaving by the back
 * button, out while one is going on.
 */
#include "ui/auth/join_screen.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "platform/deployment_settings.h"
#include "services/sync/join_service.h"
#include "ui/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The parent owns the label, so callers only have to place it in a layout. The colour is written
// into the style sheet once, when the label is made.
QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { font-size: 13px; font-weight: 500; color: %1; }")
                             .arg(Theme::text.name()));
    return label;
}

} // namespace

JoinScreen::JoinScreen(AppDatabase& db, QWidget* parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("joinScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Centred in a scroll area, at most 420 wide: the wrapped texts take
    // the height they need, and a low window scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the holder fill the viewport; the stretches inside it would otherwise have no spare
    // room to centre the content with.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(scroll);
    holder->setAttribute(Qt::WA_StyledBackground);
    holder->setProperty("class", QStringLiteral("page"));
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(24, 24, 24, 24);
    holderColumn->addStretch(1);
    auto* row = new QHBoxLayout;
    auto* content = new QWidget(holder);
    content->setMaximumWidth(420);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    row->addStretch(1);
    // The large stretch lets the content take nearly all the width until its 420 limit, and the
    // sides share what is left. In a row 952 wide the content gets 420 and each side about 266; in
    // one 300 wide the content takes practically everything.
    row->addWidget(content, 1000);
    row->addStretch(1);
    holderColumn->addLayout(row);
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    outer->addWidget(scroll);

    auto* title = new QLabel(QStringLiteral("Unirse a una empresa existente"), content);
    title->setObjectName(QStringLiteral("joinTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 24px; font-weight: 700; }"));
    auto* text = new QLabel(QStringLiteral("En un equipo que ya tiene la empresa, un administrador abre "
                                           "Configuración → Sincronización → Agregar equipo y le da un código. "
                                           "Escríbalo aquí: este equipo recibirá los datos de la empresa y sus "
                                           "usuarios podrán ingresar con sus contraseñas."),
                            content);
    text->setWordWrap(true);
    Theme::setTextRole(text, Theme::TextRole::muted);

    m_server = new QLineEdit(DeploymentSettings::syncUrl(), content);
    m_server->setObjectName(QStringLiteral("joinServerEdit"));
    m_server->setPlaceholderText(QStringLiteral("https://sync.ejemplo.pe"));
    m_server->setMaxLength(512);
    m_code = new QLineEdit(content);
    m_code->setObjectName(QStringLiteral("joinCodeEdit"));
    m_code->setPlaceholderText(QStringLiteral("Por ejemplo: K7PM-3QXD"));
    m_code->setMaxLength(12);
    m_code->setStyleSheet(QStringLiteral("QLineEdit { font-size: 18px; letter-spacing: 2px; }"));

    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("joinError"));
    m_error->setWordWrap(true);
    // Error texts are shown literally: the label's automatic detection could otherwise read markup
    // in a message as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 13px; }").arg(Theme::error.name()));
    m_error->hide();
    m_progress = new QProgressBar(content);
    m_progress->setObjectName(QStringLiteral("joinProgress"));
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("joinStatus"));
    m_status->setWordWrap(true);
    Theme::setTextRole(m_status, Theme::TextRole::small);
    m_status->hide();

    m_joinButton = new QPushButton(QStringLiteral("Unirse"), content);
    m_joinButton->setObjectName(QStringLiteral("joinButton"));
    m_joinButton->setMinimumHeight(44);
    Theme::setClass(m_joinButton, QStringLiteral("primary"));
    m_backButton = new QPushButton(QStringLiteral("Volver"), content);
    m_backButton->setObjectName(QStringLiteral("joinBackButton"));
    m_backButton->setMinimumHeight(40);

    column->addWidget(title);
    column->addWidget(text);
    column->addSpacing(8);
    column->addWidget(fieldLabel(QStringLiteral("Dirección del servidor"), content));
    column->addWidget(m_server);
    column->addWidget(fieldLabel(QStringLiteral("Código"), content));
    column->addWidget(m_code);
    column->addWidget(m_error);
    column->addWidget(m_progress);
    column->addWidget(m_status);
    column->addSpacing(8);
    column->addWidget(m_joinButton);
    column->addWidget(m_backButton);

    connect(m_joinButton, &QPushButton::clicked, this, &JoinScreen::submit);
    connect(m_code, &QLineEdit::returnPressed, this, &JoinScreen::submit);
    connect(m_server, &QLineEdit::returnPressed, m_code, qOverload<>(&QWidget::setFocus));
    // With the address given, the code is what is left to type.
    setFocusProxy(m_server->text().isEmpty() ? m_server : m_code);
    connect(m_backButton, &QPushButton::clicked, this, &JoinScreen::goBack);
    // Runs on its own after the constructor returns, so the form is usable with its plain texts
    // until the database answers.
    fireAndForget(checkPending());
}

QString JoinScreen::errorText() const
{
    // isVisible() is false for a label whose window is not on screen, even when an error is set.
    // isHidden() tells only whether the label itself was hidden, so the text is also found before
    // the screen is shown.
    return m_error->isVisible() || !m_error->isHidden() ? m_error->text() : QString();
}

void JoinScreen::showError(const QString& message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

void JoinScreen::setBusy(bool busy)
{
    // The flag guards submit() and goBack() themselves; disabling the widgets shows the state and
    // stops the address and code from being edited during a run.
    m_busy = busy;
    m_joinButton->setEnabled(!busy);
    m_backButton->setEnabled(!busy);
    m_server->setEnabled(!busy);
    m_code->setEnabled(!busy);
}

void JoinScreen::submit()
{
    if (!m_busy)
        fireAndForget(_join());
}

void JoinScreen::goBack()
{
    // An empty id tells the receiver that no company was joined.
    if (!m_busy)
        emit closed(QString());
}

QCoro::Task<void> JoinScreen::checkPending()
{
    QPointer<JoinScreen> self(this);
    const std::optional<JoinService::Pending> pending = co_await JoinService::pending(m_db);
    if (!self || !pending)
        co_return;
    m_pending = true;
    m_joinButton->setText(QStringLiteral("Reintentar"));
    m_status->setText(QStringLiteral("La descarga de la empresa se interrumpió. Pulse «Reintentar» para "
                                     "completarla (no hace falta un código nuevo)."));
    m_status->show();
}

QCoro::Task<void> JoinScreen::_join()
{
    QPointer<JoinScreen> self(this);
    showError(QString());
    const QString url = m_server->text().trimmed();
    const QString code = m_code->text();
    // Blank code resumes only when a download is pending. With one pending, "  " resumes it while
    // "K7PM-3QXD" starts a new join; with none pending, "  " stops at the message below.
    const bool resume = m_pending && code.trimmed().isEmpty();
    if (!resume && code.trimmed().isEmpty()) {
        showError(QStringLiteral("Escriba el código que le dieron en el otro equipo."));
        co_return;
    }
    setBusy(true);
    // A range of 0 to 0 shows a moving busy bar until the first progress call brings a total.
    m_progress->setRange(0, 0);
    m_progress->show();
    m_status->setText(QStringLiteral("Conectando con el servidor..."));
    m_status->show();
    // The screen may go while the company comes: the callback checks.
    auto progress = [self](qint64 received, qint64 total) {
        if (!self)
            return;
        // The bar takes int values, and a total such as 3,000,000,000 does not fit in one, hence
        // the cap before the conversion. For smaller totals the bar is exact: 250 of 1000 fills a
        // quarter.
        self->m_progress->setRange(0, int(std::min<qint64>(total, 1'000'000'000)));
        self->m_progress->setValue(int(std::min<qint64>(received, 1'000'000'000)));
        self->m_status->setText(QStringLiteral("Recibiendo datos de la empresa: %1 de %2").arg(received).arg(total));
    };
    JoinService service(m_db);
    QString companyId;
    QString failure;
    JoinService::Progress onProgress = progress;
    try {
        if (resume)
            companyId = co_await service.resume(url, std::move(onProgress));
        else
            companyId = co_await service.join(url, code, std::move(onProgress));
    } catch (const std::exception& e) {
        // Kept as text because co_await is not allowed inside a catch block and the pending check
        // below needs it. The :: is required, as the member errorText() hides the free function
        // here.
        failure = ::errorText(e);
    }
    if (!self)
        co_return;
    setBusy(false);
    if (!companyId.isEmpty()) {
        // The receiver may delete the screen in response, so no member is touched after this
        // signal.
        emit closed(companyId);
        co_return;
    }
    m_progress->hide();
    // Asked again because a failed run may or may not have left a download to resume; the button,
    // the status and the next _join() follow this answer.
    const std::optional<JoinService::Pending> pending = co_await JoinService::pending(m_db);
    if (!self)
        co_return;
    m_pending = pending.has_value();
    m_joinButton->setText(m_pending ? QStringLiteral("Reintentar") : QStringLiteral("Unirse"));
    if (m_pending) {
        // Emptied so that the next press resumes; a code left in the field would start a new join
        // instead.
        m_code->clear();
        m_status->setText(QStringLiteral("La descarga de la empresa se interrumpió; nada quedó a medias en este "
                                         "equipo. Pulse «Reintentar» para completarla (no hace falta un código "
                                         "nuevo)."));
    } else {
        m_status->hide();
    }
    // Comes last, after the second wait, so the error appears together with the matching button
    // and status texts.
    showError(failure);
}
