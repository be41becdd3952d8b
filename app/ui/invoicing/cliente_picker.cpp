/*
 * Lets the user pick one customer of a company from a modal list. The static entry point creates
 * the dialog, awaits its result and hands back a copy of the chosen customer, or nothing. The
 * constructor builds three stacked pages (spinner, empty message, list) and then starts the load,
 * which fills the model and the customer list in the same order. The click depends on that shared
 * order, because a row number in the view is used as an index into the customers.
 */
#include "ui/invoicing/cliente_picker.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "data/customer_repo.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// A customer: the name, and below it in grey its document.
class ClienteDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The height is fixed at 54: less the 8 that paint() leaves above and below, 38 remain for
        // the 14-pixel name at the top and the 12-pixel document at the bottom. The view is told
        // that its items are uniform, so the height must not vary by row.
        return QSize(option.rect.width(), 54);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, QColor(0xEE, 0xF2, 0xFF));
        p->setPen(Theme::divider);
        p->drawLine(r.left() + 8, r.bottom(), r.right() - 8, r.bottom());
        QFont name = option.font;
        name.setPixelSize(14);
        name.setWeight(QFont::Medium);
        QFont doc = option.font;
        doc.setPixelSize(12);
        const QRect text = r.adjusted(12, 8, -12, -8);
        p->setFont(name);
        p->setPen(Theme::text);
        p->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                    QFontMetrics(name).elidedText(index.data(ClientePicker::NombreRole).toString(), Qt::ElideRight,
                                                  text.width()));
        p->setFont(doc);
        p->setPen(Theme::mutedText);
        p->drawText(text, Qt::AlignLeft | Qt::AlignBottom, index.data(ClientePicker::DocumentoRole).toString());
        p->restore();
    }
};

} // namespace

ClientePicker::ClientePicker(AppDatabase& db, QString companyId, QWidget* parent) : QDialog(parent), m_companyId(std::move(companyId)), m_db(db)
{
    setObjectName(QStringLiteral("clientePicker"));
    setWindowTitle(QStringLiteral("Elegir cliente"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 12);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Elegir cliente"), this);
    Theme::setClass(title, QStringLiteral("title"));
    column->addWidget(title);

    m_stack = new QStackedWidget(this);
    m_stack->setFixedSize(dialogWidth(parent, 420), 360);
    auto* spinner = new Spinner(28, Theme::seed, m_stack);
    auto* spinnerPage = new QWidget(m_stack);
    auto* sp = new QVBoxLayout(spinnerPage);
    sp->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);
    m_vacio = new QLabel(QStringLiteral("No hay clientes registrados"), m_stack);
    m_vacio->setObjectName(QStringLiteral("clientePickerEmpty"));
    m_vacio->setAlignment(Qt::AlignCenter);
    m_vacio->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::mutedText.name()));
    m_stack->addWidget(m_vacio);
    m_model = new QStandardItemModel(this);
    m_lista = new QListView(m_stack);
    m_lista->setObjectName(QStringLiteral("clientePickerList"));
    m_lista->setModel(m_model);
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lista->setUniformItemSizes(true);
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setItemDelegate(new ClienteDelegate(m_lista));
    m_lista->setMouseTracking(true);
    m_stack->addWidget(m_lista);
    column->addWidget(m_stack);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("clientePickerCancel"));
    // An auto-default button would be pressed by Enter, which here would cancel the choice.
    cancel->setAutoDefault(false);
    Theme::setClass(cancel, QStringLiteral("text"));
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_lista, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The choice is stored before accept(), because elegir() reads it once the dialog has
        // ended.
        if (!index.isValid() || index.row() >= m_clientes.size())
            return;
        m_elegido = m_clientes.at(index.row());
        accept();
    });
    // Started last: a QCoro task runs at once up to its first suspension, and cargar() uses the
    // widgets made above. Until it ends, the spinner shows, being the first page added.
    fireAndForget(cargar());
}

QCoro::Task<void> ClientePicker::cargar()
{
    // The picker can be closed and deleted while the search runs, so no member may be touched
    // after the await until this guard has been checked.
    QPointer<ClientePicker> self(this);
    QList<Customer> clientes;
    try {
        const CustomerRepo repo(m_db, m_companyId);
        QString vacio;
        clientes = co_await repo.search(vacio);
    } catch (const AppError&) {
        // Shown as an empty list.
    }
    if (!self)
        co_return;
    // The list and the model are filled with no await in between, so a click cannot meet one
    // without the other.
    m_clientes = clientes;
    for (const Customer& c : clientes) {
        auto* item = new QStandardItem(c.name + QLatin1Char('\n') + c.docType + QLatin1Char(' ') + c.docNumber);
        item->setData(c.name, NombreRole);
        item->setData(c.docType + QLatin1Char(' ') + c.docNumber, DocumentoRole);
        item->setToolTip(c.name);
        m_model->appendRow(item);
    }
    m_stack->setCurrentWidget(clientes.isEmpty() ? static_cast<QWidget*>(m_vacio) : m_lista);
    m_cargado = true;
}

QCoro::Task<std::optional<Customer>> ClientePicker::elegir(AppDatabase& db, QWidget* parent, QString companyId)
{
    // The parent owns the picker, so it may be gone after the await; the result is then none.
    // Otherwise the customer is copied out before deleteLater().
    QPointer<ClientePicker> picker = new ClientePicker(db, companyId, parent);
    const int result = co_await openDialog(picker.data());
    std::optional<Customer> chosen;
    if (picker) {
        if (result == QDialog::Accepted)
            chosen = picker->elegido();
        picker->deleteLater();
    }
    co_return chosen;
}
