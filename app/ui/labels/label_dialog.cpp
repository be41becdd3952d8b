/*
 * Asks how one product's barcode label should look and prints it as often as wanted. The chosen
 * size drives the form: _sizeChanged() resets the name's font size and the caption of the copies
 * field, and the user can then adjust the font. _print() reads the controls when the button is
 * pressed and hands them to LabelService. The print coroutine can outlast the dialog, so it checks
 * a QPointer after waiting, before it touches members.
 */
#include "ui/labels/label_dialog.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "services/labels/label_service.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/snack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

LabelDialog::LabelDialog(QString name, QString code, QWidget* parent)
    : QDialog(parent), m_name(std::move(name)), m_code(std::move(code))
{
    setObjectName(QStringLiteral("labelDialog"));
    setWindowTitle(QStringLiteral("Imprimir código"));
    setModal(true);

    auto* column = new QVBoxLayout(this);
    // The side margins of 24 + 24 are the 48 added to the content width at the end of the
    // constructor, which asks for 408 in total.
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Imprimir código"), this);
    Theme::setClass(title, QStringLiteral("title"));
    column->addWidget(title);

    auto* codeLabel = new QLabel(m_code, this);
    codeLabel->setObjectName(QStringLiteral("labelCode"));
    codeLabel->setAlignment(Qt::AlignCenter);
    codeLabel->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; font-size: 15px; }"));
    column->addWidget(codeLabel);

    auto* sizeCaption = new QLabel(QStringLiteral("Tamaño"), this);
    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("sizeCombo"));
    // The enum value travels as an int in the item data, and size() casts it back, so the order of
    // the items carries no meaning. The first one added becomes the initial choice.
    for (LabelSize s : allLabelSizes())
        m_size->addItem(labelSizeInfo(s).displayText, int(s));
    column->addWidget(sizeCaption);
    column->addWidget(m_size);

    m_showName = new QCheckBox(QStringLiteral("Nombre del producto como título"), this);
    m_showName->setObjectName(QStringLiteral("showNameCheck"));
    m_showName->setChecked(true);
    column->addWidget(m_showName);

    m_fontRow = new QWidget(this);
    auto* fontLine = new QHBoxLayout(m_fontRow);
    fontLine->setContentsMargins(0, 0, 0, 0);
    fontLine->addWidget(new QLabel(QStringLiteral("Letra del nombre:"), m_fontRow));
    m_font = new QSlider(Qt::Horizontal, m_fontRow);
    m_font->setObjectName(QStringLiteral("nameFontSlider"));
    m_font->setRange(6, 24);
    m_font->setSingleStep(1);
    m_font->setPageStep(1);
    m_fontValue = new QLabel(m_fontRow);
    m_fontValue->setObjectName(QStringLiteral("nameFontValue"));
    m_fontValue->setMinimumWidth(40);
    fontLine->addWidget(m_font, 1);
    fontLine->addWidget(m_fontValue);
    column->addWidget(m_fontRow);

    m_showNumber = new QCheckBox(QStringLiteral("Mostrar número bajo el código"), this);
    m_showNumber->setObjectName(QStringLiteral("showNumberCheck"));
    m_showNumber->setChecked(true);
    column->addWidget(m_showNumber);

    m_rotate = new QCheckBox(QStringLiteral("Girar 90 grados (si sale de lado)"), this);
    m_rotate->setObjectName(QStringLiteral("rotateCheck"));
    column->addWidget(m_rotate);

    m_copiesLabel = new QLabel(this);
    m_copiesLabel->setObjectName(QStringLiteral("copiesLabel"));
    m_copies = new QLineEdit(QStringLiteral("1"), this);
    m_copies->setObjectName(QStringLiteral("copiesEdit"));
    m_copies->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_copiesLabel);
    column->addWidget(m_copies);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    Theme::setClass(close, QStringLiteral("text"));
    m_printButton = new QPushButton(Theme::icon(QStringLiteral("print"), Qt::white, 18), QStringLiteral("Imprimir"), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    Theme::setClass(m_printButton, QStringLiteral("primary"));
    close->setAutoDefault(false);
    m_printButton->setAutoDefault(false);
    buttons->addWidget(close);
    buttons->addWidget(m_printButton);
    column->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_printButton, &QPushButton::clicked, this, [this]() { fireAndForget(_print()); });
    connect(m_size, &QComboBox::currentIndexChanged, this, [this]() { _sizeChanged(); });
    connect(m_font, &QSlider::valueChanged, this,
            [this](int v) { m_fontValue->setText(QString::number(v) + QStringLiteral(" pt")); });
    // Hides the whole font row, caption included, while the name is not printed. The box starts
    // checked and the row visible, so the two agree from the start.
    connect(m_showName, &QCheckBox::toggled, m_fontRow, &QWidget::setVisible);

    // The combo was filled before its signal was connected, so the first size has not been applied
    // yet; this call sets the font and the captions for it.
    _sizeChanged();
    // Content 360 wide.
    setFixedWidth(std::max(240, dialogWidth(parent, 360 + 48)));
}

LabelSize LabelDialog::size() const
{
    return LabelSize(m_size->currentData().toInt());
}

double LabelDialog::nameFontPt() const
{
    return m_font->value();
}

// Overwrites a font size the user picked, since each size brings its own default. The slider holds
// whole points from 6 to 24: a default of 9.5 would become 10, and one above 24 would stop at 24.
void LabelDialog::_sizeChanged()
{
    const LabelSizeInfo& info = labelSizeInfo(size());
    m_font->setValue(int(std::lround(info.nameFontPt)));
    // Written directly because valueChanged stays silent when the value does not change.
    // setRange() has already moved the slider to 6, so a default of 6 would otherwise leave the
    // text empty.
    m_fontValue->setText(QString::number(m_font->value()) + QStringLiteral(" pt"));
    m_copiesLabel->setText(size() == LabelSize::sample ? QStringLiteral("Cantidad de etiquetas en la hoja")
                                                       : QStringLiteral("Copias"));
}

QCoro::Task<void> LabelDialog::_print()
{
    // Ignores a second request while one is running; the flag and the disabled button are both
    // reset below.
    if (m_printing)
        co_return;
    QPointer<LabelDialog> self(this);
    m_printing = true;
    m_printButton->setEnabled(false);
    const int copies = LabelService::copiesFromText(m_copies->text(), 200);
    // Stays false if printing throws, so listeners then get printFinished(false) after the error
    // message.
    bool printed = false;
    try {
        printed = co_await LabelService::printLabels(m_code, copies, m_name, nameFontPt(), m_rotate->isChecked(),
                                                     m_showNumber->isChecked(), m_showName->isChecked(), size());
    } catch (const std::exception& e) {
        if (self)
            showSnack(self, QStringLiteral("Error al imprimir: ") + errorText(e), true);
    }
    // If the dialog was deleted during the wait, the coroutine ends here and printFinished is not
    // emitted.
    if (!self)
        co_return;
    m_printing = false;
    m_printButton->setEnabled(true);
    emit printFinished(printed);
}

QCoro::Task<void> showPrintLabelDialog(QWidget* context, QString name, QString code)
{
    auto* dialog = new LabelDialog(std::move(name), std::move(code), context ? context->window() : nullptr);
    // Closing frees the dialog, so nothing may use the pointer once the wait is over.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await openDialog(dialog);
}
