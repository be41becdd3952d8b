/*
 * Shows a modal calendar and hands back the picked day to a coroutine. Callers go through
 * elegir(), which creates the dialog, suspends until it closes and then reads elegida() if it was
 * accepted. The limits are worked out from the clock when the dialog is built, so they move
 * forward each day.
 */
#include "ui/invoicing/fecha_picker.h"

#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Both spans are in seconds, the unit addSecs() takes: 30 * 86400 = 2592000.
constexpr qint64 kAtras = 2592000;     // 30 days
constexpr qint64 kAdelante = 5184000;  // 60 days
} // namespace

FechaPicker::FechaPicker(const QDate& inicial, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fechaPicker"));
    setWindowTitle(QStringLiteral("Elegir fecha"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    m_calendario = new QCalendarWidget(this);
    m_calendario->setObjectName(QStringLiteral("fechaCalendario"));
    m_calendario->setLocale(QLocale(QLocale::Spanish, QLocale::Peru));
    m_calendario->setFirstDayOfWeek(Qt::Monday);
    m_calendario->setGridVisible(false);
    m_calendario->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendario->setDateRange(primera(), ultima());
    // The calendar keeps its selection inside the range, so an initial date older than primera()
    // ends up as primera().
    m_calendario->setSelectedDate(inicial);
    column->addWidget(m_calendario);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("fechaCancelar"));
    Theme::setClass(cancel, QStringLiteral("text"));
    auto* ok = new QPushButton(QStringLiteral("Aceptar"), this);
    ok->setObjectName(QStringLiteral("fechaAceptar"));
    Theme::setClass(ok, QStringLiteral("primary"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // A double-click or Enter on a day accepts at once, without the button.
    connect(m_calendario, &QCalendarWidget::activated, this, &QDialog::accept);
}

QDate FechaPicker::primera()
{
    return QDateTime::currentDateTime().addSecs(-kAtras).date();
}

QDate FechaPicker::ultima()
{
    return QDateTime::currentDateTime().addSecs(kAdelante).date();
}

QDate FechaPicker::elegida() const
{
    return m_calendario->selectedDate();
}

// The date comes by value because a coroutine's reference parameter could dangle after the
// suspension.
QCoro::Task<std::optional<QDate>> FechaPicker::elegir(QWidget* parent, QDate inicial)
{
    QPointer<FechaPicker> picker = new FechaPicker(inicial, parent);
    const int result = co_await openDialog(picker.data());
    std::optional<QDate> chosen;
    // If the parent was destroyed during the wait, it took the picker with it; the QPointer is
    // then null and the result stays empty.
    if (picker) {
        if (result == QDialog::Accepted)
            chosen = picker->elegida();
        // Deletion waits for the event loop, in case this resumes inside one of the dialog's own
        // signals.
        picker->deleteLater();
    }
    co_return chosen;
}
