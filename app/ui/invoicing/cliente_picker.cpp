#include "ui/invoicing/cliente_picker.h"

#include "core/fire_and_forget.h"
#include "data/customer_repo.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/responsive.h"
#include "ui/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

ClientePicker::ClientePicker(QString companyId, QWidget* parent) : QDialog(parent), m_companyId(std::move(companyId))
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
    m_lista->setStyleSheet(QStringLiteral("QListView::item { padding: 8px 6px; border-bottom: 1px solid %1; }"
                                          "QListView::item:hover { background: #EEF2FF; }")
                               .arg(Theme::divider.name()));
    m_stack->addWidget(m_lista);
    column->addWidget(m_stack);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("clientePickerCancel"));
    cancel->setAutoDefault(false);
    Theme::setClass(cancel, QStringLiteral("text"));
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_lista, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || index.row() >= m_clientes.size())
            return;
        m_elegido = m_clientes.at(index.row());
        accept();
    });
    fireAndForget(cargar());
}

QCoro::Task<void> ClientePicker::cargar()
{
    QPointer<ClientePicker> self(this);
    QList<Customer> clientes;
    try {
        const CustomerRepo repo(m_companyId);
        QString vacio;
        clientes = co_await repo.search(vacio);
    } catch (...) {
        // Shown as an empty list.
    }
    if (!self)
        co_return;
    m_clientes = clientes;
    for (const Customer& c : clientes) {
        auto* item = new QStandardItem(c.name + QLatin1Char('\n') + c.docType + QLatin1Char(' ') + c.docNumber);
        item->setToolTip(c.name);
        m_model->appendRow(item);
    }
    m_stack->setCurrentWidget(clientes.isEmpty() ? static_cast<QWidget*>(m_vacio) : m_lista);
    m_cargado = true;
}

QCoro::Task<std::optional<Customer>> ClientePicker::elegir(QWidget* parent, QString companyId)
{
    QPointer<ClientePicker> picker = new ClientePicker(companyId, parent);
    const int result = co_await openDialog(picker.data());
    std::optional<Customer> chosen;
    if (picker) {
        if (result == QDialog::Accepted)
            chosen = picker->elegido();
        picker->deleteLater();
    }
    co_return chosen;
}
