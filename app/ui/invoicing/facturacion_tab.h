#pragma once

#include "services/invoicing/fact_config.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AuthProvider;
class FacturacionService;
class Eleccion;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class StatusChip;

// "Facturación SUNAT": the connection to the company's invoicing service
// (address and token), the company's invoicing data kept at the service
// (environment, RUC and fiscal address, series, SOL credentials, the
// dispatch-guide credentials), the digital certificate and the switch that
// enables electronic documents at checkout. A self-contained widget that
// the settings frame places as a tab.
//
// Secrets typed here (token, Clave SOL, client_secret, the certificate's
// password) are sent only when typed, emptied once saved, never shown back
// and never written anywhere but to the service (and the token, protected,
// to this computer's preferences).
//
// Children: "factRuta", "factRutaAviso", "factToken", "factConectar",
// "factChipHabilitada", "factChipAmbiente", "factAmbiente", "factRuc" with
// the action "factBuscarRuc", "factRazonSocial", "factNombreComercial",
// "factDireccion", "factUbigeo", "factDepartamento", "factProvincia",
// "factDistrito", "factSerieBoletas", "factSerieFacturas", "factUsuarioSol",
// "factClaveSol", "factClientId", "factClientSecret", "factCertEstado",
// "factCertificado", "factError", "factGuardar", "factVerificar",
// "factProbar", "factHabilitar", "factHabilitarSub"; the password dialog
// "certClaveDialog" with "certClave", "certCancelar", "certCargar".
class FacturacionTab : public QWidget {
    Q_OBJECT
public:
    FacturacionTab(AuthProvider& auth, FacturacionService& facturacion, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool tokenGuardado() const { return m_tokenGuardado; }
    bool buscandoRuc() const { return m_buscandoRuc; }
    QString ambiente() const;
    const std::optional<FactConfig>& configuracion() const { return m_config; }
    std::optional<QString> error() const { return m_error; }
    QString estadoCertificado() const;

    QCoro::Task<void> _load();
    QCoro::Task<void> _guardarConexion();
    QCoro::Task<void> _buscarRuc(bool manual);
    QCoro::Task<void> _run(std::function<QCoro::Task<void>()> operacion, std::optional<QString> ok = std::nullopt);
    QCoro::Task<void> _habilitar(bool valor);
    QCoro::Task<void> _probar();
    QCoro::Task<void> _verificar();
    QCoro::Task<void> _guardar();
    QCoro::Task<void> _certificado();

private:
    void _fill(const FactConfig& config);
    void refrescar();

    AuthProvider& m_auth;
    FacturacionService& m_facturacion;
    bool m_loading = true;
    bool m_busy = false;
    bool m_tokenGuardado = false;
    bool m_buscandoRuc = false;
    QString m_ultimoRuc;
    std::optional<FactConfig> m_config;
    std::optional<QString> m_error;

    QStackedWidget* m_stack;
    QLineEdit* m_ruta;
    QLabel* m_rutaAviso;
    QLineEdit* m_token;
    QPushButton* m_conectar;
    StatusChip* m_chipHabilitada;
    StatusChip* m_chipAmbiente;
    Eleccion* m_ambiente;
    QLineEdit* m_ruc;
    QAction* m_buscarRuc;
    QLineEdit* m_razonSocial;
    QLineEdit* m_nombreComercial;
    QLineEdit* m_direccion;
    QLineEdit* m_ubigeo;
    QLineEdit* m_departamento;
    QLineEdit* m_provincia;
    QLineEdit* m_distrito;
    QLineEdit* m_serieBoletas;
    QLineEdit* m_serieFacturas;
    QLineEdit* m_usuarioSol;
    QLineEdit* m_claveSol;
    QLineEdit* m_clientId;
    QLineEdit* m_clientSecret;
    QLabel* m_certEstado;
    QPushButton* m_certificado;
    QLabel* m_errorLabel;
    QPushButton* m_guardar;
    QPushButton* m_verificar;
    QPushButton* m_probar;
    QCheckBox* m_habilitar;
    QLabel* m_habilitarSub;
};
