/*
 * Runs a list screen of contacts whose reading, form and delete come from a derived class. build()
 * lays out the header, search and list and starts the first load; a keystroke in the search starts
 * another through reload(). A load awaits fetch(), which hands back a function that puts the rows
 * into the model. Each load takes a number from m_generation, and a result whose number is no
 * longer the newest is thrown away. The row actions check the row and then start the derived
 * class's coroutines.
 */
#include "ui/customers/contact_list_screen.h"

#include "core/fire_and_forget.h"
#include "core/report_table.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "ui/customers/contact_list.h"
#include "ui/reports/export_button.h"
#include "ui/settings/settings_card.h"
#include "ui/widgets/screen_header.h"

#include <QDate>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

ContactListScreen::ContactListScreen(AuthProvider& auth, SyncProvider& sync, ContactListTexts texts, QWidget* parent)
    : QWidget(parent),
      m_texts(std::move(texts)),
      m_auth(auth),
      m_sync(sync)
{
    // Read from the member because the parameter has already been moved from.
    setObjectName(m_texts.screenName);
}

void ContactListScreen::build(QAbstractItemModel* model, const QList<QWidget*>& actions, bool exportable)
{
    // Separate from the constructor because the load started at the end calls fetch() and
    // subtitle(), which are pure virtual here and need the derived object.
    m_model = model;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto* create = headerButton(m_texts.newName, m_texts.newIcon, m_texts.newText, true, this);
    connect(create, &QPushButton::clicked, this, &ContactListScreen::create);
    QList<QWidget*> all = actions;
    all.append(create);
    if (exportable) {
        // Passed as functions, so the table, the date and the currency symbol are worked out when
        // called, not when the screen is built.
        auto source = [this]() { return exportTable(); };
        auto naming = [title = m_texts.title] { return std::pair{title, QDate::currentDate().toString(Qt::ISODate)}; };
        all.prepend(new ExportButton(
            source, naming, [this]() { return currencySymbol(); }, this));
    }
    m_header = new ScreenHeader(m_texts.title, QString(), all, this);
    m_header->setObjectName(m_texts.prefix + QStringLiteral("Header"));
    column->addWidget(m_header);

    auto* delegate = new ContactRowDelegate;
    m_page = ListPage::build(this, m_texts.prefix, m_texts.searchName, m_texts.searchHint, m_texts.emptyIcon,
                             m_texts.emptyTitle, m_texts.emptySubtitle, m_texts.emptyButtonText, model, delegate);
    column->addWidget(m_page.search);
    column->addWidget(m_page.body, 1);
    connect(m_page.emptyButton, &QPushButton::clicked, this, &ContactListScreen::create);
    connect(delegate, &ContactRowDelegate::rowClicked, this, [this](int row) { tapped(row); });
    connect(delegate, &ContactRowDelegate::editRequested, this, &ContactListScreen::edit);
    connect(delegate, &ContactRowDelegate::deleteRequested, this, &ContactListScreen::remove);
    connect(m_page.search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Stored before reload(), which takes the query from this member. The loading page is not
        // shown again, so the old rows stay visible until the new ones arrive.
        m_query = text;
        reload();
    });

    // Set before reload(): a load that finishes without waiting would otherwise have its subtitle
    // and page overwritten.
    m_header->setSubtitle(m_texts.firstSubtitle);
    m_page.show(ListPage::Loading);
    reload();
}

QString ContactListScreen::companyId() const
{
    return m_auth.company() ? m_auth.company()->id : QString();
}

QString ContactListScreen::currencySymbol() const
{
    return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/");
}

int ContactListScreen::rowCount() const
{
    return m_model->rowCount();
}

void ContactListScreen::reload()
{
    fireAndForget(_loadTask());
}

QCoro::Task<void> ContactListScreen::_loadTask()
{
    // The screen may be destroyed while the load waits; the pointer then turns null, and current()
    // tests it before touching the counter.
    QPointer<ContactListScreen> self(this);
    // If the first load is 1 and typing "a" and "an" starts 2 and 3, a late answer to 2 finds the
    // counter at 3 and is dropped.
    const int generation = ++m_generation;
    const std::function<bool()> current = [self, generation]() { return self && self->m_generation == generation; };
    const QString query = m_query;
    QCoro::Task<Fill> reading = fetch(query, current);
    const Fill fill = co_await std::move(reading);
    // Only the newest search fills the list.
    if (!current() || !fill)
        co_return;
    // Must come before the subtitle and the row count below, which both describe what the model
    // now holds.
    fill();
    m_loading = false;
    // The shell's sync badge counts the changes just made.
    fireAndForget(m_sync.refreshPending(companyId()));
    m_header->setSubtitle(subtitle());
    m_page.show(rowCount() == 0 ? ListPage::Empty : ListPage::List);
    emit loaded();
}

void ContactListScreen::create()
{
    // -1 asks openForm() for an empty form.
    fireAndForget(openForm(-1));
}

void ContactListScreen::edit(int row)
{
    // The check also keeps -1 out, which openForm() would take as a request for a new contact.
    if (row >= 0 && row < rowCount())
        fireAndForget(openForm(row));
}

void ContactListScreen::remove(int row)
{
    // removeRow() reads the record at this row without a check of its own.
    if (row >= 0 && row < rowCount())
        fireAndForget(removeRow(row));
}

QString ContactListScreen::failureText(const AppError& error)
{
    return SettingsCard::failureText(error);
}
