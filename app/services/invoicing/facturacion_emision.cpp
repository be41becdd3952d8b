// Sales' documents: the emission body, emission, the offline queue, voiding
// and refreshing, and the per-sale document cache.
#include "services/invoicing/facturacion_service.h"

#include "core/cents.h"
#include "core/errors.h"
#include "data/app_database.h"
#include "data/clock.h"
#include "services/invoicing/json_text.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <deque>

namespace {

using ojson = nlohmann::ordered_json;

std::string s(const QString& text)
{
    return text.toStdString();
}

// Serialises the read-modify-write of the queue preference: an emission
// queuing an entry while a queue run removes another must not lose either.
// Everything runs on the UI thread; waiters resume from the event loop.
class ColaLock {
public:
    struct Awaiter {
        bool await_ready() const noexcept
        {
            if (locked())
                return false;
            locked() = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { waiters().push_back(h); }
        void await_resume() const noexcept {}
    };

    struct Held {
        Held() = default;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() { unlock(); }
    };

    static Awaiter lock() { return {}; }

private:
    static bool& locked()
    {
        static bool value = false;
        return value;
    }
    static std::deque<std::coroutine_handle<>>& waiters()
    {
        static std::deque<std::coroutine_handle<>> list;
        return list;
    }
    static void unlock()
    {
        if (waiters().empty()) {
            locked() = false;
            return;
        }
        // The lock passes to the first waiter, resumed from the event loop.
        const std::coroutine_handle<> next = waiters().front();
        waiters().pop_front();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [next]() { next.resume(); }, Qt::QueuedConnection);
    }
};

QSet<QString>& colasEnCurso()
{
    static QSet<QString> ids;
    return ids;
}

QString clave(const QString& saleId, const QString& tipoDoc)
{
    return QStringLiteral("v:") + saleId + QLatin1Char(':') + tipoDoc;
}

ojson clienteDe(const std::optional<Customer>& cliente)
{
    ojson c = ojson::object();
    if (!cliente || cliente->docNumber.trimmed().isEmpty()) {
        c["tipoDoc"] = "0";
        c["numDoc"] = "-";
        c["nombre"] = "CLIENTES VARIOS";
        return c;
    }
    const QString nombre = cliente->name.trimmed();
    c["tipoDoc"] = s(FacturacionService::tipoDocIdentidad(cliente->docType));
    c["numDoc"] = s(cliente->docNumber.trimmed());
    c["nombre"] = nombre.isEmpty() ? std::string("CLIENTE") : s(nombre);
    if (const QString d = cliente->address.trimmed(); !d.isEmpty())
        c["direccion"] = s(d);
    if (const QString e = cliente->email.trimmed(); !e.isEmpty())
        c["email"] = s(e);
    return c;
}

} // namespace

ojson FacturacionService::payloadVenta(const Company& company, const Sale& sale, const QString& tipoDoc,
                                       const std::optional<Customer>& cliente, const std::optional<ojson>& extras)
{
    ojson body = ojson::object();
    body["tipo_doc"] = s(tipoDoc);
    body["sale_id"] = s(sale.id);
    // Peru keeps UTC-5 all year: the date is the same whatever this computer's zone.
    body["fecha_emision"] = s(sale.date.toUTC().addSecs(-18000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    body["moneda"] = company.currencySymbol.contains(QLatin1Char('$')) ? "USD" : "PEN";
    body["incluye_igv"] = company.pricesIncludeTax;
    // Amounts go as whole cents, the figures the sale stored.
    if (const Cents discount = Cents::orZero(sale.discount); discount > Cents())
        body["descuento_global"] = discount.toDouble();
    body["cliente"] = clienteDe(cliente);
    ojson items = ojson::array();
    const std::string afectacion = company.taxRate > 0 ? "10" : "20";
    for (const SaleItem& item : sale.items) {
        ojson i = ojson::object();
        i["codigo"] = item.barcode.isEmpty() ? ojson(nullptr) : ojson(s(item.barcode));
        i["descripcion"] = s(item.productName);
        i["cantidad"] = item.quantity;
        i["precioUnitario"] = Cents::orZero(item.unitPrice).toDouble();
        i["afectacion"] = afectacion;
        i["porcentajeIgv"] = company.taxRate;
        items.push_back(std::move(i));
    }
    body["items"] = std::move(items);
    if (extras && extras->is_object()) {
        for (auto it = extras->begin(); it != extras->end(); ++it)
            body[it.key()] = it.value();
    }
    return body;
}

QCoro::Task<CpeInfo> FacturacionService::emitirVenta(Company company, Sale sale, QString tipoDoc,
                                                     std::optional<Customer> cliente, std::optional<ojson> extras)
{
    const ojson body = payloadVenta(company, sale, tipoDoc, cliente, extras);
    try {
        QString method = QStringLiteral("POST");
        QString path = QStringLiteral("/emitir");
        const ojson answer = co_await _call(company, method, path, body, std::nullopt, timeouts().emision);
        if (!answer.is_object())
            throw RespuestaIlegible();
        const CpeInfo cpe = CpeInfo::fromJson(answer);
        co_await _guardar(sale.id, cpe);
        QString claveVenta = clave(sale.id, tipoDoc);
        co_await _quitarDeCola(company.id, claveVenta);
        co_return cpe;
    } catch (const FacturacionException&) {
        throw;
    } catch (...) {
        // No network, time-out, an unreadable answer: the document waits in the queue.
    }
    ojson entrada = ojson::object();
    entrada["clave"] = s(clave(sale.id, tipoDoc));
    entrada["path"] = "/emitir";
    entrada["body"] = body;
    entrada["sale_id"] = s(sale.id);
    entrada["creado"] = _now();
    co_await _encolar(company.id, std::move(entrada));
    throw FacturacionEncolada();
}

QCoro::Task<int> FacturacionService::procesarCola(Company company)
{
    if (colasEnCurso().contains(company.id))
        co_return 0;
    colasEnCurso().insert(company.id);
    struct Running {
        QString id;
        ~Running() { colasEnCurso().remove(id); }
    } running{company.id};

    const ojson cola = co_await _leerCola(company.id);
    int enviados = 0;
    for (const ojson& entrada : cola) {
        const QString claveEntrada = jsonMemberText(entrada, "clave");
        const ojson path = entrada.is_object() ? entrada.value("path", ojson()) : ojson();
        const ojson body = entrada.is_object() ? entrada.value("body", ojson::object()) : ojson::object();
        const ojson saleId = entrada.is_object() ? entrada.value("sale_id", ojson()) : ojson();
        bool descartar = false;
        bool detener = false;
        try {
            QString method = QStringLiteral("POST");
            QString ruta = path.is_string() ? jsonText(path) : QStringLiteral("/emitir");
            const ojson answer = co_await _call(company, method, ruta, body, std::nullopt, timeouts().emision);
            if (saleId.is_string() && answer.is_object()) {
                QString id = jsonText(saleId);
                CpeInfo cpe = CpeInfo::fromJson(answer);
                co_await _guardar(std::move(id), std::move(cpe));
            }
            co_await _quitarDeCola(company.id, claveEntrada);
            ++enviados;
        } catch (const FacturacionException& e) {
            const int status = e.status.value_or(0);
            // The service rejected the document itself: it will never pass as it is.
            if (status >= 400 && status <= 499 && status != 401)
                descartar = true;
            else
                detener = true;
        } catch (...) {
            detener = true;
        }
        if (detener)
            break;
        if (descartar)
            co_await _quitarDeCola(company.id, claveEntrada);
    }
    co_return enviados;
}

QCoro::Task<int> FacturacionService::pendientesEnCola(Company company)
{
    const ojson cola = co_await _leerCola(company.id);
    co_return static_cast<int>(cola.size());
}

QCoro::Task<QSet<QString>> FacturacionService::ventasEnCola(Company company)
{
    const ojson cola = co_await _leerCola(company.id);
    QSet<QString> ids;
    for (const ojson& entrada : cola) {
        if (entrada.is_object() && entrada.contains("sale_id") && entrada.at("sale_id").is_string())
            ids.insert(jsonText(entrada.at("sale_id")));
    }
    co_return ids;
}

QCoro::Task<std::optional<CpeInfo>> FacturacionService::cacheDeVenta(QString saleId)
{
    QStringList tipos;
    tipos << QStringLiteral("01") << QStringLiteral("03");
    for (const QString& tipo : tipos) {
        QString key = _prefCpe(saleId, tipo);
        const std::optional<QString> stored = co_await AppDatabase::instance().getPref(std::move(key));
        if (stored)
            co_return CpeInfo::fromJson(parseJson(*stored));
    }
    co_return std::nullopt;
}

QCoro::Task<CpeInfo> FacturacionService::anular(Company company, QString saleId, CpeInfo documento, QString motivo)
{
    ojson body = ojson::object();
    body["id"] = s(documento.id);
    body["motivo"] = s(motivo);
    body["modo"] = "nota_credito";
    QString method = QStringLiteral("POST");
    QString path = QStringLiteral("/anular");
    const ojson answer = co_await _call(company, method, path, std::move(body), std::nullopt, timeouts().emision);
    if (!answer.is_object() || !answer.contains("nota_credito") || !answer.at("nota_credito").is_object())
        throw RespuestaIlegible();
    if (answer.contains("original") && answer.at("original").is_object()) {
        CpeInfo original = CpeInfo::fromJson(answer.at("original"));
        co_await _guardar(saleId, std::move(original));
    }
    co_return CpeInfo::fromJson(answer.at("nota_credito"));
}

QCoro::Task<std::optional<CpeInfo>> FacturacionService::actualizar(Company company, QString saleId, QString tipoDoc)
{
    ojson answer;
    bool desconocido = false;
    try {
        FactQuery query;
        query.emplace_back(QStringLiteral("sale_id"), saleId);
        query.emplace_back(QStringLiteral("tipo_doc"), tipoDoc);
        QString method = QStringLiteral("GET");
        QString path = QStringLiteral("/comprobante");
        answer = co_await _call(company, method, path, std::nullopt, std::move(query), timeouts().actualizar);
    } catch (const FacturacionException& e) {
        if (e.status != 404)
            throw;
        desconocido = true;
    }
    if (desconocido)
        co_return std::nullopt;
    if (!answer.is_object())
        throw RespuestaIlegible();
    const CpeInfo cpe = CpeInfo::fromJson(answer);
    co_await _guardar(saleId, cpe);
    co_return cpe;
}

QCoro::Task<ojson> FacturacionService::_leerCola(QString companyId)
{
    QString key = _prefCola(companyId);
    const std::optional<QString> stored = co_await AppDatabase::instance().getPref(std::move(key));
    if (!stored || stored->isEmpty())
        co_return ojson::array();
    ojson cola = parseJson(*stored);
    if (!cola.is_array())
        co_return ojson::array();
    co_return cola;
}

QCoro::Task<void> FacturacionService::_guardarCola(QString companyId, ojson cola)
{
    QString key = _prefCola(companyId);
    QString text = jsonDump(cola);
    co_await AppDatabase::instance().setPref(std::move(key), std::move(text));
}

QCoro::Task<void> FacturacionService::_encolar(QString companyId, ojson entrada)
{
    co_await ColaLock::lock();
    ColaLock::Held held;
    const QString claveNueva = jsonMemberText(entrada, "clave");
    const ojson cola = co_await _leerCola(companyId);
    ojson nueva = ojson::array();
    for (const ojson& e : cola) {
        if (jsonMemberText(e, "clave") != claveNueva)
            nueva.push_back(e);
    }
    nueva.push_back(std::move(entrada));
    co_await _guardarCola(companyId, std::move(nueva));
}

QCoro::Task<void> FacturacionService::_quitarDeCola(QString companyId, QString claveVieja)
{
    co_await ColaLock::lock();
    ColaLock::Held held;
    const ojson cola = co_await _leerCola(companyId);
    ojson nueva = ojson::array();
    for (const ojson& e : cola) {
        if (jsonMemberText(e, "clave") != claveVieja)
            nueva.push_back(e);
    }
    if (nueva.size() != cola.size())
        co_await _guardarCola(companyId, std::move(nueva));
}

QCoro::Task<void> FacturacionService::_guardar(QString saleId, CpeInfo cpe)
{
    QString key = _prefCpe(saleId, cpe.tipoDoc);
    QString text = jsonDump(cpe.toJson());
    co_await AppDatabase::instance().setPref(std::move(key), std::move(text));
}
