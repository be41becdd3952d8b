/*
 * Lets the user tick several products and print barcode labels for them on sheets. A load puts the
 * active products of the chosen category in m_all, _relist() filters those into the model, and
 * _updateControls() derives captions, enabled states and the visible page from the model and its
 * selection. The delegate draws the rows and turns a click into setData(), whose selectionChanged
 * signal makes the dialog recount. Loading and printing are coroutines that can outlast the
 * dialog, so they test a QPointer after waiting, before they touch members.
 */
#include "ui/labels/bulk_labels_dialog.h"

#include "core/cents.h"
#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "services/labels/label_service.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/spinner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

// --- model ---

BulkLabelModel::BulkLabelModel(QObject* parent) : QAbstractListModel(parent) {}

// Leaves the selection alone: an id stays ticked while its product is not listed, and the tick
// shows again when the product returns.
void BulkLabelModel::setProducts(QList<Product> products, const QString& currencySymbol)
{
    beginResetModel();
    m_products = std::move(products);
    m_symbol = currencySymbol;
    endResetModel();
}

// Matches by id and not by row, because the list may have been filtered or reloaded since the
// caller got the product. An id that is not listed changes nothing.
void BulkLabelModel::updateProduct(const Product& product)
{
    for (int i = 0; i < m_products.size(); ++i) {
        if (m_products[i].id == product.id) {
            m_products[i] = product;
            emit dataChanged(index(i), index(i));
        }
    }
}

// For callers that changed the ticks through selection(), which emits nothing. Three products
// announce rows 0 to 2; an empty list has no last row to name and is skipped.
void BulkLabelModel::refresh()
{
    if (!m_products.isEmpty())
        emit dataChanged(index(0), index(int(m_products.size()) - 1));
}

int BulkLabelModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant BulkLabelModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    const Product& p = m_products.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return p.name;
    case SubtitleRole:
        // The price as the printed label shows it.
        return m_symbol + QLatin1Char(' ') + Cents::orZero(p.salePrice).inputText() + QStringLiteral("  ·  ") +
               (p.barcode.isEmpty() ? QStringLiteral("sin código (se genera uno)") : p.barcode);
    case Qt::CheckStateRole:
        return m_selected.contains(p.id) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

// Stores the tick as a product id, so it follows the product and not the row. The two signals
// serve different listeners: dataChanged redraws the row, selectionChanged updates the dialog's
// counts.
bool BulkLabelModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_products.size())
        return false;
    const QString id = m_products.at(index.row()).id;
    if (value.toInt() == Qt::Checked)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit selectionChanged();
    return true;
}

Qt::ItemFlags BulkLabelModel::flags(const QModelIndex& index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

// --- delegate ---

void BulkLabelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, QColor(0xF3, 0xF4, 0xF6));

    QStyleOptionButton box;
    box.rect = QRect(r.left() + 8, r.center().y() - 9, 18, 18);
    box.state = QStyle::State_Enabled |
                (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);

    // For a row from x 0 to 599 the box covers 8 to 25, the text starts at 37 and gets 599 - 8 -
    // 37 = 554 pixels; longer text ends in an ellipsis.
    const int left = box.rect.right() + 12;
    const int width = r.right() - 8 - left;
    QFont title = option.font;
    title.setPixelSize(13);
    title.setWeight(QFont::DemiBold);
    QFont sub = option.font;
    sub.setPixelSize(11);
    painter->setFont(title);
    painter->setPen(Theme::text);
    painter->drawText(QRect(left, r.top() + 5, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    painter->setFont(sub);
    painter->setPen(Theme::mutedText);
    painter->drawText(QRect(left, r.top() + 23, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(sub).elidedText(index.data(BulkLabelModel::SubtitleRole).toString(),
                                                   Qt::ElideRight, width));
    painter->setPen(Theme::divider);
    painter->drawLine(r.left() + 8, r.bottom(), r.right() - 8, r.bottom());
    painter->restore();
}

// The height is tied to the fixed offsets in paint(), where the second text line ends 39 pixels
// down and the divider takes the last pixel row. The view is set to uniform item sizes, so the
// rows must share one height.
QSize BulkLabelDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), 44);
}

// A left-button release anywhere in the row toggles it, not just on the box. The change goes
// through setData(), so the model's signals are emitted as for other edits.
bool BulkLabelDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// --- dialog ---

BulkLabelsDialog::BulkLabelsDialog(QList<Category> categories, ProductRepo repo, QString currencySymbol,
                                   QWidget* parent)
    : QDialog(parent), m_categories(std::move(categories)), m_repo(std::move(repo)), m_symbol(std::move(currencySymbol))
{
    setObjectName(QStringLiteral("bulkLabelsDialog"));
    setWindowTitle(QStringLiteral("Etiquetas de código de barras"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto* title = new QLabel(windowTitle(), this);
    Theme::setClass(title, QStringLiteral("title"));
    column->addWidget(title);

    // Filters.
    auto* filters = new QHBoxLayout;
    auto* categoryCaption = new QLabel(QStringLiteral("Categoría"), this);
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("categoryCombo"));
    m_category->addItem(QStringLiteral("Todas las categorías"));
    for (const Category& c : m_categories)
        m_category->addItem(c.name, c.id);
    m_onlyInternal = new QCheckBox(QStringLiteral("Solo sin código de fábrica"), this);
    m_onlyInternal->setObjectName(QStringLiteral("onlyInternalCheck"));
    // It opens on every product: a shop looking for one should not have to
    // guess that a filter hides it.
    m_onlyInternal->setChecked(false);
    filters->addWidget(categoryCaption);
    filters->addWidget(m_category, 1);
    filters->addWidget(m_onlyInternal);
    column->addLayout(filters);

    m_selectAll = new QCheckBox(this);
    m_selectAll->setObjectName(QStringLiteral("selectAllCheck"));
    column->addWidget(m_selectAll);

    // Body: loading, the list, or the empty text.
    m_body = new QStackedWidget(this);
    auto* loadingPage = new QWidget(m_body);
    auto* loadingLine = new QHBoxLayout(loadingPage);
    auto* spinner = new Spinner(28, Theme::seed, loadingPage);
    spinner->setObjectName(QStringLiteral("bulkLoading"));
    loadingLine->addWidget(spinner, 0, Qt::AlignCenter);
    m_model = new BulkLabelModel(this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("bulkList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new BulkLabelDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    auto* empty = new QLabel(QStringLiteral("No hay productos con estos filtros"), m_body);
    empty->setObjectName(QStringLiteral("bulkEmptyLabel"));
    empty->setAlignment(Qt::AlignCenter);
    Theme::setClass(empty, QStringLiteral("muted"));
    // The order fixes the page numbers that _updateControls() uses: 0 loading, 1 list, 2 empty
    // text.
    m_body->addWidget(loadingPage);
    m_body->addWidget(m_list);
    m_body->addWidget(empty);
    column->addWidget(m_body, 1);

    // Options.
    auto* options = new QHBoxLayout;
    m_showName = new QCheckBox(QStringLiteral("Nombre"), this);
    m_showName->setObjectName(QStringLiteral("showNameCheck"));
    m_showName->setChecked(true);
    m_showPrice = new QCheckBox(QStringLiteral("Precio de venta"), this);
    m_showPrice->setObjectName(QStringLiteral("showPriceCheck"));
    m_showPrice->setChecked(true);
    m_perSheet = new QComboBox(this);
    m_perSheet->setObjectName(QStringLiteral("perSheetCombo"));
    for (int n : {20, 14, 12, 8})
        m_perSheet->addItem(QStringLiteral("%1 por hoja").arg(n), n);
    // Index 1 is 14 per sheet. _print() reads the number from the item data, not from the caption.
    m_perSheet->setCurrentIndex(1);
    auto* copiesCaption = new QLabel(QStringLiteral("Copias"), this);
    m_copies = new QLineEdit(QStringLiteral("1"), this);
    m_copies->setObjectName(QStringLiteral("copiesEdit"));
    m_copies->setMaximumWidth(70);
    options->addWidget(m_showName);
    options->addWidget(m_showPrice);
    options->addStretch(1);
    options->addWidget(m_perSheet);
    options->addWidget(copiesCaption);
    options->addWidget(m_copies);
    column->addLayout(options);

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(new QLabel(QStringLiteral("Letra del nombre:"), this));
    m_font = new QSlider(Qt::Horizontal, this);
    m_font->setObjectName(QStringLiteral("nameFontSlider"));
    m_font->setRange(7, 18);
    m_font->setSingleStep(1);
    m_font->setPageStep(1);
    m_font->setValue(14);
    m_fontValue = new QLabel(QStringLiteral("14 pt"), this);
    m_fontValue->setObjectName(QStringLiteral("nameFontValue"));
    m_fontValue->setMinimumWidth(40);
    fontRow->addWidget(m_font, 1);
    fontRow->addWidget(m_fontValue);
    column->addLayout(fontRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    Theme::setClass(close, QStringLiteral("text"));
    m_printButton = new QPushButton(Theme::icon(QStringLiteral("print"), Qt::white, 18), QString(), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    Theme::setClass(m_printButton, QStringLiteral("primary"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the copies field
    // could then press one.
    close->setAutoDefault(false);
    m_printButton->setAutoDefault(false);
    buttons->addWidget(close);
    buttons->addWidget(m_printButton);
    column->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_printButton, &QPushButton::clicked, this, [this]() { fireAndForget(_print()); });
    // Connected after the combo was filled, so adding items starts no load. Index 0 means no
    // category and gives nullopt; higher ones give the id stored with the item. A new category
    // needs a new search, while the check box below just filters m_all again.
    connect(m_category, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_categoryId = index > 0 ? std::optional<QString>(m_category->itemData(index).toString()) : std::nullopt;
        fireAndForget(_load());
    });
    connect(m_onlyInternal, &QCheckBox::toggled, this, [this]() { _relist(); });
    // Uses clicked, not toggled, because _updateControls() calls setChecked() too. Unticking one
    // of three selected products unchecks this box, and a toggled handler would then clear the
    // other two. Products outside the current list keep their ticks.
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool on) {
        for (const Product& p : m_model->products()) {
            if (on)
                m_model->selection().insert(p.id);
            else
                m_model->selection().remove(p.id);
        }
        // The set was changed directly, without signals, so rows and controls are brought up to
        // date here, once for the whole batch.
        m_model->refresh();
        _updateControls();
    });
    connect(m_model, &BulkLabelModel::selectionChanged, this, [this]() { _updateControls(); });
    connect(m_font, &QSlider::valueChanged, this,
            [this](int v) { m_fontValue->setText(QString::number(v) + QStringLiteral(" pt")); });

    const int width = std::max(320, dialogWidth(parent, 680));
    setFixedSize(width, 520);
    _updateControls();
    // Comes last because the load already uses the model and the widgets before its first wait.
    fireAndForget(_load());
}

const QList<Product>& BulkLabelsDialog::listed() const
{
    return m_model->products();
}

// Filters m_all without a new search, so switching the filter off brings the hidden products back.
// With it on, a product passes if it has no barcode or one that LabelService counts as internal.
void BulkLabelsDialog::_relist()
{
    QList<Product> listed;
    for (const Product& p : m_all)
        if (!m_onlyInternal->isChecked() || p.barcode.isEmpty() || LabelService::_isInternal(p.barcode))
            listed << p;
    m_model->setProducts(listed, m_symbol);
    _updateControls();
}

void BulkLabelsDialog::_updateControls()
{
    const QList<Product>& shown = m_model->products();
    int selected = 0;
    for (const Product& p : shown)
        if (m_model->selection().contains(p.id))
            ++selected;
    m_selectAll->setText(QStringLiteral("Seleccionar todos (%1)").arg(shown.size()));
    // Without the isEmpty() test an empty list would count as fully selected, since 0 equals 0.
    m_selectAll->setChecked(!shown.isEmpty() && selected == shown.size());
    m_selectAll->setEnabled(!shown.isEmpty());
    m_printButton->setText(QStringLiteral("Imprimir (%1)").arg(selected));
    m_printButton->setEnabled(selected > 0 && !m_printing);
    m_body->setCurrentIndex(m_loading ? 0 : shown.isEmpty() ? 2 : 1);
}

QCoro::Task<void> BulkLabelsDialog::_load()
{
    QPointer<BulkLabelsDialog> self(this);
    // Numbers the loads. If category A starts load 1 and B load 2, a late answer for A finds
    // m_loadSerial at 2 and is dropped, and the loading page stays until load 2 ends.
    const int serial = ++m_loadSerial;
    m_loading = true;
    _updateControls();
    // Copies owned by the coroutine, so the search does not lean on members of a dialog that may
    // be deleted meanwhile.
    const ProductRepo repo = m_repo;
    const std::optional<QString> category = m_categoryId;
    QList<Product> found;
    try {
        found = co_await repo.search(QString(), category);
    } catch (const std::exception& e) {
        if (self)
            showSnack(self, errorText(e), true);
    }
    // Only the latest load fills the list.
    if (!self || serial != m_loadSerial)
        co_return;
    // After a failed search found is empty, so the list is cleared as well.
    m_all.clear();
    for (const Product& p : found)
        if (p.active)
            m_all << p;
    // Must precede _relist(), which ends in _updateControls() and would otherwise keep the loading
    // page up.
    m_loading = false;
    _relist();
    emit loaded();
}

QCoro::Task<void> BulkLabelsDialog::_print()
{
    // Takes what is both listed and ticked, in list order, which matches the count on the button;
    // ids ticked under another filter stay out.
    QList<Product> chosen;
    for (const Product& p : m_model->products())
        if (m_model->selection().contains(p.id))
            chosen << p;
    if (chosen.isEmpty() || m_printing)
        co_return;
    QPointer<BulkLabelsDialog> self(this);
    m_printing = true;
    _updateControls();

    // Read before the wait, so changing the controls during printing does not affect the running
    // job.
    BulkOptions options;
    options.showName = m_showName->isChecked();
    options.showPrice = m_showPrice->isChecked();
    options.perSheet = m_perSheet->currentData().toInt();
    options.nameFontPt = m_font->value();
    options.currencySymbol = m_symbol;
    const int copies = LabelService::copiesFromText(m_copies->text(), 50);
    // New codes show in the list as soon as they are saved.
    std::function<void(const Product&)> onSaved = [self](const Product& p) {
        if (!self)
            return;
        for (Product& mine : self->m_all)
            if (mine.id == p.id)
                mine.barcode = p.barcode;
        self->m_model->updateProduct(p);
    };
    try {
        QCoro::Task<BulkResult> printing =
            LabelService::printBulk(m_repo, std::move(chosen), copies, options, std::move(onSaved));
        const BulkResult result = co_await std::move(printing);
        if (self && result.printed)
            showSnack(self, QStringLiteral("%1 etiquetas enviadas (%2 hojas)").arg(result.labels).arg(result.sheets));
    } catch (const std::exception& e) {
        if (self)
            showSnack(self, QStringLiteral("Error al imprimir: ") + errorText(e), true);
    }
    if (!self)
        co_return;
    // Reached after success, an unprinted result and an error alike, so the button is released
    // each time and printFinished says just that the attempt ended.
    m_printing = false;
    m_model->refresh();
    _updateControls();
    emit printFinished();
}

QCoro::Task<void> showBulkLabelsDialog(QWidget* context, QList<Category> categories, ProductRepo repo,
                                       QString currencySymbol)
{
    auto* dialog = new BulkLabelsDialog(std::move(categories), std::move(repo), std::move(currencySymbol),
                                        context ? context->window() : nullptr);
    // The dialog deletes itself on closing, so the pointer must not be used after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await openDialog(dialog);
}
