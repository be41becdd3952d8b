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
// its answer. Held by the invoicing queue (ColaFact).
class EnviosEnCurso : public QObject {
    Q_OBJECT
public:
    EnviosEnCurso() = default;

    bool enEnvio(const QString& saleId) const { return m_envios.contains(saleId); }
    bool anulando(const QString& saleId) const { return m_anulaciones.contains(saleId); }
    QSet<QString> ventasEnEnvio() const;

    // Resumes once no document of the sale is on its way.
    QCoro::Task<void> esperar(QString saleId);

    // Marks the sale for as long as it lives.
    class Envio {
    public:
        Envio(EnviosEnCurso& registro, QString saleId);
        ~Envio();
        Envio(const Envio&) = delete;
        Envio& operator=(const Envio&) = delete;

    private:
        EnviosEnCurso& m_registro;
        QString m_saleId;
    };
    class Anulacion {
    public:
        Anulacion(EnviosEnCurso& registro, QString saleId);
        ~Anulacion();
        Anulacion(const Anulacion&) = delete;
        Anulacion& operator=(const Anulacion&) = delete;

    private:
        EnviosEnCurso& m_registro;
        QString m_saleId;
    };

signals:
    // A send of the sale's document ended (posted, never emitted from inside
    // the coroutine that ends it).
    void terminado(QString saleId);

private:
    QHash<QString, int> m_envios;
    QHash<QString, int> m_anulaciones;
};
