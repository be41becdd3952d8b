/*
 * Shows the categories in a modal dialog and carries out adding, renaming and deleting through the
 * repository. Each of these coroutines writes the change, then calls _reload(), which reads
 * categories and counts again, rebuilds the rows and emits categoriesChanged(). They share m_busy,
 * which counts the operations under way. The dialog can be destroyed during a wait, so a QPointer
 * to it is tested before members are touched again.
 */
#include "ui/products/category_manager.h"
#include "core/plural.h"
#include "ui/widgets/column_limit.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/snack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// Categories and counts come from the caller, so the first rows are built without a query.
CategoryManager::CategoryManager(ProductRepo repo, QList<Category> categories, QHash<QString, int> counts,
                                 QWidget* parent)
    : QDialog(parent), m_repo(std::move(repo)), m_categories(std::move(categories)), m_counts(std::move(counts))
{
    setObjectName(QStringLiteral("categoryManager"));
    setWindowTitle(QStringLiteral("Categorías"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Categorías"), this);
    Theme::setClass(title, QStringLiteral("title"));
    column->addWidget(title);

    auto* addRow = new QHBoxLayout;
    m_newName = new QLineEdit(this);
    m_newName->setObjectName(QStringLiteral("newCategoryEdit"));
    limitToColumn(m_newName, "categories", "name");
    m_newName->setPlaceholderText(QStringLiteral("Nueva categoría"));
    auto* add = new QPushButton(Theme::icon(QStringLiteral("add"), Qt::white, 18), QStringLiteral("Agregar"), this);
    add->setObjectName(QStringLiteral("addCategoryButton"));
    Theme::setClass(add, QStringLiteral("primary"));
    // An auto-default button would be clicked by Enter in the name field, on top of returnPressed,
    // and the category would be added twice.
    add->setAutoDefault(false);
    addRow->addWidget(m_newName, 1);
    addRow->addWidget(add);
    column->addLayout(addRow);

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("categoryList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // _rebuild() reads this maximum back as the limit up to which the list grows.
    scroll->setMaximumHeight(320);
    m_listBox = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listBox);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    scroll->setWidget(m_listBox);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    Theme::setClass(close, QStringLiteral("text"));
    close->setAutoDefault(false);
    buttons->addWidget(close);
    column->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(add, &QPushButton::clicked, this, [this]() { fireAndForget(_add()); });
    connect(m_newName, &QLineEdit::returnPressed, this, [this]() { fireAndForget(_add()); });

    // The width must be set before _rebuild(), which cuts the names to fit it.
    setFixedWidth(std::max(260, dialogWidth(parent, 420)));
    _rebuild();
}

// The parameters are taken by value because they must live on in the coroutine while it waits
// between queries. The queries run one after another.
QCoro::Task<QHash<QString, int>> CategoryManager::loadCounts(ProductRepo repo, QList<Category> categories)
{
    QHash<QString, int> counts;
    for (const Category& c : categories)
        counts.insert(c.id, co_await repo.categoryProductCount(c.id));
    co_return counts;
}

QString CategoryManager::countText(int count)
{
    return Plural::count(count, QStringLiteral("producto"), QStringLiteral("productos"));
}

QString CategoryManager::deleteMessage(const QString& name, int count)
{
    if (count == 0)
        return QStringLiteral("¿Eliminar la categoría \"%1\"?").arg(name);
    // Both values go into one arg() call, so a name that itself contains "%2" is left as it is;
    // with chained calls the count would be put inside the name.
    return QStringLiteral("\"%1\" tiene %2. Se eliminará la categoría y esos productos quedarán \"Sin categoría\". "
                          "¿Continuar?")
        .arg(name, countText(count));
}

void CategoryManager::_rebuild()
{
    // takeAt() only unlinks the entry: the item is deleted here, its widget separately. With
    // deleteLater() the old rows remain children of m_listBox until the event loop runs, so a
    // search for rows directly after a rebuild would still find them.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (m_categories.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Aún no hay categorías."), m_listBox);
        none->setObjectName(QStringLiteral("noCategoriesLabel"));
        Theme::setClass(none, QStringLiteral("muted"));
        m_list->addWidget(none);
        m_list->addStretch(1);
        return;
    }
    for (const Category& c : m_categories) {
        auto* row = new QWidget(m_listBox);
        row->setObjectName(QStringLiteral("categoryRow"));
        row->setProperty("categoryId", c.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 4, 6);
        auto* icon = new QLabel(row);
        icon->setPixmap(Theme::icon(QStringLiteral("label"), Theme::seed, 20).pixmap(20, 20));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(row);
        name->setObjectName(QStringLiteral("categoryName"));
        // A long name is cut with "…" and shown whole in its tooltip.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont bold = name->font();
        bold.setWeight(QFont::DemiBold);
        // Leaves room beside the name: a dialog 420 wide gives 420 - 48 - 120 = 252 pixels, the
        // narrowest one of 260 gives 92. The 48 equals the dialog's left and right margins of 24
        // each.
        name->setText(QFontMetrics(bold).elidedText(c.name, Qt::ElideRight, std::max(60, width() - 48 - 120)));
        // _showCategory() also finds a row by this tooltip, so it must hold the full name.
        name->setToolTip(c.name);
        Theme::setTextRole(name, Theme::TextRole::strong);
        // A category without an entry in m_counts is shown with 0.
        auto* count = new QLabel(countText(m_counts.value(c.id)), row);
        count->setObjectName(QStringLiteral("categoryCount"));
        Theme::setClass(count, QStringLiteral("muted"));
        count->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; }"));
        texts->addWidget(name);
        texts->addWidget(count);
        auto* rename = new QPushButton(Theme::icon(QStringLiteral("edit"), Theme::mutedText, 18), QString(), row);
        rename->setObjectName(QStringLiteral("renameButton"));
        rename->setToolTip(QStringLiteral("Renombrar"));
        rename->setAccessibleName(QStringLiteral("Renombrar"));
        auto* remove = new QPushButton(Theme::icon(QStringLiteral("delete"), Theme::error, 18), QString(), row);
        remove->setObjectName(QStringLiteral("deleteButton"));
        remove->setToolTip(QStringLiteral("Eliminar"));
        remove->setAccessibleName(QStringLiteral("Eliminar"));
        for (QPushButton* b : {rename, remove}) {
            Theme::setClass(b, QStringLiteral("text"));
            b->setAutoDefault(false);
        }
        line->addWidget(icon);
        line->addLayout(texts, 1);
        line->addWidget(rename);
        line->addWidget(remove);
        // The category is captured by copy, since _reload() replaces m_categories while an
        // operation begun from this row may still be running.
        connect(rename, &QPushButton::clicked, this, [this, c]() { fireAndForget(_rename(c)); });
        connect(remove, &QPushButton::clicked, this, [this, c]() { fireAndForget(_delete(c)); });
        m_list->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    m_list->addStretch(1);
    // The list grows with its rows up to the scroll area's limit, then
    // scrolls; the dialog follows its height.
    m_list->activate();
    // Rows needing 200 pixels give a minimum height of 200; rows needing 500 give 320, and the
    // rest is scrolled.
    m_scroll->setMinimumHeight(std::min(m_scroll->maximumHeight(), m_listBox->sizeHint().height()));
    adjustSize();
}

void CategoryManager::_showCategory(const QString& name)
{
    // Once the new rows are shown and laid out (both are posted events).
    QTimer::singleShot(0, this, [this, name]() {
        for (QWidget* row : m_listBox->findChildren<QWidget*>(QStringLiteral("categoryRow"))) {
            auto* label = row->findChild<QLabel*>(QStringLiteral("categoryName"));
            // Compared with the tooltip because the label's text may be cut. The first match wins;
            // when no row has the name, the list does not move.
            if (label && label->toolTip() == name) {
                m_scroll->ensureWidgetVisible(row, 0, 0);
                return;
            }
        }
    });
}

QCoro::Task<void> CategoryManager::_add()
{
    const QString name = m_newName->text().trimmed();
    // A name of blanks only is ignored before anything is marked busy.
    if (name.isEmpty())
        co_return;
    QPointer<CategoryManager> self(this);
    // A counter rather than a flag: when two operations overlap, busy() stays true until the last
    // has ended.
    ++m_busy;
    emit busyChanged();
    // The copy lives in the coroutine, so the call does not depend on the dialog's member while it
    // waits.
    const ProductRepo repo = m_repo;
    try {
        co_await repo.addCategory(name);
        if (!self)
            co_return;
        // Cleared only after the category was added, so a name that failed stays in the field to
        // be corrected.
        m_newName->clear();
        co_await _reload();
        if (self)
            self->_showCategory(name);
    } catch (const std::exception& e) {
        if (self)
            showSnack(self, errorText(e), true);
    }
    if (!self)
        co_return;
    // Reached after success and after a caught error alike, so each increment is matched. The
    // early returns skip it only when the dialog, and the counter with it, is gone.
    --m_busy;
    emit busyChanged();
}

// Asks for the new name in a dialog of its own, then renames and reloads. The category is taken by
// value because the row that started this may be deleted before the coroutine ends.
QCoro::Task<void> CategoryManager::_rename(Category category)
{
    QPointer<CategoryManager> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("renameCategoryDialog"));
    dialog->setWindowTitle(QStringLiteral("Renombrar categoría"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = new QLabel(QStringLiteral("Renombrar categoría"), dialog);
    Theme::setClass(title, QStringLiteral("title"));
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Nombre"), dialog));
    auto* edit = new QLineEdit(category.name, dialog);
    edit->setObjectName(QStringLiteral("renameEdit"));
    limitToColumn(edit, "categories", "name");
    column->addWidget(edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    Theme::setClass(cancel, QStringLiteral("text"));
    auto* save = new QPushButton(QStringLiteral("Guardar"), dialog);
    save->setObjectName(QStringLiteral("saveButton"));
    Theme::setClass(save, QStringLiteral("primary"));
    // Enter in the field already accepts through returnPressed. As an auto-default button, Cancel
    // could be clicked by that same Enter.
    cancel->setAutoDefault(false);
    save->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(edit, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    dialog->setFixedWidth(std::max(220, dialogWidth(this, 300)));
    edit->setFocus();
    edit->selectAll();

    // The text is read when the dialog answers, before it goes away.
    auto newName = std::make_shared<QString>();
    // The string is shared by this slot and the coroutine, so it outlives the dialog and its line
    // edit. It stays empty when the dialog is cancelled.
    connect(dialog, &QDialog::accepted, dialog, [edit, newName]() { *newName = edit->text().trimmed(); });
    const int result = co_await openDialog(dialog);
    // An empty name counts as a cancel. An unchanged one is still sent to the repository.
    if (!self || result != QDialog::Accepted || newName->isEmpty())
        co_return;
    ++m_busy;
    emit busyChanged();
    const ProductRepo repo = m_repo;
    try {
        co_await repo.renameCategory(category, *newName);
        if (self)
            co_await _reload();
    } catch (const std::exception& e) {
        if (self)
            showSnack(self, errorText(e), true);
    }
    if (!self)
        co_return;
    --m_busy;
    emit busyChanged();
}

QCoro::Task<void> CategoryManager::_delete(Category category)
{
    QPointer<CategoryManager> self(this);
    // The count in the question is the one from the last load, the same as the row shows; it is
    // not queried again here.
    const bool confirmed = co_await confirmDialog(this, QStringLiteral("Eliminar categoría"),
                                                  deleteMessage(category.name, m_counts.value(category.id)),
                                                  QStringLiteral("Eliminar"), true);
    if (!self || !confirmed)
        co_return;
    ++m_busy;
    emit busyChanged();
    const ProductRepo repo = m_repo;
    try {
        co_await repo.deleteCategory(category);
        if (!self)
            co_return;
        // Emitted before the reload, so listeners learn of the deletion before categoriesChanged()
        // brings the new list, and also when reading again fails.
        emit categoryDeleted(category.id);
        co_await _reload();
    } catch (const std::exception& e) {
        if (self)
            showSnack(self, errorText(e), true);
    }
    if (!self)
        co_return;
    --m_busy;
    emit busyChanged();
}

// Errors are not caught here: they reach the calling operation, which shows them.
QCoro::Task<void> CategoryManager::_reload()
{
    QPointer<CategoryManager> self(this);
    const ProductRepo repo = m_repo;
    // Both results are read into locals first. If either query throws, the members and the rows
    // stay as they were.
    QList<Category> categories = co_await repo.categories();
    QHash<QString, int> counts = co_await loadCounts(repo, categories);
    if (!self)
        co_return;
    // No wait lies between these assignments and _rebuild(), so rows are not built from new
    // categories with old counts.
    m_categories = std::move(categories);
    m_counts = std::move(counts);
    _rebuild();
    // Comes last, so a listener finds categories() and the rows already up to date.
    emit categoriesChanged(m_categories);
}
