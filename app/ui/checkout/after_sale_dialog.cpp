/*
 * Shows the result of a finished sale, prints its receipt on request and collects keys typed
 * meanwhile as a scan. Key presses reach _scanKey either through the event filter on the buttons
 * or through keyPressEvent, and those it refuses get the normal dialog treatment. A print runs as
 * a coroutine guarded by m_printing, and the dialog can be closed while it waits. The company and
 * sale are the dialog's own copies, so a printer chosen after one print can be used for the next.
 */
#include "ui/checkout/after_sale_dialog.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "services/checkout/checkout_rules.h"
#include "services/receipt/receipt_service.h"
#include "state/auth_provider.h"
#include "ui/printing/direct_print_prompt.h"
#include "ui/theme/theme.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/snack.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

AfterSaleDialog::AfterSaleDialog(AppDatabase& db, Company company, Sale sale, std::optional<CpeInfo> cpe,
                                 std::optional<QString> message, bool queued, QWidget* parent)
    : QDialog(parent), m_company(std::move(company)), m_sale(std::move(sale)), m_cpe(std::move(cpe)), m_db(db)
{
    setObjectName(QStringLiteral("afterSaleDialog"));
    setWindowTitle(QStringLiteral("Venta registrada"));
    setModal(true);
    // The 48 makes up for the layout's left and right margins of 24 each: a dialogWidth of 380
    // gives a window 428 wide with 380 left for the content.
    setFixedWidth(dialogWidth(parent, 380) + 48);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(Theme::icon(QStringLiteral("check_circle"), Theme::statusOk, 64).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(Checkout::afterSaleTitle(m_sale, m_cpe), this);
    title->setObjectName(QStringLiteral("afterSaleTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    Theme::setTextRole(title, Theme::TextRole::subtitle);
    layout->addWidget(title);
    // The change to hand back, large enough to read from a step away.
    const Cents change = Cents::orZero(m_sale.changeGiven);
    // The box exists only for a change above zero; after an exact payment there is no
    // "afterSaleChange" child to find.
    if (change > Cents()) {
        auto* changeBox = new QFrame(this);
        changeBox->setObjectName(QStringLiteral("afterSaleChangeBox"));
        Theme::setClass(changeBox, QStringLiteral("tint"));
        auto* changeColumn = new QVBoxLayout(changeBox);
        changeColumn->setContentsMargins(16, 10, 16, 10);
        changeColumn->setSpacing(0);
        auto* caption = new QLabel(QStringLiteral("Vuelto"), changeBox);
        caption->setAlignment(Qt::AlignCenter);
        Theme::setTextRole(caption, Theme::TextRole::label);
        auto* amount = new QLabel(change.format(m_company.currencySymbol), changeBox);
        amount->setObjectName(QStringLiteral("afterSaleChange"));
        amount->setAlignment(Qt::AlignCenter);
        Theme::setTextRole(amount, Theme::TextRole::hero);
        changeColumn->addWidget(caption);
        changeColumn->addWidget(amount);
        layout->addWidget(changeBox);
    }
    auto* text = new QLabel(
        Checkout::afterSaleText(m_sale, m_cpe, message, queued, m_company.currencySymbol, false), this);
    text->setObjectName(QStringLiteral("afterSaleText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // The text can carry a message from elsewhere, so signs such as "<" are shown as they are.
    text->setTextFormat(Qt::PlainText);
    Theme::setTextRole(text, Theme::TextRole::body);
    layout->addWidget(text);
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("afterSaleClose"));
    close->setToolTip(QStringLiteral("Esc"));
    Theme::setClass(close, QStringLiteral("text"));
    // Without this, Close would act on Enter whenever it has the focus. Now Enter goes on to the
    // dialog's default button, which prints.
    close->setAutoDefault(false);
    m_print = new QPushButton(Theme::icon(QStringLiteral("print"), Qt::white, 18), Checkout::printLabel(m_cpe),
                              this);
    m_print->setObjectName(QStringLiteral("afterSalePrint"));
    m_print->setToolTip(QStringLiteral("Enter"));
    Theme::setClass(m_print, QStringLiteral("primary"));
    m_print->setDefault(true);
    buttons->addWidget(close);
    buttons->addWidget(m_print);
    layout->addLayout(buttons);
    // A focused button receives key presses before the dialog does, so both buttons are watched.
    close->installEventFilter(this);
    m_print->installEventFilter(this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_print, &QPushButton::clicked, this, [this]() { fireAndForget(print()); });
    m_print->setFocus();
}

void AfterSaleDialog::offerDirectPrintWith(AuthProvider* auth)
{
    m_auth = auth;
}

// Gathers printable characters in m_scan until Return arrives. Typing 7, 7, 5 and Return emits
// scanned("775") and closes the dialog. Return with nothing typed is refused, so it reaches the
// print button; Escape is refused as well and closes the dialog in the usual way.
bool AfterSaleDialog::_scanKey(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !m_scan.isEmpty()) {
        // A Return that follows typed characters ends a scan: never a print.
        const QString code = m_scan.trimmed();
        m_scan.clear();
        event->accept();
        // Told before closing: whoever awaits the closing reads the code.
        if (!code.isEmpty())
            emit scanned(code);
        // The result is the same as for Escape, so only the scanned signal tells the two endings
        // apart.
        done(QDialog::Rejected);
        return true;
    }
    const QString text = event->text();
    // A space is left to the focused button, which it presses, and combinations with Ctrl, Alt or
    // Meta are shortcuts and not part of a code.
    const bool printable = !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (printable) {
        m_scan += text;
        event->accept();
        return true;
    }
    // Corrects a code typed by hand. With nothing typed, the key is passed on.
    if (event->key() == Qt::Key_Backspace && !m_scan.isEmpty()) {
        m_scan.chop(1);
        event->accept();
        return true;
    }
    return false;
}

void AfterSaleDialog::keyPressEvent(QKeyEvent* event)
{
    if (!_scanKey(event))
        QDialog::keyPressEvent(event);
}

// A key refused here can travel on to keyPressEvent and be tested again, with the same answer,
// since refusing leaves m_scan as it was.
bool AfterSaleDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The buttons take Return themselves (the default one prints): a scan
    // typed while one has the focus is read before it.
    if (event->type() == QEvent::KeyPress && _scanKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Prints the receipt and reports through printed(). A call made while another print is running
// returns at once without a signal. A failure is kept as text and shown only once the dialog is
// known to exist still.
QCoro::Task<void> AfterSaleDialog::print()
{
    if (m_printing)
        co_return;
    QPointer<AfterSaleDialog> self(this);
    m_printing = true;
    m_print->setEnabled(false);
    bool ok = true;
    QString failure;
    ReceiptPrint done;
    try {
        done = co_await ReceiptService::printTicket(m_db, m_company, m_sale, m_cpe);
    } catch (const std::exception& e) {
        ok = false;
        failure = errorText(e);
    }
    if (!self)
        co_return;
    // Asked only after a print that worked and when a session was given.
    if (ok && m_auth) {
        // The next receipts go straight to the printer chosen, when the
        // user says so.
        const bool direct = co_await offerDirectPrint(this, *m_auth, done);
        if (!self)
            co_return;
        // The session is tested again because it may have gone during the question. Copying the
        // printer name into m_company lets a second print from this same dialog use the printer
        // just chosen.
        if (direct && m_auth && m_auth->company())
            m_company.printerName = m_auth->company()->printerName;
    }
    m_printing = false;
    m_print->setEnabled(true);
    // Disabling the button took the focus away from it; giving it back lets Enter print once more.
    m_print->setFocus();
    if (!ok)
        showSnack(this, QStringLiteral("Error al imprimir: ") + failure, true);
    emit printed(ok);
}
