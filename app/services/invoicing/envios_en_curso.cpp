#include "services/invoicing/envios_en_curso.h"

#include <QCoro/QCoroSignal>
#include <QMetaObject>

EnviosEnCurso& EnviosEnCurso::instance()
{
    static EnviosEnCurso registry;
    return registry;
}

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

EnviosEnCurso::Envio::Envio(QString saleId) : m_saleId(std::move(saleId))
{
    ++instance().m_envios[m_saleId];
}

EnviosEnCurso::Envio::~Envio()
{
    EnviosEnCurso& registry = instance();
    if (--registry.m_envios[m_saleId] <= 0)
        registry.m_envios.remove(m_saleId);
    // Whoever waits resumes on a later turn of the event loop, when the
    // sender's coroutine has finished.
    const QString id = m_saleId;
    QMetaObject::invokeMethod(
        &registry, [id]() { emit instance().terminado(id); }, Qt::QueuedConnection);
}

EnviosEnCurso::Anulacion::Anulacion(QString saleId) : m_saleId(std::move(saleId))
{
    ++instance().m_anulaciones[m_saleId];
}

EnviosEnCurso::Anulacion::~Anulacion()
{
    EnviosEnCurso& registry = instance();
    if (--registry.m_anulaciones[m_saleId] <= 0)
        registry.m_anulaciones.remove(m_saleId);
}
