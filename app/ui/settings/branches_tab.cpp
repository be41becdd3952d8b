/*
 * Lists the company's branches for adding, editing and deleting, and lets the user pick the one
 * this computer belongs to. The base class runs the list and calls the overrides here: read()
 * fetches the branches, addRows() fills the combo and the rows, and makeDialog(), changeOf() and
 * store() carry an edit from the dialog to the database. The assigned branch is held by the
 * AuthProvider, whose changed signal shows the list again. The coroutines can outlive the tab, so
 * they check a QPointer after a wait before they touch it.
 */
#include "ui/settings/branches_tab.h"

#include "data/branch_repo.h"
#include "ui/settings/labeled_field.h"
#include "ui/settings/record_row.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/status_chip.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// References rather than copies: binding them doesn't read the colours, so it doesn't matter which
// file's globals are initialised first.
const QColor& blueGrey = Theme::tagBlueGrey;
const QColor& indigo = Theme::tagIndigo;
const QColor& green = Theme::statusOk;
const QColor& deepPurple = Theme::tagPurple;

RecordListTexts branchTexts()
{
    RecordListTexts t;
    t.tabName = QStringLiteral("branchesTab");
    t.cardName = QStringLiteral("branchesCard");
    t.newIcon = QStringLiteral("add");
    t.newText = QStringLiteral("Nueva sucursal");
    t.names = {QStringLiteral("branchCount"), QStringLiteral("newBranchButton"), QStringLiteral("branchesLoading"),
               QStringLiteral("branchList")};
    t.readFailure = QStringLiteral("No se pudieron leer las sucursales: ");
    t.savedText = QStringLiteral("Sucursal guardada");
    return t;
}

} // namespace

BranchesTab::BranchesTab(AuthProvider& auth, QWidget* parent) : RecordListTabOf(auth, branchTexts(), parent)
{
    SettingsCard* card = this->card();
    QVBoxLayout* column = card->column();

    auto* heading = new QLabel(QStringLiteral("Sucursal de esta computadora"), card);
    heading->setStyleSheet(QStringLiteral("QLabel { font-size: 15px; font-weight: 600; }"));
    column->addWidget(heading);
    auto* explanation = new QLabel(
        QStringLiteral("Cada caja/PC pertenece a una tienda: su stock, ventas y dashboard son los de esa sucursal. "
                       "Recomendación: asigna también una serie de comprobante distinta por caja (pestaña "
                       "Comprobante)."),
        card);
    explanation->setObjectName(QStringLiteral("branchesExplanation"));
    explanation->setWordWrap(true);
    Theme::setClass(explanation, QStringLiteral("muted"));
    column->addWidget(explanation);

    auto* choiceBlock = new QVBoxLayout;
    choiceBlock->setSpacing(4);
    auto* choiceLabel = new QLabel(QStringLiteral("Esta computadora vende en..."), card);
    choiceLabel->setObjectName(QStringLiteral("branchChoiceLabel"));
    Theme::setTextRole(choiceLabel, Theme::TextRole::label);
    choiceBlock->addWidget(choiceLabel);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->setSpacing(8);
    auto* shop = new QLabel(card);
    shop->setPixmap(Theme::icon(QStringLiteral("storefront"), Theme::mutedText, 22).pixmap(22, 22));
    choiceRow->addWidget(shop);
    m_choice = new QComboBox(card);
    m_choice->setObjectName(QStringLiteral("branchChoice"));
    choiceRow->addWidget(m_choice, 1);
    choiceBlock->addLayout(choiceRow);
    column->addLayout(choiceBlock);

    auto* divider = new QFrame(card);
    Theme::setClass(divider, QStringLiteral("divider"));
    column->addWidget(divider);

    // The signal also fires when code changes the combo, so m_filling keeps a refill from being
    // taken for a choice of the user.
    connect(m_choice, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            fireAndForget(_choose(index));
    });
    // The combo's current entry and the "Este equipo" chip both depend on the session's branch, so
    // a change made elsewhere has to show here too.
    connect(&m_auth, &AuthProvider::changed, this, [this]() {
        if (!m_loading)
            showList();
    });
    // Called from this constructor because a base constructor can't reach overrides such as
    // countText() and addRows(), and only now does m_choice exist for _fillChoice().
    build();
}

QString BranchesTab::choiceText(const Branch& branch)
{
    // "Centro" with code "S02" gives "Centro (S02)"; without a code the name stands alone, with no
    // empty brackets.
    return branch.code.isEmpty() ? branch.name : branch.name + QStringLiteral(" (") + branch.code + QStringLiteral(")");
}

QCoro::Task<QList<Branch>> BranchesTab::read(QString companyId) const
{
    // The repo lives in the coroutine's frame, so it stays valid until all() has finished.
    BranchRepo repo(m_auth.database(), companyId);
    co_return co_await repo.all();
}

QString BranchesTab::countText() const
{
    const qsizetype count = m_list.size();
    // Zero takes the plural as well: "0 sucursales".
    return count == 1 ? QStringLiteral("1 sucursal") : QStringLiteral("%1 sucursales").arg(count);
}

void BranchesTab::_fillChoice()
{
    // Clearing, adding and selecting below can each change the current index; the flag has to
    // cover all of them.
    m_filling = true;
    m_choice->clear();
    const auto& here = m_auth.branch();
    // Stays -1, which shows no selection, when the session has no branch or its branch isn't in
    // the list.
    int current = -1;
    for (const Branch& branch : m_list) {
        // Read before the item is added, the count is the index this branch will get: with two
        // entries present, the third gets 2.
        if (here && branch.id == here->id)
            current = int(m_choice->count());
        m_choice->addItem(choiceText(branch), branch.id);
    }
    // Qt selects the first item added to an empty combo, so even -1 must be set explicitly;
    // otherwise the first branch would look assigned.
    m_choice->setCurrentIndex(current);
    m_filling = false;
}

void BranchesTab::addRows()
{
    _fillChoice();
    for (const Branch& branch : m_list)
        m_records.rows->addWidget(_row(branch));
}

QWidget* BranchesTab::_row(const Branch& branch)
{
    const auto& here = m_auth.branch();
    const bool isHere = here && here->id == branch.id;
    const QColor tint = branch.isMain ? Theme::seed : deepPurple;
    // Filled shop for the main branch, outlined for the others.
    auto* row = new RecordRow(QStringLiteral("branch"), branch.id,
                              branch.isMain ? QStringLiteral("store") : QStringLiteral("storefront"), tint, branch.name,
                              m_records.list);
    if (!branch.code.isEmpty()) {
        auto* chip = new StatusChip(branch.code, blueGrey, {}, row);
        chip->setObjectName(QStringLiteral("branchCodeChip"));
        row->addChip(chip);
    }
    if (branch.isMain) {
        auto* chip = new StatusChip(QStringLiteral("Principal"), indigo, {}, row);
        chip->setObjectName(QStringLiteral("branchMainChip"));
        row->addChip(chip);
    }
    if (isHere) {
        auto* chip = new StatusChip(QStringLiteral("Este equipo"), green, QStringLiteral("computer"), row);
        chip->setObjectName(QStringLiteral("branchHereChip"));
        row->addChip(chip);
    }
    QStringList details;
    // Empty parts are left out, so the separator appears only between an address and a phone; with
    // neither, the line is hidden.
    if (!branch.address.isEmpty())
        details << branch.address;
    if (!branch.phone.isEmpty())
        details << branch.phone;
    QLabel* detail = row->addLine(details.join(QStringLiteral("  ·  ")), QStringLiteral("branchDetails_") + branch.id);
    detail->setWordWrap(true);
    detail->setVisible(!details.isEmpty());

    QToolButton* editButton = row->addButton(QStringLiteral("branchEdit_") + branch.id, QStringLiteral("edit"),
                                             Theme::mutedText, QStringLiteral("Editar"));
    // The lambda holds its own copy of the branch, because the reference may no longer be valid
    // when the button is clicked.
    connect(editButton, &QToolButton::clicked, this, [this, branch]() { fireAndForget(edit(branch)); });
    // The main branch gets no delete button, and _delete() refuses it as well.
    if (!branch.isMain) {
        QToolButton* remove = row->addButton(QStringLiteral("branchDelete_") + branch.id,
                                             QStringLiteral("delete_outline"), Theme::error, QStringLiteral("Eliminar"));
        connect(remove, &QToolButton::clicked, this, [this, branch]() { fireAndForget(_delete(branch)); });
    }
    return row;
}

QCoro::Task<void> BranchesTab::_choose(int index)
{
    // Index -1 arrives when the combo loses its selection.
    if (index < 0 || index >= m_list.size() || !m_auth.company())
        co_return;
    const QString id = m_choice->itemData(index).toString();
    // A copy, not a pointer into m_list, because the list may be reloaded during the wait and the
    // name is still needed for the message.
    std::optional<Branch> chosen;
    for (const Branch& branch : m_list)
        if (branch.id == id)
            chosen = branch;
    if (!chosen)
        co_return;
    // Choosing the branch already assigned writes nothing and shows no message.
    if (m_auth.branch() && m_auth.branch()->id == chosen->id)
        co_return;
    QPointer<BranchesTab> self(this);
    QString failure;
    try {
        co_await m_auth.setBranch(*chosen);
    } catch (const std::exception& e) {
        failure = SettingsCard::failureText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        // The combo already displays the refused choice; filling it again from the session puts
        // the assigned branch back.
        showList();
        co_return;
    }
    showSnack(this, QStringLiteral("Este equipo ahora pertenece a ") + chosen->name +
                        QStringLiteral(". Los datos de las demás pantallas se actualizarán al volver a abrirlas."));
}

BranchDialog* BranchesTab::makeDialog(const std::optional<Branch>& existing)
{
    // With three branches listed the proposal is "S04"; when editing, the dialog ignores it and
    // shows the branch's own code.
    return new BranchDialog(existing, BranchDialog::proposedCode(int(m_list.size())), this);
}

// The existing branch goes unused here because the dialog received it in makeDialog() and builds
// its result on it.
Branch BranchesTab::changeOf(const BranchDialog& dialog, const std::optional<Branch>&, const QString& companyId) const
{
    return dialog.result(companyId);
}

// A failed save is not caught here and goes on to the caller. The parameters are taken by value so
// that they last through the waits.
QCoro::Task<void> BranchesTab::store(Branch branch, std::optional<Branch> existing)
{
    QPointer<BranchesTab> self(this);
    AuthProvider& auth = m_auth;
    BranchRepo repo(m_auth.database(), branch.companyId);
    // Only what the dialog changed: a field changed meanwhile on another
    // computer (and pulled) stays.
    co_await repo.save(branch, existing);
    // This computer's branch was edited: the session shows the new name.
    if (!self || !auth.branch() || auth.branch()->id != branch.id)
        co_return;
    try {
        // Read back because the stored row can hold newer values in fields this edit didn't touch;
        // the typed record serves only if no row is found.
        const std::optional<Branch> stored = co_await repo.byId(branch.id);
        if (!self)
            co_return;
        const Branch current = stored.value_or(branch);
        co_await auth.setBranch(current);
    } catch (const AppError&) {
        // The row is saved; the session shows the old name until the next sign-in.
    }
}

QCoro::Task<void> BranchesTab::_delete(Branch branch)
{
    const auto company = m_auth.company();
    if (!company || branch.isMain)
        co_return;
    // Removing this computer's branch would leave the session pointing at a deleted one; another
    // must be assigned first.
    if (m_auth.branch() && m_auth.branch()->id == branch.id) {
        showSnack(this, QStringLiteral("No puedes eliminar la sucursal asignada a este equipo"), true);
        co_return;
    }
    QPointer<BranchesTab> self(this);
    const QString title = QStringLiteral("Eliminar sucursal");
    const QString message =
        QStringLiteral("¿Eliminar \"") + branch.name + QStringLiteral("\"? Su historial de ventas se conserva.");
    const QString confirmText = QStringLiteral("Eliminar");
    const QString cancelText = QStringLiteral("Cancelar");
    const bool confirmed = co_await confirmDialog(this, title, message, confirmText, true, cancelText);
    if (!self || !confirmed)
        co_return;
    // The error is carried out as text because co_await isn't allowed inside a catch block, and
    // finishChange() has to be awaited. It stays empty when the removal succeeds.
    QString failure;
    try {
        BranchRepo repo(m_auth.database(), company->id);
        co_await repo.remove(branch);
    } catch (const std::exception& e) {
        failure = SettingsCard::failureText(e);
    }
    // If the tab was closed meanwhile, the removal still stands and only the closing steps are
    // skipped.
    if (self)
        co_await finishChange(failure, QStringLiteral("Sucursal eliminada"));
}
