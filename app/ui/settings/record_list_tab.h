#pragma once

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "ui/settings/settings_card.h"
#include "ui/widgets/form_dialog.h"
#include "ui/widgets/snack.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <optional>

// The names and texts of a settings tab that lists records.
struct RecordListTexts {
    QString tabName;
    QString cardName;
    QString newIcon; // the button that makes a new record
    QString newText;
    QStringList names;   // objectNames of the count, the button, the spinner, the list
    QString readFailure; // before the reason the list could not be read
    QString savedText;   // the snack after a save
};

// A settings tab with a list of the company's records (branches, users): the
// card with whatever the kind puts above the list, the count, the button
// that opens an empty dialog, the spinner while the list is read, a row per
// record, and the dialog to create or edit one. The list is read when the
// tab is made and after every change.
class RecordListTab : public QWidget {
    Q_OBJECT
public:
    bool loading() const { return m_loading; }

signals:
    // A change was stored (and queued for sync).
    void saved();

protected:
    RecordListTab(AuthProvider& auth, RecordListTexts texts, QWidget* parent);

    // Where the kind puts what goes above the list, before build().
    SettingsCard* card() const { return m_card; }
    // Called at the end of the kind's constructor: the list, the card as the
    // whole tab, and the first read.
    void build();
    // Shows the list again from what was read.
    void showList();
    // After a change: why it failed in a snack, or done in a snack, saved()
    // and the list read again.
    QCoro::Task<void> finishChange(QString failure, QString done);

    // Reads the list into the kind's records.
    virtual QCoro::Task<void> load() = 0;
    virtual QString countText() const = 0;
    // Adds a row per record to m_records.rows.
    virtual void addRows() = 0;
    // The button that makes a new record.
    virtual void createRecord() = 0;

    AuthProvider& m_auth;
    const RecordListTexts m_texts;
    bool m_loading = true;
    SettingsCard::RecordList m_records; // count, new button, spinner and rows

private:
    SettingsCard* m_card;
};

// The list and the dialog of one kind of record: Dialog edits a Record and
// gives a Change to store.
template <class Record, class Dialog, class Change>
class RecordListTabOf : public RecordListTab {
public:
    const QList<Record>& records() const { return m_list; }

protected:
    using RecordListTab::RecordListTab;

    virtual QCoro::Task<QList<Record>> read(QString companyId) const = 0;
    virtual Dialog* makeDialog(const std::optional<Record>& existing) = 0;
    // What the accepted dialog holds, read while it still exists.
    virtual Change changeOf(const Dialog& dialog, const std::optional<Record>& existing,
                            const QString& companyId) const = 0;
    // Stores the change; throws the failure to show.
    virtual QCoro::Task<void> store(Change change, std::optional<Record> existing) = 0;

    QCoro::Task<void> load() override
    {
        const auto company = m_auth.company();
        if (!company)
            co_return;
        QPointer<RecordListTab> self(this);
        QList<Record> list;
        QString failure;
        try {
            QCoro::Task<QList<Record>> reading = read(company->id);
            list = co_await std::move(reading);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!self)
            co_return;
        m_loading = false;
        if (failure.isEmpty())
            m_list = list;
        else
            showSnack(this, m_texts.readFailure + failure, true);
        showList();
    }

    void createRecord() override { fireAndForget(edit(std::nullopt)); }

    // The dialog for the record (a new one for none), then the store.
    QCoro::Task<void> edit(std::optional<Record> existing)
    {
        const auto company = m_auth.company();
        if (!company || m_loading)
            co_return;
        QPointer<RecordListTab> self(this);
        const QString companyId = company->id;
        auto read = [this, existing, companyId](const Dialog& dialog) { return changeOf(dialog, existing, companyId); };
        QCoro::Task<std::optional<Change>> asking = askDialog(makeDialog(existing), std::move(read));
        const std::optional<Change> change = co_await std::move(asking);
        if (!self || !change)
            co_return;
        QString failure;
        try {
            QCoro::Task<void> storing = store(*change, existing);
            co_await std::move(storing);
        } catch (const std::exception& e) {
            failure = errorOf(e);
        }
        if (self)
            co_await finishChange(failure, m_texts.savedText);
    }

    // The snack's text for a store that failed.
    virtual QString errorOf(const std::exception& error) const { return SettingsCard::failureText(error); }

    QList<Record> m_list;
};
