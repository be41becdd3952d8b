/*
 * Wraps a line edit so that typing, scanning and clearing reach the owner as two signals. User
 * edits are forwarded as changed() and Enter as submitted() with the text as it stands, untrimmed.
 * Text set by the program stays silent, so clear() has to announce itself.
 */
#include "ui/widgets/barcode_search_field.h"

#include "ui/theme/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

BarcodeSearchField::BarcodeSearchField(const QString& hint, bool autofocus, QWidget* parent)
    : QWidget(parent), m_autofocus(autofocus)
{
    setObjectName(QStringLiteral("barcodeSearchField"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("barcodeSearchEdit"));
    m_edit->setPlaceholderText(hint);
    m_edit->addAction(Theme::icon(QStringLiteral("qr_code_scanner"), Theme::mutedText, 20),
                      QLineEdit::LeadingPosition);

    auto* clearAction = new QAction(Theme::icon(QStringLiteral("close"), Theme::mutedText, 18),
                                    QStringLiteral("Limpiar"), m_edit);
    clearAction->setObjectName(QStringLiteral("barcodeClearAction"));
    clearAction->setToolTip(QStringLiteral("Limpiar"));
    m_edit->addAction(clearAction, QLineEdit::TrailingPosition);
    m_clear = nullptr;
    // QLineEdit creates the button for an action itself and doesn't return it, so it is found by
    // its default action. This works only after addAction(); with no match m_clear stays null.
    for (QToolButton* button : m_edit->findChildren<QToolButton*>()) {
        if (button->defaultAction() == clearAction) {
            m_clear = button;
            m_clear->setObjectName(QStringLiteral("barcodeClearButton"));
            m_clear->setToolTip(QStringLiteral("Limpiar"));
            m_clear->setCursor(Qt::PointingHandCursor);
        }
    }
    row->addWidget(m_edit);
    setFocusProxy(m_edit);

    connect(clearAction, &QAction::triggered, this, &BarcodeSearchField::clear);
    // textEdited, unlike textChanged, is not emitted by setText() or clear(), which keeps
    // setText() silent.
    connect(m_edit, &QLineEdit::textEdited, this, &BarcodeSearchField::changed);
    connect(m_edit, &QLineEdit::returnPressed, this, [this]() { emit submitted(m_edit->text()); });
}

QString BarcodeSearchField::text() const
{
    return m_edit->text();
}

void BarcodeSearchField::setText(const QString& text)
{
    m_edit->setText(text);
}

void BarcodeSearchField::clear()
{
    m_edit->clear();
    emit changed(QString());
    focusField();
}

void BarcodeSearchField::focusField()
{
    m_edit->setFocus(Qt::OtherFocusReason);
}

void BarcodeSearchField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show takes the focus; showing the field again leaves the focus where the user
    // put it.
    if (m_autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        focusField();
    }
}
