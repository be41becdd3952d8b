#pragma once

#include "core/errors.h"
#include "ui/customers/list_page.h"
#include "ui/widgets/form_dialog.h"
#include "ui/widgets/snack.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AuthProvider;
class SyncProvider;
class QAbstractItemModel;
class QListView;
class ScreenHeader;
struct ReportTable;

// The names and texts that make one list screen of contacts.
struct ContactListTexts {
    QString screenName; // the screen's objectName
    QString title;      // the header's title, and the name of the exported file
    QString prefix;     // "<prefix>Header", "<prefix>Body" and its pages
    QString newName;    // the header's button that opens an empty form
    QString newIcon;
    QString newText;
    QString searchName;
    QString searchHint;
    QString emptyIcon;
    QString emptyTitle;
    QString emptySubtitle;
    QString emptyButtonText;
    QString deleteTitle;   // the title of the delete confirmation
    QString firstSubtitle; // the header's subtitle before the first load
};

// A list screen of the company's contacts: the header with its actions
// ("Exportar" where offered, the kind's own, the button that makes a new
// one), a search that loads again on every keystroke (only the newest load
// fills the list), the list with its rows' "Editar" and "Eliminar", its
// loading and empty pages, the form to create and edit, and delete with a
// confirmation. A change that cannot be stored is said in a snack.
class ContactListScreen : public QWidget {
    Q_OBJECT
public:
    bool loading() const { return m_loading; }
    QListView* listView() const { return m_page.list; }
    // How many loads this screen has started.
    int loadsStarted() const { return m_generation; }

    // The row actions, as a tap and the row's buttons run them.
    void create();
    void edit(int row);
    void remove(int row);

signals:
    // After every load that reached the screen (tests wait on it).
    void loaded();

protected:
    // What a load read, put into the model; run only when its load is still
    // the newest.
    using Fill = std::function<void()>;

    ContactListScreen(AuthProvider& auth, SyncProvider& sync, ContactListTexts texts, QWidget* parent);

    // Called at the end of the kind's constructor: the header (the export
    // button when exportable, then actions, then the new button), the search,
    // the list over model, and the first load.
    void build(QAbstractItemModel* model, const QList<QWidget*>& actions, bool exportable);
    void reload();
    int rowCount() const;
    QString companyId() const;
    QString currencySymbol() const;
    AuthProvider& auth() const { return m_auth; }
    // The snack's text for a change that failed: the system's own words,
    // never the database engine's.
    static QString failureText(const AppError& error);

    // Reads the rows for the query; current() tells whether this load is still
    // the newest. It uses the screen only before its first await.
    virtual QCoro::Task<Fill> fetch(QString query, std::function<bool()> current) = 0;
    // The header's subtitle for what the model holds.
    virtual QString subtitle() const = 0;
    // The table "Exportar" writes.
    virtual QCoro::Task<ReportTable> exportTable() const = 0;
    // A tap on a row, away from its buttons.
    virtual void tapped(int row) { edit(row); }
    // The form for the row (a new record for -1), then the store.
    virtual QCoro::Task<void> openForm(int row) = 0;
    // The confirmation, then the soft delete.
    virtual QCoro::Task<void> removeRow(int row) = 0;

    const ContactListTexts m_texts;

private:
    QCoro::Task<void> _loadTask();

    AuthProvider& m_auth;
    SyncProvider& m_sync;
    QString m_query;
    bool m_loading = true;
    int m_generation = 0;
    QAbstractItemModel* m_model = nullptr;
    ScreenHeader* m_header = nullptr;
    ListPage m_page;
};

// The form and the delete of one kind of contact: Record is its record, Form
// its form (made from the record or none and the company id, result()
// giving the record to store) and Repo its repository (save, remove).
template <class Record, class Form, class Repo>
class ContactListOf : public ContactListScreen {
protected:
    ContactListOf(AuthProvider& auth, SyncProvider& sync, Repo repo, ContactListTexts texts, QWidget* parent)
        : ContactListScreen(auth, sync, std::move(texts), parent),
          m_repo(std::move(repo))
    {}

    virtual const Record& recordAt(int row) const = 0;
    // The question of the delete confirmation.
    virtual QString deleteQuestion(const Record& record) const = 0;

    QCoro::Task<void> openForm(int row) override
    {
        QPointer<ContactListScreen> self(this);
        std::optional<Record> existing;
        if (row >= 0)
            existing = recordAt(row);
        auto* form = new Form(std::move(existing), companyId(), window());
        auto read = [](Form& f) { return f.result(); };
        const std::optional<Record> typed = co_await askDialog(form, read);
        if (!self || !typed)
            co_return;
        const Repo repo = m_repo;
        QCoro::Task<void> saving = repo.save(*typed);
        QCoro::Task<void> storing = _store(std::move(saving));
        co_await std::move(storing);
    }

    QCoro::Task<void> removeRow(int row) override
    {
        QPointer<ContactListScreen> self(this);
        const Record record = recordAt(row);
        const QString question = deleteQuestion(record);
        const bool confirmed =
            co_await confirmDialog(this, m_texts.deleteTitle, question, QStringLiteral("Eliminar"), true);
        if (!self || !confirmed)
            co_return;
        const Repo repo = m_repo;
        QCoro::Task<void> removing = repo.remove(record);
        QCoro::Task<void> storing = _store(std::move(removing));
        co_await std::move(storing);
    }

    Repo m_repo;

private:
    // Waits for the change; the list shows it, or the snack why it failed.
    QCoro::Task<void> _store(QCoro::Task<void> change)
    {
        QPointer<ContactListScreen> self(this);
        QString failure;
        try {
            co_await std::move(change);
        } catch (const AppError& e) {
            failure = failureText(e);
        }
        if (!self)
            co_return;
        if (!failure.isEmpty())
            showSnack(this, failure, true);
        else
            reload();
    }
};
