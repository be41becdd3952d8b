#include "services/invoicing/envios_en_curso.h"

#include <QCoro/QCoroSignal>
#include <QMetaObject>

QSet<QString> EnviosEnCurso::ventasEnEnvio() const
{
    QSet<QString> ids;
    for (auto it = m_envios.constBegin(); it != m_envios.constEnd(); ++it)
        ids.insert(it.key());
    return ids;
}

QCoro::Task<void> EnviosEnCurso::esperar(QString saleId)
{
    while (enEnvio(saleId))
        co_await qCoro(this, &EnviosEnCurso::terminado);
}

EnviosEnCurso::Envio::Envio(EnviosEnCurso& registro, QString saleId) : m_registro(registro), m_saleId(std::move(saleId))
{
    ++m_registro.m_envios[m_saleId];
}

EnviosEnCurso::Envio::~Envio()
{
    if (--m_registro.m_envios[m_saleId] <= 0)
        m_registro.m_envios.remove(m_saleId);
    // Whoever waits resumes on a later turn of the event loop, when the
    // sender's coroutine has finished (and not at all once the registry is
    // gone).
    EnviosEnCurso* registro = &m_registro;
    const QString id = m_saleId;
    QMetaObject::invokeMethod(
        registro, [registro, id]() { emit registro->terminado(id); }, Qt::QueuedConnection);
}

EnviosEnCurso::Anulacion::Anulacion(EnviosEnCurso& registro, QString saleId)
    : m_registro(registro),
      m_saleId(std::move(saleId))
{
    ++m_registro.m_anulaciones[m_saleId];
}

EnviosEnCurso::Anulacion::~Anulacion()
{
    if (--m_registro.m_anulaciones[m_saleId] <= 0)
        m_registro.m_anulaciones.remove(m_saleId);
}
