/*
 * Runs the shared cycle of a tab that lists records: show the list, read it, and read it again
 * after a stored change.
 */
#include "ui/settings/record_list_tab.h"

#include <QPushButton>
#include <QVBoxLayout>

RecordListTab::RecordListTab(AuthProvider& auth, RecordListTexts texts, QWidget* parent)
    : QWidget(parent),
      m_auth(auth),
      m_texts(std::move(texts))
{
    setObjectName(m_texts.tabName);
    m_card = new SettingsCard(m_texts.cardName);
}

// Kept out of the constructor because showList and load reach virtual methods that the derived
// class implements, and these cannot be called while the base is being constructed.
void RecordListTab::build()
{
    m_records = m_card->addRecordList(m_texts.newIcon, m_texts.newText, m_texts.names);
    m_card->fillTab(this);
    connect(m_records.newButton, &QPushButton::clicked, this, [this]() { createRecord(); });
    showList();
    fireAndForget(load());
}

void RecordListTab::showList()
{
    m_records.show(m_loading, countText());
    addRows();
}

QCoro::Task<void> RecordListTab::finishChange(QString failure, QString done)
{
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        co_return;
    }
    showSnack(this, done);
    emit saved();
    co_await load();
}
