#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// Which sales of this process have their electronic document on its way to
// the invoicing service (a direct emission or a queue run sending it), and
// which are being voided. A sale has at most one of either at a time: an
// emission refuses a sale that is being voided or sent, a queue run leaves
// such a sale's entry alone, and a void waits until the send under way has
// its answer.
class EnviosEnCurso : public QObject {
    Q_OBJECT
public:
    static EnviosEnCurso& instance();

    bool enEnvio(const QString& saleId) const { return m_envios.contains(saleId); }
    bool anulando(const QString& saleId) const { return m_anulaciones.contains(saleId); }
    QSet<QString> ventasEnEnvio() const;

    // Resumes once no document of the sale is on its way.
    QCoro::Task<void> esperar(QString saleId);

    // Marks the sale for as long as it lives.
    class Envio {
    public:
        explicit Envio(QString saleId);
        ~Envio();
        Envio(const Envio&) = delete;
        Envio& operator=(const Envio&) = delete;

    private:
        QString m_saleId;
    };
    class Anulacion {
    public:
        explicit Anulacion(QString saleId);
        ~Anulacion();
        Anulacion(const Anulacion&) = delete;
        Anulacion& operator=(const Anulacion&) = delete;

    private:
        QString m_saleId;
    };

signals:
    // A send of the sale's document ended (posted, never emitted from inside
    // the coroutine that ends it).
    void terminado(QString saleId);

private:
    EnviosEnCurso() = default;
    QHash<QString, int> m_envios;
    QHash<QString, int> m_anulaciones;
};
