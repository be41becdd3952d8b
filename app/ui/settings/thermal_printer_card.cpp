/*
 * Edits the settings of the thermal printer and the cash drawer, and prints a test ticket with
 * them. _fill() and shown() are opposites: one puts a ThermalPrinterSettings in the controls, the
 * other reads one back, so a new setting has to be added to both. The card starts busy with the
 * defaults on screen, and _load() replaces them and enables the buttons. _save() and _test() each
 * take a snapshot with shown(), hold the busy state during their wait and report the result in a
 * snack.
 */
#include "ui/settings/thermal_printer_card.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "services/escpos/escpos_receipt.h"
#include "services/escpos/thermal_printer.h"
#include "state/auth_provider.h"
#include "ui/settings/labeled_field.h"
#include "ui/settings/settings_card.h"
#include "ui/settings/toggle_switch.h"
#include "ui/settings/wrapping_label.h"
#include "ui/theme/theme.h"
#include "ui/widgets/snack.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Adds a caption and an empty combo below it to the column. The caller adds the items, each with a
// data value: that value, not the text, is what most of the code matches on, so captions can
// change freely.
QComboBox* choice(const QString& name, const QString& caption, QWidget* parent, QVBoxLayout* column)
{
    auto* label = new QLabel(caption, parent);
    Theme::setTextRole(label, Theme::TextRole::label);
    column->addWidget(label);
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    column->addWidget(box);
    return box;
}

} // namespace

ThermalPrinterCard::ThermalPrinterCard(AuthProvider& auth, QWidget* parent)
    : SettingsCard(QStringLiteral("thermalCard"), parent),
      m_auth(auth)
{
    QVBoxLayout* column = this->column();

    auto* title = new QLabel(QStringLiteral("Impresora térmica y cajón"), this);
    title->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; font-size: 15px; }"));
    column->addWidget(title);
    auto* intro = new WrappingLabel(
        QStringLiteral("Una impresora térmica ESC/POS imprime el ticket como texto, rápido y sin controlador, y abre "
                       "el cajón conectado a ella."),
        this);
    Theme::setClass(intro, QStringLiteral("muted"));
    column->addWidget(intro);

    // The exception to matching by data: _fill(), _showParts() and shown() take index 1 as the
    // thermal printer, so these two items must keep their order.
    m_kind = choice(QStringLiteral("printerKind"), QStringLiteral("Tipo de impresora"), this, column);
    m_kind->addItem(QStringLiteral("Impresora del sistema"), QStringLiteral("sistema"));
    m_kind->addItem(QStringLiteral("Térmica ESC/POS"), QStringLiteral("escpos"));

    // Holds the parts that matter only for a thermal printer, so _showParts() can hide them
    // together. The save button stays outside, because choosing the system printer has to be saved
    // too.
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("thermalBox"));
    auto* box = new QVBoxLayout(m_box);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    m_connection = choice(QStringLiteral("thermalConnection"), QStringLiteral("Conexión"), m_box, box);
    // The enum's value travels as the item's data, so the order of these items is free.
    m_connection->addItem(QStringLiteral("Impresora de red (dirección y puerto)"),
                          int(RawPrinterTarget::Kind::Network));
    m_connection->addItem(QStringLiteral("Cola de CUPS, sin procesar"), int(RawPrinterTarget::Kind::CupsQueue));
    m_connection->addItem(QStringLiteral("Archivo de dispositivo (USB)"), int(RawPrinterTarget::Kind::Device));
    auto* network = new QHBoxLayout;
    network->setSpacing(12);
    m_host = new LabeledField(QStringLiteral("thermalHost"), QStringLiteral("Dirección"),
                              QStringLiteral("Por ejemplo 192.168.1.50"), m_box);
    m_port = new LabeledField(QStringLiteral("thermalPort"), QStringLiteral("Puerto"),
                              QStringLiteral("Normalmente 9100"), m_box);
    m_port->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    network->addWidget(m_host, 2, Qt::AlignTop);
    network->addWidget(m_port, 1, Qt::AlignTop);
    box->addLayout(network);
    m_queue = new LabeledField(QStringLiteral("thermalQueue"), QStringLiteral("Cola de impresión"),
                               QStringLiteral("El nombre de la cola en CUPS"), m_box);
    box->addWidget(m_queue);
    m_device = new LabeledField(QStringLiteral("thermalDevice"), QStringLiteral("Dispositivo"),
                                QStringLiteral("Por ejemplo /dev/usb/lp0"), m_box);
    box->addWidget(m_device);
    m_paper = choice(QStringLiteral("thermalPaper"), QStringLiteral("Papel"), m_box, box);
    // One combo stands for two settings, the paper width and the font: "80b" is 80 mm paper with
    // font B. _fill() and shown() translate between the two forms.
    m_paper->addItem(QStringLiteral("58 mm (32 columnas)"), QStringLiteral("58"));
    m_paper->addItem(QStringLiteral("80 mm (48 columnas)"), QStringLiteral("80"));
    m_paper->addItem(QStringLiteral("80 mm, letra B (42 columnas)"), QStringLiteral("80b"));
    m_codePage = choice(QStringLiteral("thermalCodePage"), QStringLiteral("Página de códigos"), m_box, box);
    m_codePage->addItem(QStringLiteral("PC858 (multilingüe, con €)"), int(EscPosCodePage::Pc858));
    m_codePage->addItem(QStringLiteral("WPC1252 (Windows latino)"), int(EscPosCodePage::Wpc1252));

    auto* drawerRow = new QHBoxLayout;
    drawerRow->setSpacing(12);
    auto* drawerText = new WrappingLabel(QStringLiteral("Abrir cajón al cobrar en efectivo"), m_box);
    drawerText->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
    drawerRow->addWidget(drawerText, 1);
    m_drawerOnCash = new ToggleSwitch(QStringLiteral("drawerOnCash"), m_box);
    drawerRow->addWidget(m_drawerOnCash, 0, Qt::AlignVCenter);
    box->addLayout(drawerRow);
    m_drawerPin = choice(QStringLiteral("drawerPin"), QStringLiteral("Conector del cajón"), m_box, box);
    m_drawerPin->addItem(QStringLiteral("Pin 2"), int(DrawerPin::Pin2));
    m_drawerPin->addItem(QStringLiteral("Pin 5"), int(DrawerPin::Pin5));
    column->addWidget(m_box);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_save = new QPushButton(Theme::icon(QStringLiteral("save"), Qt::white, 18), QStringLiteral("Guardar"), this);
    m_save->setObjectName(QStringLiteral("thermalSaveButton"));
    Theme::setClass(m_save, QStringLiteral("primary"));
    m_test = new QPushButton(Theme::icon(QStringLiteral("receipt"), Theme::seed, 18), QStringLiteral("Imprimir prueba"),
                             this);
    m_test->setObjectName(QStringLiteral("thermalTestButton"));
    for (QPushButton* b : {m_save, m_test}) {
        b->setMinimumHeight(44);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Gives each control a valid value before the signals are connected. _fill() ends with
    // _showParts(), so the right fields are visible from the start.
    _fill(ThermalPrinterSettings{});
    connect(m_kind, &QComboBox::currentIndexChanged, this, &ThermalPrinterCard::_showParts);
    connect(m_connection, &QComboBox::currentIndexChanged, this, &ThermalPrinterCard::_showParts);
    connect(m_save, &QPushButton::clicked, this, [this]() { fireAndForget(_save()); });
    connect(m_test, &QPushButton::clicked, this, [this]() { fireAndForget(_test()); });
    // Nothing is saved or tried before the stored settings are shown.
    _setBusy(true);
    // Started last: the load may finish without waiting, and it then needs the controls built and
    // the busy state already set, or _setBusy(true) would come after it and leave the buttons
    // disabled.
    fireAndForget(_load());
}

// When reading fails with an AppError, stored keeps its default values and the card is filled with
// those, so it can still be used and saved.
QCoro::Task<void> ThermalPrinterCard::_load()
{
    QPointer<ThermalPrinterCard> self(this);
    ThermalPrinterSettings stored;
    try {
        stored = co_await ThermalPrinterSettings::load(m_auth.database());
    } catch (const AppError&) {
        // The defaults stay on screen.
    }
    // The card may be gone by the time the database answers, so no member is touched before this
    // check.
    if (!self)
        co_return;
    _fill(stored);
    m_loaded = true;
    _setBusy(false);
}

// Each value that can be stored needs an item in its combo: findData() gives -1 for one that is
// missing, and the box would then show nothing.
void ThermalPrinterCard::_fill(const ThermalPrinterSettings& s)
{
    m_kind->setCurrentIndex(s.enabled ? 1 : 0);
    m_connection->setCurrentIndex(m_connection->findData(int(s.target.kind)));
    m_host->setText(s.target.host);
    m_port->setText(QString::number(s.target.port));
    m_queue->setText(s.target.queue);
    m_device->setText(s.target.devicePath);
    // 58 mm is tested first, so the font is ignored there: 58 mm with font B still selects "58",
    // and 80 mm with font B selects "80b".
    const QString paper = s.layout.paper == EscPosLayout::Paper::Mm58 ? QStringLiteral("58")
                          : s.layout.fontB                            ? QStringLiteral("80b")
                                                                      : QStringLiteral("80");
    m_paper->setCurrentIndex(m_paper->findData(paper));
    m_codePage->setCurrentIndex(m_codePage->findData(int(s.layout.codePage)));
    m_drawerOnCash->setChecked(s.drawerOnCash);
    m_drawerPin->setCurrentIndex(m_drawerPin->findData(int(s.drawerPin)));
    // Called directly because the combos signal only a change of index. When the new settings have
    // the same kind and connection as the old ones, no signal comes.
    _showParts();
}

// Hiding a field does not clear it. An address typed for a network printer is still there after a
// look at the CUPS queue, and shown() returns it whichever connection is chosen.
void ThermalPrinterCard::_showParts()
{
    const bool thermal = m_kind->currentIndex() == 1;
    m_box->setVisible(thermal);
    // The test button lies outside m_box, so it has to be hidden on its own.
    m_test->setVisible(thermal);
    const auto kind = RawPrinterTarget::Kind(m_connection->currentData().toInt());
    m_host->setVisible(kind == RawPrinterTarget::Kind::Network);
    m_port->setVisible(kind == RawPrinterTarget::Kind::Network);
    m_queue->setVisible(kind == RawPrinterTarget::Kind::CupsQueue);
    m_device->setVisible(kind == RawPrinterTarget::Kind::Device);
}

// Reads the controls without changing them, so saving and testing work from the same values. Texts
// are trimmed, since a pasted address or queue name may bring spaces with it.
ThermalPrinterSettings ThermalPrinterCard::shown() const
{
    ThermalPrinterSettings s;
    s.enabled = m_kind->currentIndex() == 1;
    s.target.kind = RawPrinterTarget::Kind(m_connection->currentData().toInt());
    s.target.host = m_host->text().trimmed();
    bool ok = false;
    const int port = m_port->text().trimmed().toInt(&ok);
    // Text that is not a whole number gives port 0: "9100" is read as 9100, while an empty field
    // or "91a" gives 0.
    s.target.port = ok ? port : 0;
    s.target.queue = m_queue->text().trimmed();
    s.target.devicePath = m_device->text().trimmed();
    const QString paper = m_paper->currentData().toString();
    // Both "80" and "80b" are 80 mm paper; the next line tells them apart by the font. Choosing
    // "58" also turns font B off.
    s.layout.paper = paper == QLatin1String("58") ? EscPosLayout::Paper::Mm58 : EscPosLayout::Paper::Mm80;
    s.layout.fontB = paper == QLatin1String("80b");
    s.layout.codePage = EscPosCodePage(m_codePage->currentData().toInt());
    s.drawerOnCash = m_drawerOnCash->isChecked();
    s.drawerPin = DrawerPin(m_drawerPin->currentData().toInt());
    return s;
}

// Changes the flag and the buttons together. Loading, saving and testing share this one state, so
// none of them starts while another is waiting.
void ThermalPrinterCard::_setBusy(bool busy)
{
    m_busy = busy;
    m_save->setEnabled(!busy);
    m_test->setEnabled(!busy);
}

QCoro::Task<void> ThermalPrinterCard::_save()
{
    if (m_busy)
        co_return;
    QPointer<ThermalPrinterCard> self(this);
    // Taken before the wait: the fields stay editable while saving, and what is typed meanwhile
    // does not get into this save.
    const ThermalPrinterSettings settings = shown();
    _setBusy(true);
    QString failure;
    try {
        co_await ThermalPrinterSettings::save(m_auth.database(), settings);
    } catch (const AppError& e) {
        // Kept as text and shown later, so that the check that the card still exists comes before
        // any use of it.
        failure = SettingsCard::failureText(e);
    }
    if (!self)
        co_return;
    _setBusy(false);
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        co_return;
    }
    showSnack(this, QStringLiteral("Impresora térmica guardada"));
    // Sent only after a good save; a failure has already returned above.
    emit saved();
}

QCoro::Task<void> ThermalPrinterCard::_test()
{
    if (m_busy)
        co_return;
    QPointer<ThermalPrinterCard> self(this);
    // What the card shows, saved or not: the test is how the connection is
    // tried before saving it.
    ThermalPrinterSettings settings = shown();
    // The combo already says thermal when the button can be seen; setting it here keeps the test
    // from depending on that.
    settings.enabled = true;
    // With no company in the session the ticket is made from an empty one, so the printer can
    // still be tried.
    const Company company = m_auth.company().value_or(Company{});
    // Uses the layout from the same snapshot that is sent to the printer, so the ticket's text and
    // the printer's paper settings agree.
    const TicketText ticket = EscPosReceipt::testTicket(company, settings.layout);
    _setBusy(true);
    QString failure;
    try {
        // Both arguments are locals of the coroutine and stay alive until the printing ends, even
        // if the card is destroyed meanwhile.
        co_await ThermalPrinter::printWith(settings, ticket);
    } catch (const AppError& e) {
        // The plain text of the error, not failureText(), whose opening words speak of a failed
        // save.
        failure = e.text();
    }
    if (!self)
        co_return;
    _setBusy(false);
    if (failure.isEmpty())
        showSnack(this, QStringLiteral("Ticket de prueba enviado a la impresora"));
    else
        showSnack(this, QStringLiteral("Error al imprimir: ") + failure, true);
}
