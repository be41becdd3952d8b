#pragma once

#include "services/invoicing/cpe_info.h"
#include "services/invoicing/verificacion.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AppDatabase;

class AuthProvider;
class FacturacionService;
class CpeListModel;
class QFrame;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QHBoxLayout;
struct Customer;

// "Electrónicos": the company's state at its invoicing service (the
// verification panel), the offline queue with "Enviar ahora", the four entry
// points of the documents that are not sales, and the documents the service
// has issued, each with its actions (detail, guide status, XML, CDR).
// Notes, certificates and guides are issued here and never queued.
//
// Children: "verifCard" with "verifRefresh"; "colaCard" with "colaTitulo"
// and "colaEnviar"; "btnGuia", "btnRetencion", "btnPercepcion", "btnNota";
// "listaStack" with "listaCargando", "listaMensaje" and "cpeList".
class ElectronicosScreen : public QWidget {
    Q_OBJECT
public:
    enum class Formulario { guia, retencion, percepcion, nota };

    ElectronicosScreen(AuthProvider& auth, FacturacionService& facturacion, QWidget* parent = nullptr);
    ~ElectronicosScreen() override;

    bool loading() const { return m_loading; }
    int pendientes() const { return m_pending; }
    const std::optional<Verificacion>& verificacion() const { return m_verificacion; }
    const QList<CpeInfo>& documentos() const { return m_documentos; }
    const std::optional<QString>& error() const { return m_error; }
    // The text shown in the list area instead of the list, or "".
    QString mensajeLista() const;

    static QString _estado(const CpeInfo& cpe);
    static QColor _color(const CpeInfo& cpe);
    static QString _tipoNombre(const CpeInfo& cpe);

    // The actions of a row's menu, in order: "detalle", "consultar" (a "09"
    // in "EN_PROCESO"), "xml", "cdr" (accepted only).
    static QStringList acciones(const CpeInfo& cpe);
    // Opens the row's menu (popup, not exec) and returns it.
    QMenu* abrirMenu(int row, const QPoint& globalPos = {});

    QCoro::Task<void> _load();
    QCoro::Task<void> _accion(int row, QString accion);
    QCoro::Task<void> _abrir(QString tipoDoc, Formulario formulario);
    QCoro::Task<void> _resultado(std::function<QCoro::Task<CpeInfo>()> operacion);
    QCoro::Task<void> _enviarCola();

    // The date picker and customer picker shared by the forms.
    static QCoro::Task<std::optional<QDate>> _fecha(QWidget* context, QDate inicial);
    static QCoro::Task<std::optional<Customer>> _elegirCliente(AppDatabase& db, QWidget* context, QString companyId);
    static QCoro::Task<void> mostrarVerificacion(QWidget* context, Verificacion verificacion,
                                                 std::optional<QString> tipoDoc = std::nullopt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mostrar();
    QCoro::Task<void> _detalle(CpeInfo cpe);
    QCoro::Task<void> _consultar(CpeInfo cpe);
    QCoro::Task<void> _descargar(CpeInfo cpe, QString tipo);

    AuthProvider& m_auth;
    FacturacionService& m_facturacion;
    std::optional<Verificacion> m_verificacion;
    int m_pending = 0;
    QList<CpeInfo> m_documentos;
    bool m_loading = true;
    std::optional<QString> m_error;
    int m_loadGeneration = 0;
    bool m_abriendo = false;

    QFrame* m_verifCard;
    QHBoxLayout* m_verifRow;
    QPointer<QWidget> m_panel;
    QFrame* m_colaCard;
    QLabel* m_colaTitulo;
    QPushButton* m_colaEnviar;
    QStackedWidget* m_stack;
    QWidget* m_cargando;
    QLabel* m_mensaje;
    QFrame* m_listCard;
    QListView* m_lista;
    CpeListModel* m_model;
};
