/*
 * Lets the user choose, store and try the serial port settings of a scale attached to this
 * computer. The constructor builds the choices with a default speed and starts _load, which later
 * puts the stored settings in their place. _save and _try both take the settings from the screen
 * through shownIn and share m_busy, so one runs at a time. Each coroutine checks that the card
 * still exists before touching it after a wait.
 */
#include "ui/settings/scale_port_card.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "core/quantities.h"
#include "platform/serial_line.h"
#include "services/scale/scale_reader.h"
#include "ui/settings/labeled_field.h"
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

// Adds the caption and then the box to the column, so the order of the calls is the order on
// screen. The caller fills the returned box.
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

// Reads speed and mode from the item data rather than the visible text, so captions can change
// without affecting the settings. The port is free text and is trimmed.
ScalePortSettings shownIn(QComboBox* port, QComboBox* baud, QComboBox* mode)
{
    ScalePortSettings s;
    s.port = port->currentText().trimmed();
    s.baud = baud->currentData().toInt();
    s.mode = ScalePortSettings::Mode(mode->currentData().toInt());
    return s;
}

} // namespace

ScalePortCard::ScalePortCard(AppDatabase& db, QWidget* parent) : SettingsCard(QStringLiteral("scalePortCard"), parent), m_db(db)
{
    QVBoxLayout* column = this->column();
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Balanza conectada a este equipo"), this);
    title->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
    column->addWidget(title);
    auto* intro = new WrappingLabel(
        QStringLiteral("Opcional: una balanza por puerto serie o USB-serie. En el punto de venta, \"Leer balanza\" "
                       "(F9) pone su peso como cantidad de un producto vendido por peso."),
        this);
    Theme::setClass(intro, QStringLiteral("muted"));
    column->addWidget(intro);

    m_port = choice(QStringLiteral("scalePort"), QStringLiteral("Puerto (vacío: sin balanza)"), this, column);
    // Editable so that a port missing from the list, such as an adapter not plugged in now, can
    // still be typed.
    m_port->setEditable(true);
    // The empty first entry is how the user chooses to have no scale.
    m_port->addItem(QString());
    m_port->addItems(SerialLine::portNames());
    m_baud = choice(QStringLiteral("scaleBaud"), QStringLiteral("Velocidad (baudios)"), this, column);
    for (int speed : {1200, 2400, 4800, 9600, 19200, 38400})
        m_baud->addItem(QString::number(speed), speed);
    m_mode = choice(QStringLiteral("scaleMode"), QStringLiteral("La balanza envía el peso"), this, column);
    // The mode is stored as an int so that findData in _load and the cast in shownIn work on the
    // same type.
    m_mode->addItem(QStringLiteral("Continuamente"), int(ScalePortSettings::Mode::Continuous));
    m_mode->addItem(QStringLiteral("Cuando se le pide"), int(ScalePortSettings::Mode::Request));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_save = new QPushButton(Theme::icon(QStringLiteral("save"), Qt::white, 18), QStringLiteral("Guardar"), this);
    m_save->setObjectName(QStringLiteral("scalePortSaveButton"));
    Theme::setClass(m_save, QStringLiteral("primary"));
    m_try =
        new QPushButton(Theme::icon(QStringLiteral("scale"), Theme::seed, 18), QStringLiteral("Leer balanza"), this);
    m_try->setObjectName(QStringLiteral("scaleTryButton"));
    for (QPushButton* b : {m_save, m_try}) {
        b->setMinimumHeight(44);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // findData looks up the number kept with each item, not its position. This speed shows until
    // _load finishes.
    m_baud->setCurrentIndex(m_baud->findData(9600));
    connect(m_save, &QPushButton::clicked, this, [this]() { fireAndForget(_save()); });
    connect(m_try, &QPushButton::clicked, this, [this]() { fireAndForget(_try()); });
    fireAndForget(_load());
}

QCoro::Task<void> ScalePortCard::_load()
{
    QPointer<ScalePortCard> self(this);
    // If the load throws, this object keeps its default values, and those are what the fields
    // receive below.
    ScalePortSettings stored;
    try {
        stored = co_await ScalePortSettings::load(m_db);
    } catch (const AppError&) {
        // The defaults stay on screen.
    }
    if (!self)
        co_return;
    // As the box is editable, this shows the stored port even when it is not among the ports
    // listed now.
    m_port->setCurrentText(stored.port);
    m_baud->setCurrentIndex(m_baud->findData(stored.baud));
    m_mode->setCurrentIndex(m_mode->findData(int(stored.mode)));
}

QCoro::Task<void> ScalePortCard::_save()
{
    // Also true while _try is reading, so a save clicked during a reading is ignored.
    if (m_busy)
        co_return;
    QPointer<ScalePortCard> self(this);
    // Taken before the wait, so later changes on screen do not alter what is being stored.
    const ScalePortSettings settings = shownIn(m_port, m_baud, m_mode);
    m_busy = true;
    QString failure;
    try {
        co_await ScalePortSettings::save(m_db, settings);
    } catch (const AppError& e) {
        failure = SettingsCard::failureText(e);
    }
    if (!self)
        co_return;
    m_busy = false;
    if (failure.isEmpty())
        showSnack(this, QStringLiteral("Balanza guardada"));
    else
        showSnack(this, failure, true);
}

// Reads with the settings on screen, saved or not, so a port can be tried before it is stored.
QCoro::Task<void> ScalePortCard::_try()
{
    if (m_busy)
        co_return;
    QPointer<ScalePortCard> self(this);
    const ScalePortSettings settings = shownIn(m_port, m_baud, m_mode);
    m_busy = true;
    m_try->setEnabled(false);
    QString text;
    bool failed = false;
    try {
        const qint64 grams = co_await ScaleReader::readGrams(settings);
        // The reading comes in whole grams and is shown in kilograms with three decimals, which
        // keeps each gram visible: 1250 becomes "1.250 kg".
        text = QStringLiteral("Peso leído: ") + QString::number(double(grams) / 1000.0, 'f', 3) + QStringLiteral(" kg");
    } catch (const AppError& e) {
        text = e.text();
        failed = true;
    }
    // The reading may end after the card is gone, in which case its result is dropped.
    if (!self)
        co_return;
    // Reached after a failure as well, so the button works again whether or not a weight was read.
    m_busy = false;
    m_try->setEnabled(true);
    showSnack(this, text, failed);
}
