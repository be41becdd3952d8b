/*
 * Lets the user choose the ticket printer and paper of this computer, saves both and prints a test
 * ticket. Two loads start in the constructor: _loadStored() reads the paper and its measures from
 * the database, and _loadPrinters() asks the system for its printers once the event loop runs.
 * m_selected and m_paper hold the choice, and _fillPrinters() and _showPaper() redraw the combo
 * boxes from them; m_filling marks those redraws so that the handlers do not take them for a
 * choice of the user. _save() and _testPrint() share m_busy and so do not overlap.
 */
#include "ui/settings/printer_tab.h"

#include "core/cents.h"
#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "platform/printing.h"
#include "services/receipt/receipt_service.h"
#include "state/auth_provider.h"
#include "ui/settings/labeled_field.h"
#include "ui/settings/settings_card.h"
#include "ui/settings/thermal_printer_card.h"
#include "ui/theme/theme.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/spinner.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

namespace {

// Fills the row but does not place it: the caller adds the row to its own layout. The text takes
// the stretch, so the icon keeps its size at the left.
QLabel* captionWithIcon(const QString& icon, const QString& text, QWidget* parent, QHBoxLayout* row)
{
    auto* glyph = new QLabel(parent);
    glyph->setPixmap(Theme::icon(icon, Theme::mutedText, 20).pixmap(20, 20));
    row->addWidget(glyph);
    auto* label = new QLabel(text, parent);
    Theme::setTextRole(label, Theme::TextRole::label);
    row->addWidget(label, 1);
    return label;
}

// The line total is worked out in Cents and turned into a double only at the end: 2 units at 2500
// cents give 5000, stored as 50.00.
SaleItem testItem(const QString& name, double quantity, qint64 unitCents)
{
    SaleItem item;
    item.productId = QStringLiteral("demo");
    item.productName = name;
    item.barcode = QString();
    item.quantity = quantity;
    const Cents unit = Cents::fromCents(unitCents);
    item.unitPrice = unit.toDouble();
    item.total = unit.times(quantity).toDouble();
    return item;
}

} // namespace

PrinterTab::PrinterTab(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("printerTab"));
    auto* card = new SettingsCard(QStringLiteral("printerCard"));
    QVBoxLayout* column = card->column();

    auto* intro = new QLabel(QStringLiteral("Selecciona la impresora térmica de tickets (80 mm). Si no eliges ninguna, "
                                            "se abrirá el diálogo de impresión del sistema para elegirla."),
                             card);
    intro->setObjectName(QStringLiteral("printerIntro"));
    intro->setWordWrap(true);
    Theme::setClass(intro, QStringLiteral("muted"));
    column->addWidget(intro);

    m_spinner = new Spinner(28, Theme::seed, card);
    m_spinner->setObjectName(QStringLiteral("printerLoading"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_body = new QWidget(card);
    m_body->setObjectName(QStringLiteral("printerBody"));
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);

    auto* printerBlock = new QVBoxLayout;
    printerBlock->setSpacing(4);
    auto* printerCaption = new QHBoxLayout;
    captionWithIcon(QStringLiteral("print"), QStringLiteral("Impresora de tickets"), m_body, printerCaption);
    printerBlock->addLayout(printerCaption);
    m_printerChoice = new QComboBox(m_body);
    m_printerChoice->setObjectName(QStringLiteral("printerChoice"));
    printerBlock->addWidget(m_printerChoice);
    body->addLayout(printerBlock);

    auto* paperBlock = new QVBoxLayout;
    paperBlock->setSpacing(4);
    auto* paperCaption = new QHBoxLayout;
    captionWithIcon(QStringLiteral("description"), QStringLiteral("Formato de papel"), m_body, paperCaption);
    paperBlock->addLayout(paperCaption);
    m_paperChoice = new QComboBox(m_body);
    m_paperChoice->setObjectName(QStringLiteral("paperChoice"));
    // The format goes in as item data, so the handler and _showPaper() find it by value and not by
    // its position or label.
    for (ReceiptPaper::Value paper : ReceiptPaper::all)
        m_paperChoice->addItem(ReceiptPaper::label(paper), int(paper));
    paperBlock->addWidget(m_paperChoice);
    body->addLayout(paperBlock);

    m_rollBox = new QWidget(m_body);
    m_rollBox->setObjectName(QStringLiteral("rollBox"));
    auto* roll = new QHBoxLayout(m_rollBox);
    roll->setContentsMargins(0, 0, 0, 0);
    roll->setSpacing(12);
    m_width = new LabeledField(QStringLiteral("ticketWidth"), QStringLiteral("Ancho impreso (mm)"),
                               QStringLiteral("Si se corta el borde derecho, baja este valor"), m_rollBox);
    m_left = new LabeledField(QStringLiteral("ticketLeft"), QStringLiteral("Margen izquierdo (mm)"),
                              QStringLiteral("Para centrar el ticket"), m_rollBox);
    for (LabeledField* f : {m_width, m_left})
        f->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_width->setText(QStringLiteral("68"));
    m_left->setText(QStringLiteral("4"));
    roll->addWidget(m_width, 1, Qt::AlignTop);
    roll->addWidget(m_left, 1, Qt::AlignTop);
    body->addWidget(m_rollBox);

    m_sharedBox = new QWidget(m_body);
    m_sharedBox->setObjectName(QStringLiteral("sharedSheetBox"));
    auto* shared = new QVBoxLayout(m_sharedBox);
    shared->setContentsMargins(0, 0, 0, 0);
    shared->setSpacing(8);
    auto* note = new QLabel(QStringLiteral("Cada impresión alterna entre la mitad de arriba y la de abajo. Vuelve a meter "
                                           "la misma hoja para el segundo comprobante."),
                            m_sharedBox);
    note->setObjectName(QStringLiteral("sharedSheetNote"));
    note->setWordWrap(true);
    Theme::setClass(note, QStringLiteral("muted"));
    shared->addWidget(note);
    m_newSheet = new QPushButton(Theme::icon(QStringLiteral("note_add"), Theme::seed, 18), QStringLiteral("Hoja nueva"),
                                 m_sharedBox);
    m_newSheet->setObjectName(QStringLiteral("newSheetButton"));
    shared->addWidget(m_newSheet, 0, Qt::AlignLeft);
    body->addWidget(m_sharedBox);

    m_refresh = new QPushButton(Theme::icon(QStringLiteral("refresh"), Theme::seed, 18),
                                QStringLiteral("Actualizar lista de impresoras"), m_body);
    m_refresh->setObjectName(QStringLiteral("refreshPrintersButton"));
    Theme::setClass(m_refresh, QStringLiteral("text"));
    body->addWidget(m_refresh, 0, Qt::AlignLeft);
    column->addWidget(m_body);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_save = new QPushButton(Theme::icon(QStringLiteral("save"), Qt::white, 18), QStringLiteral("Guardar"), card);
    m_save->setObjectName(QStringLiteral("printerSaveButton"));
    Theme::setClass(m_save, QStringLiteral("primary"));
    m_test = new QPushButton(Theme::icon(QStringLiteral("receipt"), Theme::seed, 18),
                             QStringLiteral("Imprimir ticket de prueba"), card);
    m_test->setObjectName(QStringLiteral("testPrintButton"));
    for (QPushButton* b : {m_save, m_test}) {
        b->setMinimumHeight(44);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The thermal printer and the drawer, this computer's own too.
    m_thermal = new ThermalPrinterCard(m_auth);
    card->fillTab(this, {m_thermal});

    // Has to come before _fillPrinters() below, which looks m_selected up. An empty name leaves
    // m_selected unset, which stands for asking every time.
    if (const auto& company = m_auth.company()) {
        const QString saved = company->printerName;
        if (!saved.isEmpty())
            m_selected = saved;
    }

    // Index 0 is the entry for asking every time and clears the selection; the others are printer
    // names, taken as shown. While _fillPrinters() rebuilds the list the index jumps to -1 and 0,
    // and without the m_filling test that would wipe a saved printer.
    connect(m_printerChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        if (index == 0)
            m_selected.reset();
        else
            m_selected = m_printerChoice->itemText(index);
    });
    // Picking the entry already shown counts too: with the saved printer
    // unplugged, "Preguntar siempre" is shown and may be chosen on purpose.
    connect(m_printerChoice, &QComboBox::activated, this, [this](int index) {
        if (index == 0)
            m_selected.reset();
    });
    // _showPaper() is called for the boxes below the choice; the index it sets is already the
    // current one here, so nothing loops.
    connect(m_paperChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        m_paper = ReceiptPaper::Value(m_paperChoice->itemData(index).toInt());
        _showPaper();
    });
    connect(m_refresh, &QPushButton::clicked, this, &PrinterTab::_loadPrinters);
    connect(m_newSheet, &QPushButton::clicked, this, [this]() { fireAndForget(_newSheet()); });
    connect(m_save, &QPushButton::clicked, this, [this]() { fireAndForget(_save()); });
    connect(m_test, &QPushButton::clicked, this, [this]() { fireAndForget(_testPrint()); });

    _fillPrinters();
    _showPaper();
    m_spinner->show();
    m_body->hide();
    fireAndForget(_loadStored());
    // After the first frame, so that the indicator shows while the system
    // is asked for its printers.
    QTimer::singleShot(0, this, &PrinterTab::_loadPrinters);
}

// Reads into locals and touches the fields only after both waits, once the tab is known to exist.
// An AppError from the first read skips the second too; what was not read keeps the initial value
// of its local.
QCoro::Task<void> PrinterTab::_loadStored()
{
    QPointer<PrinterTab> self(this);
    // Taken before the first wait: the tab may be gone when it ends.
    AppDatabase& db = m_auth.database();
    ReceiptPaper::Value paper = ReceiptPaper::roll80;
    ReceiptPaper::TicketBox box;
    try {
        paper = co_await ReceiptPaper::current(db);
        box = co_await ReceiptPaper::ticketBox(db);
    } catch (const AppError&) {
        // The defaults stay on screen.
    }
    if (!self)
        co_return;
    m_paper = paper;
    m_width->setText(LabeledField::numberText(box.widthMm));
    m_left->setText(LabeledField::numberText(box.leftMm));
    _showPaper();
}

// Also serves the refresh button. m_selected is not touched, so a choice survives the new list
// even when its printer is no longer in it.
void PrinterTab::_loadPrinters()
{
    m_loading = true;
    m_spinner->show();
    m_body->hide();
    m_printers = Printing::printerNames();
    m_loading = false;
    _fillPrinters();
    m_spinner->hide();
    m_body->show();
}

void PrinterTab::_fillPrinters()
{
    // Stays set for the whole rebuild, since clear(), the first addItem() and setCurrentIndex()
    // can each report a new index.
    m_filling = true;
    m_printerChoice->clear();
    m_printerChoice->addItem(QStringLiteral("Preguntar siempre (diálogo del sistema)"));
    for (const QString& name : m_printers)
        m_printerChoice->addItem(Theme::icon(QStringLiteral("print"), Theme::mutedText, 18), name);
    // A saved printer that is not installed shows the first entry, but stays
    // the selection until the user picks another entry.
    const int at = m_selected ? int(m_printers.indexOf(*m_selected)) : -1;
    // The first entry shifts the names by one: with printers A and B and B selected, indexOf()
    // gives 1 and the box goes to 2. No match gives -1 and so entry 0.
    m_printerChoice->setCurrentIndex(at < 0 ? 0 : at + 1);
    m_filling = false;
}

// Brings the choice and the parts below it in line with m_paper. The measures show only for roll80
// and the shared sheet only for a4Two; another format hides both.
void PrinterTab::_showPaper()
{
    m_filling = true;
    m_paperChoice->setCurrentIndex(m_paperChoice->findData(int(m_paper)));
    m_filling = false;
    m_rollBox->setVisible(m_paper == ReceiptPaper::roll80);
    m_sharedBox->setVisible(m_paper == ReceiptPaper::a4Two);
}

double PrinterTab::readMillimetres(const QString& text, double fallback)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

Sale PrinterTab::testSale(const QString& series, const QString& userId, const QString& userName)
{
    Sale sale;
    sale.series = series;
    sale.number = 0;
    sale.date = QDateTime::currentDateTime();
    sale.userId = userId;
    sale.userName = userName;
    sale.items.push_back(testItem(QStringLiteral("Producto de prueba"), 2, 2500));
    sale.items.push_back(testItem(QStringLiteral("Accesorio de ejemplo"), 1, 5000));
    sale.subtotal = Cents::fromCents(8475).toDouble();
    sale.tax = Cents::fromCents(1525).toDouble();
    sale.discount = 0;
    sale.total = Cents::fromCents(10000).toDouble();
    sale.priceType = QStringLiteral("publico");
    sale.paymentMethod = QStringLiteral("Efectivo");
    sale.amountPaid = Cents::fromCents(10000).toDouble();
    sale.changeGiven = 0;
    sale.status = QStringLiteral("emitida");
    return sale;
}

// Locks both buttons together, as saving and printing exclude each other; the flag also stops a
// call that does not come through a button.
void PrinterTab::_setBusy(bool busy)
{
    m_busy = busy;
    m_save->setEnabled(!busy);
    m_test->setEnabled(!busy);
}

QCoro::Task<void> PrinterTab::_save()
{
    if (m_busy || !m_auth.company())
        co_return;
    QPointer<PrinterTab> self(this);
    // Only the printer: it is this computer's own, kept in its local
    // settings like the paper layout.
    const Company shown = *m_auth.company();
    Company company = shown;
    // No selection is stored as an empty name, which the constructor reads back as no selection.
    company.printerName = m_selected.value_or(QString());
    // Paper and measures are taken before the first wait, so what the user changes meanwhile does
    // not get half into this save.
    const ReceiptPaper::Value paper = m_paper;
    const double width = readMillimetres(m_width->text(), ReceiptPaper::defaultWidthMm);
    const double left = readMillimetres(m_left->text(), ReceiptPaper::defaultLeftMm);
    _setBusy(true);
    QString failure;
    try {
        // Three writes one after the other: if one throws, the later ones are not tried and the
        // earlier ones are done already.
        co_await ReceiptPaper::save(m_auth.database(), paper);
        co_await ReceiptPaper::saveTicketBox(m_auth.database(), width, left);
        co_await m_auth.saveCompany(shown, company);
    } catch (const std::exception& e) {
        failure = SettingsCard::failureText(e);
    }
    // The tab may be gone after the waits, and then no member may be used.
    if (!self)
        co_return;
    _setBusy(false);
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        co_return;
    }
    // Shows the numbers that were saved: a text that could not be read turns into the default, and
    // "70.0" becomes "70".
    m_width->setText(LabeledField::numberText(width));
    m_left->setText(LabeledField::numberText(left));
    showSnack(this, QStringLiteral("Impresora guardada"));
    emit saved();
}

// Sets the stored slot back to 0, the upper half as the message tells the user, so that the next
// receipt starts a sheet.
QCoro::Task<void> PrinterTab::_newSheet()
{
    QPointer<PrinterTab> self(this);
    QString failure;
    try {
        co_await ReceiptPaper::setSlot(m_auth.database(), 0);
    } catch (const std::exception& e) {
        failure = SettingsCard::failureText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        showSnack(this, QStringLiteral("Próximo comprobante: hoja nueva (arriba)"));
    else
        showSnack(this, failure, true);
}

QCoro::Task<void> PrinterTab::_testPrint()
{
    if (m_busy || !m_auth.company())
        co_return;
    QPointer<PrinterTab> self(this);
    // The company as saved: changes not yet saved do not count.
    const Company company = *m_auth.company();
    // Without a signed-in user the ticket carries an empty id and name.
    const QString userId = m_auth.user() ? m_auth.user()->id : QString();
    const QString userName = m_auth.user() ? m_auth.user()->name : QString();
    const Sale sale = testSale(company.receiptSeries, userId, userName);
    _setBusy(true);
    QString failure;
    try {
        // Stays empty: the test sale comes with no CpeInfo.
        const std::optional<CpeInfo> noDocument;
        co_await ReceiptService::printTicket(m_auth.database(), company, sale, noDocument);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    _setBusy(false);
    // Only a failure is reported; when printing works, the tab shows no message.
    if (!failure.isEmpty())
        showSnack(this, QStringLiteral("Error al imprimir: ") + failure, true);
}
