/*
 * Runs the dialog where the cashier picks a customer for the sale or registers a new one. Each
 * change of the search text starts an asynchronous load, and only the answer to the newest request
 * reaches the list model, which the delegate then paints row by row. The key filter on the search
 * field moves and takes the list's current row, so the focus can stay in the field. A pressed row
 * and a newly saved customer both end the same way: the chosen customer is stored first, then the
 * dialog is accepted.
 */
#include "ui/pos/customer_picker.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "data/customer_repo.h"
#include "ui/customers/customer_form.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/snack.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Wholesale customers: a kind, no state.
const QColor& kTeal = Theme::tagTeal;
}

// The swap sits between the reset calls so that the view drops its old indexes, its current row
// included. load() therefore has to set a current row again after each call.
void CustomerListModel::setCustomers(QList<Customer> customers)
{
    beginResetModel();
    m_customers = std::move(customers);
    endResetModel();
}

// A list has no children, so a valid parent gets 0 rows, as Qt expects of a flat model.
int CustomerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_customers.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    // An index kept from a longer list can point past the end, so the row is checked before it is
    // used.
    if (!index.isValid() || index.row() >= m_customers.size())
        return {};
    const Customer& c = m_customers[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return c.name;
    // Trimming removes the joining space when one half is missing: "DNI" and "123" give "DNI 123",
    // an empty type gives "123", and both empty give an empty text.
    if (role == Qt::UserRole)
        return (c.docType + QLatin1Char(' ') + c.docNumber).trimmed();
    return {};
}

// The height must hold both text lines that paint() places. The list uses uniform item sizes, so
// one row's hint stands for all of them.
QSize CustomerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), 54};
}

void CustomerRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Rows are read straight from the customer model. Behind a proxy model this cast gives null
    // and nothing is painted.
    const auto* model = qobject_cast<const CustomerListModel*>(index.model());
    if (!model)
        return;
    const Customer& c = model->customerAt(index.row());
    const QRect r = option.rect;
    // The painter is shared with the other rows, so its font, pen and brush are put back at the
    // end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
        p->fillRect(r, Theme::selection);
    p->setFont(Theme::iconFont(22));
    p->setPen(c.isWholesale ? kTeal : Theme::mutedText);
    p->drawText(QRect(r.left() + 8, r.top(), 30, r.height()), Qt::AlignCenter,
                c.isWholesale ? QStringLiteral("store") : QStringLiteral("person"));
    const int x = r.left() + 48;
    QFont name = option.font;
    name.setPixelSize(Theme::FontSize::body);
    name.setWeight(QFont::DemiBold);
    const QFontMetrics nfm(name);
    p->setFont(name);
    p->setPen(Theme::text);
    // Room for the name before it is cut with an ellipsis; a wholesale row keeps 90 px free for
    // the gap and the chip. In a row 420 px wide starting at 0, right() is 419 and x is 48, which
    // leaves 281 px with the chip and 363 px without.
    const int maxName = r.right() - x - (c.isWholesale ? 90 : 8);
    const QString shown = nfm.elidedText(c.name, Qt::ElideRight, maxName);
    p->drawText(QPoint(x, r.top() + 8 + nfm.ascent()), shown);
    if (c.isWholesale) {
        QFont chipFont = option.font;
        chipFont.setPixelSize(Theme::FontSize::tiny);
        chipFont.setWeight(QFont::DemiBold);
        const QFontMetrics cfm(chipFont);
        const QString chip = QStringLiteral("Mayorista");
        // The chip starts 8 px after the name as drawn, so it is measured from the elided text and
        // not from the full name.
        const QRect chipRect(x + nfm.horizontalAdvance(shown) + 8, r.top() + 8, cfm.horizontalAdvance(chip) + 12,
                             nfm.height());
        QColor tint = kTeal;
        tint.setAlphaF(0.12);
        p->setPen(Qt::NoPen);
        p->setBrush(tint);
        p->drawRoundedRect(chipRect, 8, 8);
        p->setFont(chipFont);
        p->setPen(kTeal);
        p->drawText(chipRect, Qt::AlignCenter, chip);
    }
    QFont small = option.font;
    small.setPixelSize(Theme::FontSize::caption);
    p->setFont(small);
    p->setPen(Theme::mutedText);
    // drawText() with a point takes the baseline, so the ascent is added to the top of the second
    // line: 8 px of padding, the name's height and a 4 px gap.
    p->drawText(QPoint(x, r.top() + 8 + nfm.height() + 4 + QFontMetrics(small).ascent()),
                (c.docType + QLatin1Char(' ') + c.docNumber).trimmed());
    p->restore();
}

CustomerPicker::CustomerPicker(AppDatabase& db, QString companyId, QWidget* parent) : QDialog(parent), m_companyId(std::move(companyId)), m_db(db)
{
    setObjectName(QStringLiteral("customerPicker"));
    setWindowTitle(QStringLiteral("Seleccionar cliente"));
    setModal(true);
    // The 48 px are the two side margins of 24 px set on the layout below.
    resize(dialogWidth(parent, 420) + 48, 420 + 120);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Seleccionar cliente"), this);
    Theme::setClass(title, QStringLiteral("title"));
    layout->addWidget(title);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("customerPickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar por nombre o documento..."));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::mutedText, 20), QLineEdit::LeadingPosition);
    // Enter and the arrows have to be caught before the line edit and the dialog handle them; see
    // eventFilter().
    m_search->installEventFilter(this);
    layout->addWidget(m_search);
    m_stack = new QStackedWidget(this);
    m_model = new CustomerListModel(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("customerPickerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CustomerRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    // Without tracking, mouse moves reach the list only while a button is held.
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_list);
    auto* empty = new EmptyState(QStringLiteral("people"), QStringLiteral("Sin clientes"),
                                 QStringLiteral("Créalo con \"Nuevo cliente\""), nullptr, m_stack);
    empty->setObjectName(QStringLiteral("customerPickerEmpty"));
    m_stack->addWidget(empty);
    // The fixed height keeps the dialog from changing size when a search switches between the list
    // and the empty notice.
    m_stack->setFixedHeight(320);
    layout->addWidget(m_stack, 1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("customerPickerCancel"));
    Theme::setClass(cancel, QStringLiteral("text"));
    // Buttons in a QDialog are auto-default unless told otherwise, and an Enter that nobody
    // handled would press one of them.
    cancel->setAutoDefault(false);
    auto* create = new QPushButton(Theme::icon(QStringLiteral("person_add"), Theme::seed, 18),
                                   QStringLiteral("Nuevo cliente"), this);
    create->setObjectName(QStringLiteral("customerPickerNew"));
    Theme::setClass(create, QStringLiteral("text"));
    create->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(create);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, [this]() { fireAndForget(createCustomer()); });
    connect(m_list, &QListView::clicked, this, &CustomerPicker::choose);
    // Covers Enter while the list itself has the focus; the filter on the search field sees only
    // that field's keys.
    connect(m_list, &QListView::activated, this, &CustomerPicker::choose);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { fireAndForget(load(text)); });
    m_search->setFocus();
    fireAndForget(load(QString()));
}

// Takes the query by value because the coroutine outlives the call that started it. The number
// taken before the wait decides whether the answer still counts: if "a" is request 2 and "ab" is
// request 3, a late answer to 2 no longer matches m_request and is dropped. The picker may also be
// gone by then, so self is tested before any member.
QCoro::Task<void> CustomerPicker::load(QString query)
{
    QPointer<CustomerPicker> self(this);
    const int request = ++m_request;
    CustomerRepo repo(m_db, m_companyId);
    QList<Customer> found = co_await repo.search(query);
    if (!self || request != m_request)
        co_return;
    m_model->setCustomers(std::move(found));
    m_stack->setCurrentIndex(m_model->rowCount() > 0 ? 0 : 1);
    // Makes the first row current, so that Enter in the search field has something to choose.
    if (m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(0));
}

// Opens the form, saves what it returns and chooses that customer. Each wait can outlast the
// picker, so self is tested after it and before members are touched.
QCoro::Task<void> CustomerPicker::createCustomer()
{
    // A second press while the form is open must not open another one.
    if (m_creating)
        co_return;
    QPointer<CustomerPicker> self(this);
    m_creating = true;
    // The form is a child of the picker and can be deleted along with it, hence the guarded
    // pointer.
    QPointer<CustomerForm> form = new CustomerForm(std::nullopt, m_companyId, this);
    form->prefill(m_search->text());
    const int result = co_await openDialog(form.data());
    if (!self)
        co_return;
    m_creating = false;
    std::optional<Customer> made;
    // The result is copied out before the form is scheduled for deletion.
    if (result == QDialog::Accepted && form)
        made = form->result();
    if (form)
        form->deleteLater();
    if (!made) {
        m_search->setFocus();
        co_return;
    }
    // The error text is kept until after the check on self, since the snack needs a living picker.
    // On failure nothing is chosen and the picker stays open.
    QString failure;
    try {
        const CustomerRepo repo(m_db, m_companyId);
        co_await repo.save(*made);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showSnack(this, QStringLiteral("No se pudo guardar el cliente: ") + failure, true);
        co_return;
    }
    m_chosen = *made;
    accept();
}

// An empty list has no current index, so Enter there does nothing. The customer is copied into
// m_chosen before accept(), because whoever waits for the dialog reads it afterwards.
void CustomerPicker::choose(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    m_chosen = m_model->customerAt(index.row());
    accept();
}

bool CustomerPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            choose(m_list->currentIndex());
            return true;
        }
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            // With no current row, row() is -1: Down goes to 0, while Up gives -2 and is refused.
            // With five customers, Down on row 4 gives 5 and the selection stays. The key is
            // consumed either way.
            const int row = m_list->currentIndex().row() + (key->key() == Qt::Key_Down ? 1 : -1);
            if (row >= 0 && row < m_model->rowCount())
                m_list->setCurrentIndex(m_model->index(row));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
