/*
 * Serves HTTP/1.0 and 1.1, optionally over TLS, with one reactor thread and a fixed set of
 * workers. The reactor accepts connections, shakes hands and gathers headers with epoll, then
 * moves each connection and its parsed request into m_jobs. A worker runs the route, which reads
 * the body when it asks for it, writes the answer, and either closes the connection or returns it
 * through m_returned, waking the reactor with an eventfd. A connection has one owner at a time and
 * so needs no lock; m_mutex guards the two queues. Routes must be added and bind must succeed
 * before run, since workers read the route table without a lock.
 */
#include "http_front.h"

#include <nlohmann/json.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

const char* const jsonType = "application/json; charset=utf-8";
constexpr size_t readChunk = 16 * 1024;
// After a request or an answer this large, freed memory goes back to the
// system at once rather than staying in the heap.
constexpr size_t trimAfterBytes = 1024 * 1024;
// Header lines alone; the request line is allowed on top of these.
constexpr int maxHeaderLines = 100;

std::string lower(std::string_view s)
{
    std::string out(s);
    // std::tolower is undefined for negative values, hence the cast for bytes above 127.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string errorBody(const std::string& message)
{
    return nlohmann::json{{"error", message}}.dump();
}

const char* reason(int status)
{
    // A status not listed still gets a valid status line, with the phrase "Status"; clients go by
    // the number.
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Used on query names and values; the path is matched as it was sent. "a%20b+c" gives "a b c", and
// a broken escape such as the "%" of "100%" stays as it is.
std::string percentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += char(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

long long millisLeft(Clock::time_point deadline)
{
    // Zero or negative once the deadline has passed. Fractions are cut off, so less than a
    // millisecond left also counts as 0.
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

} // namespace

// Connections per peer address and in all.
struct AddressCounts {
    // Needed because the reactor takes slots while the thread that destroys a connection, often a
    // worker, gives them back.
    std::mutex mutex;
    std::map<std::string, int> perAddress;
    int total = 0;

    bool take(const std::string& peer, const HttpLimits& limits)
    {
        std::lock_guard lock(mutex);
        // operator[] creates an entry at 0 for a new address. It is removed again on refusal, so
        // refused addresses do not pile up in the map.
        int& n = perAddress[peer];
        if (total >= limits.maxConnections || n >= limits.maxConnectionsPerAddress) {
            if (n == 0)
                perAddress.erase(peer);
            return false;
        }
        ++n;
        ++total;
        return true;
    }
    // Must follow exactly one successful take; ~HttpConnection does this for each connection made.
    void release(const std::string& peer)
    {
        std::lock_guard lock(mutex);
        auto it = perAddress.find(peer);
        if (it != perAddress.end() && --it->second <= 0)
            perAddress.erase(it);
        --total;
    }
};

// The bytes of request bodies held at once.
class BodyBudget {
public:
    explicit BodyBudget(size_t limit) : m_limit(limit) {}
    bool take(size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        // Compares with the room left instead of adding, which could overflow. With a limit of 100
        // and 70 held, 40 is more than the 30 left and is refused; nothing waits for room.
        if (bytes > m_limit - std::min(m_limit, m_held))
            return false;
        m_held += bytes;
        return true;
    }
    void give(size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        // Bounded so that the unsigned count cannot wrap below zero.
        m_held -= std::min(m_held, bytes);
    }

private:
    std::mutex m_mutex;
    size_t m_limit;
    size_t m_held = 0;
};

// A socket (and its TLS session) that is never left blocking: the reader
// thread waits on all of them with epoll, a worker on its one with poll and
// a deadline.
class HttpConnection {
public:
    // The two want values say what to wait for before the same call is repeated. Under TLS a read
    // may want the socket writable, and the reverse. closed stands for errors as well as an
    // orderly end.
    enum class Io { done, wantRead, wantWrite, closed };

    // Takes over the socket, the TLS session (null for plain HTTP) and one slot already taken in
    // counts; the destructor releases all three.
    HttpConnection(int fd, SSL* ssl, std::string peer, std::shared_ptr<AddressCounts> counts)
        : fd(fd), ssl(ssl), peer(std::move(peer)), m_counts(std::move(counts))
    {
    }
    ~HttpConnection()
    {
        if (ssl)
            SSL_free(ssl);
        ::close(fd);
        m_counts->release(peer);
    }
    // A copy would close the socket and release the slot twice.
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    Io handshake()
    {
        // SSL_get_error also looks at the thread's error queue, so an error left by another
        // connection on this thread would be taken for this one's. The reads and writes below
        // clear it for the same reason.
        ERR_clear_error();
        const int r = SSL_do_handshake(ssl);
        if (r == 1) {
            handshaken = true;
            return Io::done;
        }
        return sslWants(r);
    }

    // Appends what is there (up to one chunk) to in.
    Io readSome()
    {
        char buffer[readChunk];
        if (ssl) {
            ERR_clear_error();
            const int r = SSL_read(ssl, buffer, int(sizeof buffer));
            if (r > 0) {
                in.append(buffer, size_t(r));
                return Io::done;
            }
            return sslWants(r);
        }
        for (;;) {
            const ssize_t r = ::recv(fd, buffer, sizeof buffer, 0);
            if (r > 0) {
                in.append(buffer, size_t(r));
                return Io::done;
            }
            // Zero bytes means that the peer has finished sending.
            if (r == 0)
                return Io::closed;
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Io::wantRead : Io::closed;
        }
    }

    Io writeSome(const char* data, size_t size, size_t* written)
    {
        *written = 0;
        if (ssl) {
            ERR_clear_error();
            // At most 1 MiB a call, which fits the int SSL_write takes; writeAll loops for the
            // rest.
            const int r = SSL_write(ssl, data, int(std::min<size_t>(size, 1 << 20)));
            if (r > 0) {
                *written = size_t(r);
                return Io::done;
            }
            return sslWants(r);
        }
        for (;;) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would
            // by default end the process.
            const ssize_t r = ::send(fd, data, size, MSG_NOSIGNAL);
            if (r >= 0) {
                *written = size_t(r);
                return Io::done;
            }
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Io::wantWrite : Io::closed;
        }
    }

    // Waits for the socket to become readable or writable; false at the deadline.
    bool wait(Io want, Clock::time_point deadline)
    {
        for (;;) {
            const long long left = millisLeft(deadline);
            if (left <= 0)
                return false;
            pollfd p{fd, short(want == Io::wantWrite ? POLLOUT : POLLIN), 0};
            // Each poll is cut to a minute so the cast to int cannot overflow; the loop goes on
            // until the real deadline.
            const int r = ::poll(&p, 1, int(std::min<long long>(left, 60000)));
            if (r > 0)
                return true;
            if (r < 0 && errno != EINTR)
                return true; // the next read or write reports the failure
        }
    }

    // Everything, or false when the peer is gone or the deadline passed.
    bool writeAll(std::string_view data, Clock::time_point deadline)
    {
        while (!data.empty()) {
            size_t written = 0;
            const Io r = writeSome(data.data(), data.size(), &written);
            if (r == Io::closed)
                return false;
            if (r == Io::done) {
                // A write may take just part of the data. After a want result data is unchanged,
                // so the same bytes are offered again, as TLS requires.
                data.remove_prefix(written);
                continue;
            }
            // Waits for what the write asked for, which under TLS may be incoming data.
            if (!wait(r, deadline))
                return false;
        }
        return true;
    }

    // One try without waiting, for refusals from the reader thread.
    void writeOnce(std::string_view data)
    {
        // How much was sent is not looked at: waiting here would hold up every other connection of
        // the reader thread.
        size_t written = 0;
        writeSome(data.data(), data.size(), &written);
    }

    int fd;
    SSL* ssl;
    std::string peer;
    // Bytes received but not yet used. After the headers are cut off it can hold the start of a
    // body or even the next request, so whoever reads must take no more than its own part.
    std::string in;
    bool handshaken = false;
    // True between requests and while lingering. When the deadline passes, an idle connection is
    // dropped without an answer.
    bool idle = false;
    // The peer has stopped sending. A complete request already in the buffer is still answered,
    // but the connection is not kept.
    bool peerClosed = false;
    // Set once the answer is out and the remaining input is just read and thrown away until the
    // peer closes or the deadline passes.
    bool lingering = false;
    int served = 0;
    // Checked by the reactor while it owns the connection; workers use deadlines of their own for
    // bodies and answers.
    Clock::time_point deadline;
    // What epoll was last told to watch, so that want can skip a needless system call.
    uint32_t events = 0;

private:
    Io sslWants(int r)
    {
        // Must directly follow the failed call on the same thread, since it reads that call's
        // error state.
        switch (SSL_get_error(ssl, r)) {
        case SSL_ERROR_WANT_READ: return Io::wantRead;
        case SSL_ERROR_WANT_WRITE: return Io::wantWrite;
        default: return Io::closed;
        }
    }

    // Shared, so the counts outlive the last connection that has to give its slot back.
    std::shared_ptr<AddressCounts> m_counts;
};

namespace {

std::string responseText(const HttpResponse& res, bool keepAlive)
{
    // Makes the head alone. Content-Length tells the client where the body ends, without which a
    // kept-alive connection could not carry a second answer.
    std::string head = "HTTP/1.1 " + std::to_string(res.status) + ' ' + reason(res.status) + "\r\n";
    for (const auto& [name, value] : res.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

std::string refusalText(int status, const std::string& message)
{
    HttpResponse res;
    res.status = status;
    res.setContent(errorBody(message), jsonType);
    if (status == 503)
        res.setHeader("Retry-After", "5");
    return responseText(res, false) + res.body;
}

bool token(std::string_view s)
{
    if (s.empty())
        return false;
    // The first test also rejects NUL, which strchr would otherwise find as the end of its list.
    // Bytes above 127 fail one of the two comparisons whether char is signed or not.
    for (const char c : s)
        if (c <= ' ' || c >= 127 || std::strchr("\"(),/:;<=>?@[\\]{}", c))
            return false;
    return true;
}

// Answers a refusal from the reader thread without waiting; false when the
// connection can only be closed (a TLS session not yet made).
bool writeRefusal(HttpConnection& conn, int status, const std::string& message)
{
    // Before the handshake is complete there is no session to encrypt the answer with.
    if (conn.ssl && !conn.handshaken)
        return false;
    conn.writeOnce(refusalText(status, message));
    return true;
}

} // namespace

// Takes the head without its final blank line. On null, status and error say what to answer. What
// is kept is copied into the request, because the caller cuts the head out of the buffer
// afterwards.
std::unique_ptr<HttpRequest> HttpRequest::parse(std::string_view head, int* status, std::string* error)
{
    *status = 400;
    *error = "Solicitud HTTP no válida.";
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        const size_t end = head.find("\r\n", start);
        lines.push_back(head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 2;
    }
    // The extra one is the request line: 101 lines pass, 102 do not.
    if (lines.size() > size_t(maxHeaderLines) + 1) {
        *status = 431;
        *error = "La solicitud tiene demasiadas cabeceras.";
        return nullptr;
    }
    const std::string_view line = lines[0];
    const size_t a = line.find(' ');
    const size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    // Exactly two spaces are accepted. In "GET /a HTTP/1.1" they are at 3 and 6, giving the
    // method, "/a" and the version.
    if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos)
        return nullptr;
    const std::string_view method = line.substr(0, a);
    const std::string_view target = line.substr(a + 1, b - a - 1);
    const std::string_view version = line.substr(b + 1);
    // The target must be a path, so a full URL or "*" is refused.
    if (!token(method) || method.size() > 16 || target.empty() || target[0] != '/')
        return nullptr;
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return nullptr;

    auto request = std::make_unique<HttpRequest>();
    request->method = std::string(method);
    request->http10 = version == "HTTP/1.0";
    const size_t q = target.find('?');
    request->path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) {
        std::string_view query = target.substr(q + 1);
        // "a=1&&b" gives a with "1" and b with "": the empty pair between the ampersands is
        // skipped, and a name without "=" has an empty value.
        while (!query.empty()) {
            const size_t amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            const size_t eq = pair.find('=');
            if (!pair.empty())
                request->m_params.emplace_back(percentDecode(pair.substr(0, eq)),
                                               eq == std::string_view::npos ? std::string()
                                                                            : percentDecode(pair.substr(eq + 1)));
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        }
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view h = lines[i];
        const size_t colon = h.find(':');
        // The name must be a token, so a space before the colon, as in "Host : x", is refused too.
        if (colon == std::string_view::npos || !token(h.substr(0, colon)))
            return nullptr; // also folded lines, which start with a space
        std::string_view value = h.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        if (value.find('\0') != std::string_view::npos)
            return nullptr;
        // Names are stored in lower case; header() lowers the name it is asked for, and the
        // framing checks below compare with lower-case names.
        request->m_headers.emplace_back(lower(h.substr(0, colon)), std::string(value));
    }

    // The body's framing: one of a length or chunked, never both, so that
    // no proxy in front reads another request boundary than this one.
    int lengths = 0;
    int encodings = 0;
    for (const auto& [name, value] : request->m_headers) {
        if (name == "content-length") {
            // Digits alone, so no sign and no list such as "5, 5". Eighteen digits fit a long
            // long, so stoll cannot overflow.
            if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return nullptr;
            const long long n = std::stoll(value);
            // The count is tested before it grows: a first length is taken as it is, a second must
            // agree with it. 5 and 5 pass, 5 and 6 are refused.
            if (lengths++ && n != request->m_length)
                return nullptr;
            request->m_length = n;
        } else if (name == "transfer-encoding") {
            ++encodings;
            // "chunked" must stand alone; "gzip, chunked" is answered 501.
            if (lower(value) != "chunked") {
                *status = 501;
                *error = "Codificación de transferencia no admitida.";
                return nullptr;
            }
            request->m_chunked = true;
        }
    }
    if (encodings > 1 || (encodings && lengths))
        return nullptr;
    return request;
}

HttpRequest::~HttpRequest()
{
    // serve sets the budget, so a request destroyed while still queued has none to give back to.
    if (m_budget && m_reserved)
        m_budget->give(m_reserved);
}

// The first header of that name, or "" when there is none; a missing header and an empty one look
// the same.
std::string HttpRequest::header(std::string_view name) const
{
    const std::string key = lower(name);
    for (const auto& [n, v] : m_headers)
        if (n == key)
            return v;
    return {};
}

bool HttpRequest::hasParam(std::string_view name) const
{
    // Tells a missing parameter from an empty one, which param() does not. Parameter names are
    // compared with their case.
    return std::any_of(m_params.begin(), m_params.end(), [&](const auto& p) { return p.first == name; });
}

std::string HttpRequest::param(std::string_view name) const
{
    for (const auto& [n, v] : m_params)
        if (n == name)
            return v;
    return {};
}

void HttpRequest::reserve(size_t bytes)
{
    // The room is taken before the bytes are read, so bodies arriving together cannot exceed the
    // limit between them. m_reserved grows after success alone, and the destructor gives back that
    // total.
    if (!m_budget->take(bytes))
        throw HttpError(503, "El servidor está ocupado; intente de nuevo en unos segundos.");
    m_reserved += bytes;
}

namespace {

const char* const tooLarge = "El cuerpo supera el tamaño permitido.";
const char* const tooSlow = "La solicitud no llegó a tiempo.";

// More bytes into the connection's buffer, by the deadline. Status 0: the
// client is gone and gets no answer.
void fill(HttpConnection& conn, Clock::time_point deadline)
{
    for (;;) {
        const HttpConnection::Io r = conn.readSome();
        if (r == HttpConnection::Io::done)
            return;
        if (r == HttpConnection::Io::closed)
            throw HttpError(0, "closed");
        if (!conn.wait(r, deadline))
            throw HttpError(408, tooSlow);
    }
}

} // namespace

std::string HttpRequest::readLine(Clock::time_point deadline, size_t limit)
{
    for (;;) {
        const size_t end = m_conn->in.find("\r\n");
        if (end != std::string::npos) {
            if (end > limit)
                break;
            std::string line = m_conn->in.substr(0, end);
            // Removes the line and its CRLF; what follows stays in the buffer for the next reader.
            m_conn->in.erase(0, end + 2);
            return line;
        }
        if (m_conn->in.size() > limit)
            break;
        fill(*m_conn, deadline);
    }
    throw HttpError(400, "Cuerpo fragmentado no válido.");
}

void HttpRequest::readChunked(Clock::time_point deadline, size_t limit)
{
    for (;;) {
        const std::string line = readLine(deadline, 1024);
        // Drops a chunk extension: "1a;name=x" leaves "1a", which the loop below turns into 1 * 16
        // + 10 = 26.
        const std::string_view digits = std::string_view(line).substr(0, line.find(';'));
        size_t size = 0;
        size_t used = 0;
        for (const char c : digits) {
            if (c == ' ' || c == '\t')
                break;
            const int d = hexDigit(c);
            // Fifteen hexadecimal digits are 60 bits, so the size cannot overflow a 64-bit size_t.
            if (d < 0 || ++used > 15)
                throw HttpError(400, "Cuerpo fragmentado no válido.");
            size = size * 16 + size_t(d);
        }
        if (used == 0)
            throw HttpError(400, "Cuerpo fragmentado no válido.");
        if (size == 0)
            break;
        // Refused the moment the body would pass the limit, before the chunk is read.
        if (size > limit - m_body.size())
            throw HttpError(413, tooLarge);
        // Reserved chunk by chunk, because a chunked body does not announce its total.
        reserve(size);
        while (size > 0) {
            if (m_conn->in.empty())
                fill(*m_conn, deadline);
            // Takes no more than this chunk, as the buffer may already hold the next size line.
            const size_t take = std::min(size, m_conn->in.size());
            m_body.append(m_conn->in, 0, take);
            m_conn->in.erase(0, take);
            size -= take;
        }
        if (!readLine(deadline, 0).empty())
            throw HttpError(400, "Cuerpo fragmentado no válido.");
    }
    // Trailers, bounded as the headers are.
    size_t trailers = 0;
    // Trailers are read and dropped up to the blank line; left in the buffer, they would be taken
    // for the start of the next request.
    for (;;) {
        const std::string line = readLine(deadline, m_limits->maxHeaderBytes);
        if (line.empty())
            break;
        trailers += line.size();
        if (trailers > m_limits->maxHeaderBytes)
            throw HttpError(400, "Cuerpo fragmentado no válido.");
    }
}

const std::string& HttpRequest::body()
{
    return body(m_limits->maxBody);
}

const std::string& HttpRequest::body(size_t limit)
{
    // The body is read from the connection once. Later calls return the same text, and their limit
    // is not applied to it.
    if (m_bodyDone)
        return m_body;
    // A route may lower the server's limit but not raise it.
    limit = std::min(limit, m_limits->maxBody);
    const std::string encoding = lower(header("content-encoding"));
    if (!encoding.empty() && encoding != "identity")
        throw HttpError(415, "El servidor no acepta cuerpos comprimidos.");
    // A declared length over the limit is refused before anything is reserved or read.
    if (!m_chunked && size_t(m_length) > limit)
        throw HttpError(413, tooLarge);
    if (!m_chunked && m_length > 0)
        reserve(size_t(m_length));
    // One deadline for the whole body, so a client sending a byte at a time cannot extend it.
    const Clock::time_point deadline = Clock::now() + m_limits->bodyTimeout;
    // Sent after the checks above, so a client that waits for leave does not send a body that will
    // be refused. It is skipped when body bytes have already arrived and for HTTP/1.0, which has
    // no such answer.
    if ((m_chunked || m_length > 0) && lower(header("expect")) == "100-continue" && m_conn->in.empty() &&
        !http10)
        m_conn->writeAll("HTTP/1.1 100 Continue\r\n\r\n", deadline);
    if (m_chunked) {
        readChunked(deadline, limit);
    } else {
        const size_t length = size_t(m_length);
        while (m_body.size() < length) {
            if (m_conn->in.empty())
                fill(*m_conn, deadline);
            // Takes no more than is missing: further bytes in the buffer belong to the next
            // request.
            const size_t take = std::min(length - m_body.size(), m_conn->in.size());
            m_body.append(m_conn->in, 0, take);
            m_conn->in.erase(0, take);
        }
    }
    // Set once the body is complete. After an exception it stays false, and serve then does not
    // keep the connection.
    m_bodyDone = true;
    return m_body;
}

void HttpResponse::setHeader(std::string name, std::string value)
{
    const std::string key = lower(name);
    // Replaces a header whatever its case, keeping the first spelling, so setContent called twice
    // leaves one Content-Type.
    for (auto& [n, v] : headers)
        if (lower(n) == key) {
            v = std::move(value);
            return;
        }
    headers.emplace_back(std::move(name), std::move(value));
}

std::string HttpResponse::header(std::string_view name) const
{
    const std::string key = lower(name);
    for (const auto& [n, v] : headers)
        if (lower(n) == key)
            return v;
    return {};
}

void HttpResponse::setContent(std::string content, std::string type)
{
    body = std::move(content);
    setHeader("Content-Type", std::move(type));
}

HttpFront::HttpFront(HttpLimits limits, const std::string& certFile, const std::string& keyFile)
    : m_limits(limits), m_counts(std::make_shared<AddressCounts>())
{
    m_limits.threads = std::max(1, m_limits.threads);
    // The shared budget is raised to at least one largest body; with less, a body within the
    // permitted size could never be reserved.
    m_limits.maxHeldBytes = std::max(m_limits.maxHeldBytes, m_limits.maxBody);
    m_budget = std::make_unique<BodyBudget>(m_limits.maxHeldBytes);
    if (!certFile.empty() && !keyFile.empty()) {
        m_tls = SSL_CTX_new(TLS_server_method());
        // A constructor returns nothing, so any failing step is remembered for valid(). The modes
        // set on success let SSL_write finish part of a write and accept a repeat from a buffer
        // that has moved.
        if (!m_tls || !SSL_CTX_set_min_proto_version(m_tls, TLS1_2_VERSION) ||
            SSL_CTX_use_certificate_chain_file(m_tls, certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_tls, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(m_tls) != 1)
            m_tlsBroken = true;
        else
            SSL_CTX_set_mode(m_tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        ERR_clear_error();
    }
    // Writing to it wakes the reactor from epoll_wait. It does not block, so reading it when empty
    // returns at once.
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

HttpFront::~HttpFront()
{
    stop();
    for (std::thread& t : m_workers)
        if (t.joinable())
            t.join();
    // After the workers have ended, so nothing else touches the queues. Connections still waiting
    // are closed here, before the TLS context is freed.
    m_jobs.clear();
    m_returned.clear();
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_wake >= 0)
        ::close(m_wake);
    if (m_tls)
        SSL_CTX_free(m_tls);
}

bool HttpFront::valid() const
{
    return !m_tlsBroken && m_wake >= 0;
}

void HttpFront::route(std::string method, std::string path, Handler handler)
{
    // Matched later by exact method and path; adding the same pair again replaces its handler.
    m_routes[{std::move(method), std::move(path)}] = std::move(handler);
}

// Returns the port in use or -1. With port 0 the system chooses one, which is why the number is
// read back from the socket.
int HttpFront::bind(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    // A null host together with AI_PASSIVE means all local addresses.
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int bound = -1;
    // Stops at the first address that can be bound and listened on; there is one listening socket.
    for (addrinfo* ai = found; ai && bound < 0; ai = ai->ai_next) {
        // Must not block, because acceptAll keeps accepting until the system reports that nothing
        // is waiting.
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        // Address reuse only (a restart finds the port free); no port
        // sharing: a second process on the same port fails to start.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 1024) == 0)
            bound = fd;
        else
            ::close(fd);
    }
    ::freeaddrinfo(found);
    if (bound < 0)
        return -1;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length);
    m_listener = bound;
    return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

void HttpFront::run()
{
    if (m_listener < 0)
        return;
    // The workers start first; the reactor then runs on the calling thread, so run returns after
    // stop has been called and each worker has finished its current request.
    for (int i = 0; i < m_limits.threads; ++i)
        m_workers.emplace_back([this] { worker(); });
    reactor();
    m_jobsReady.notify_all();
    for (std::thread& t : m_workers)
        t.join();
    m_workers.clear();
}

void HttpFront::stop()
{
    m_stopping = true;
    m_jobsReady.notify_all();
    if (m_wake >= 0) {
        // The write brings the reactor out of epoll_wait at once instead of at its next timeout.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t r = ::write(m_wake, &one, sizeof one);
    }
}

void HttpFront::giveBack(std::unique_ptr<HttpConnection> conn, std::chrono::milliseconds wait)
{
    // Everything is set before the push, because from then on the reactor may own the connection.
    conn->idle = true;
    conn->deadline = Clock::now() + wait;
    {
        std::lock_guard lock(m_mutex);
        m_returned.push_back(std::move(conn));
    }
    // Written after the push, so the reactor finds the connection in the queue when it wakes.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t r = ::write(m_wake, &one, sizeof one);
}

void HttpFront::reactor()
{
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    auto watch = [epoll](int fd, uint32_t events, int op) {
        epoll_event e{};
        e.events = events;
        e.data.fd = fd;
        ::epoll_ctl(epoll, op, fd, &e);
    };
    watch(m_listener, EPOLLIN, EPOLL_CTL_ADD);
    watch(m_wake, EPOLLIN, EPOLL_CTL_ADD);
    // The connections the reactor owns, by descriptor. One handed to a worker is not here, so the
    // deadline sweep below does not touch it.
    std::map<int, std::unique_ptr<HttpConnection>> conns;

    // Taken out of epoll before erase closes the descriptor. References to the connection are dead
    // afterwards, so callers return straight away.
    auto drop = [&](int fd) {
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        conns.erase(fd);
    };
    auto want = [&](HttpConnection& c, uint32_t events) {
        if (c.events != events) {
            watch(c.fd, events, EPOLL_CTL_MOD);
            c.events = events;
        }
    };
    // A refusal, then what the client still sends is read and dropped for
    // a short while: closing at once could reset the connection before the
    // client has read the answer.
    auto refuse = [&](int fd, int status, const std::string& message) {
        HttpConnection& c = *conns[fd];
        // Lingering is for plain connections; a TLS one is dropped after the single try.
        if (!writeRefusal(c, status, message) || c.ssl)
            return drop(fd);
        ::shutdown(fd, SHUT_WR);
        c.lingering = true;
        // Marked idle so that the sweep drops it when the two seconds are over instead of
        // answering it a second time.
        c.idle = true;
        c.in.clear();
        c.deadline = Clock::now() + std::chrono::milliseconds(2000);
        want(c, EPOLLIN);
    };

    // Reads what the connection has; hands complete headers to a worker.
    auto progress = [&](int fd) {
        HttpConnection& c = *conns[fd];
        // A handshake usually takes several rounds. Each event resumes it, waiting for whichever
        // direction TLS asked for.
        if (c.ssl && !c.handshaken) {
            const HttpConnection::Io r = c.handshake();
            if (r == HttpConnection::Io::closed)
                return drop(fd);
            if (r != HttpConnection::Io::done)
                return want(c, r == HttpConnection::Io::wantWrite ? EPOLLOUT : EPOLLIN);
        }
        if (c.lingering) {
            HttpConnection::Io r;
            while ((r = c.readSome()) == HttpConnection::Io::done)
                c.in.clear();
            c.in.clear();
            if (r == HttpConnection::Io::closed)
                return drop(fd);
            return want(c, EPOLLIN);
        }
        uint32_t next = EPOLLIN;
        // Reads until nothing is left, since bytes already decrypted inside the TLS session raise
        // no epoll event. The bound keeps a fast sender from filling memory or holding the thread.
        while (!c.peerClosed && c.in.size() <= m_limits.maxHeaderBytes + readChunk) {
            const HttpConnection::Io r = c.readSome();
            if (r == HttpConnection::Io::done)
                continue;
            // Noted rather than dropped, because a whole request may already be in the buffer.
            if (r == HttpConnection::Io::closed)
                c.peerClosed = true;
            else
                next = r == HttpConnection::Io::wantWrite ? EPOLLOUT : EPOLLIN;
            break;
        }
        // Blank lines before a request are allowed.
        size_t skip = 0;
        while (skip + 1 < c.in.size() && c.in[skip] == '\r' && c.in[skip + 1] == '\n')
            skip += 2;
        c.in.erase(0, skip);
        // The first bytes of a further request start its header time. Later bytes do not move the
        // deadline, so sending slowly gains nothing.
        if (c.idle && !c.in.empty()) {
            c.idle = false;
            c.deadline = Clock::now() + m_limits.headerTimeout;
        }
        // The four bytes of the blank line count towards the limit. Headers that are unfinished
        // but still within it just wait for more.
        const size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos || end + 4 > m_limits.maxHeaderBytes) {
            if (c.in.size() > m_limits.maxHeaderBytes || end != std::string::npos)
                return refuse(fd, 431, "Las cabeceras de la solicitud son demasiado grandes.");
            if (c.peerClosed)
                return drop(fd);
            return want(c, next);
        }
        int status = 400;
        std::string error;
        std::unique_ptr<HttpRequest> request = HttpRequest::parse(std::string_view(c.in).substr(0, end), &status, &error);
        if (!request)
            return refuse(fd, status, error);
        // Cut after parsing, which reads views into this buffer. What remains is the body or a
        // further request.
        c.in.erase(0, end + 4);
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        // The socket has just left epoll, so the reactor will not read it while the worker does.
        std::unique_ptr<HttpConnection> owned = std::move(conns[fd]);
        conns.erase(fd);
        {
            std::lock_guard lock(m_mutex);
            m_jobs.emplace_back(std::move(owned), std::move(request));
        }
        m_jobsReady.notify_one();
    };

    auto acceptAll = [&] {
        for (;;) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const int fd = ::accept4(m_listener, reinterpret_cast<sockaddr*>(&address), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // A client that gave up before being accepted does not end the loop; others may be
                // waiting behind it.
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // EAGAIN, or out of descriptors until some close
            }
            char text[INET6_ADDRSTRLEN] = "";
            if (address.ss_family == AF_INET6)
                ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
            else if (address.ss_family == AF_INET)
                ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
            std::string peer = text;
            // An IPv4 client on an IPv6 socket appears with this prefix of 7 characters. Without
            // it, the client counts as the same address either way.
            if (peer.rfind("::ffff:", 0) == 0)
                peer.erase(0, 7);
            if (!m_counts->take(peer, m_limits)) {
                // Over TLS no session exists yet, so the connection is closed without an answer.
                if (!m_tls) {
                    const std::string refusal = refusalText(503, "Demasiadas conexiones desde esta dirección.");
                    [[maybe_unused]] const ssize_t r = ::send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
                }
                ::close(fd);
                continue;
            }
            // Small answers leave at once instead of waiting to be joined with later data.
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            SSL* ssl = nullptr;
            if (m_tls) {
                ssl = SSL_new(m_tls);
                if (ssl) {
                    SSL_set_fd(ssl, fd);
                    SSL_set_accept_state(ssl);
                }
            }
            // Now the connection owns the descriptor and the slot taken above, so its destructor
            // cleans up on each later way out.
            auto conn = std::make_unique<HttpConnection>(fd, ssl, std::move(peer), m_counts);
            if (m_tls && !ssl)
                continue; // closed by the connection's end
            // This first deadline covers the TLS handshake as well as the headers.
            conn->deadline = Clock::now() + m_limits.headerTimeout;
            conn->events = EPOLLIN;
            watch(fd, EPOLLIN, EPOLL_CTL_ADD);
            conns[fd] = std::move(conn);
        }
    };

    epoll_event events[256];
    while (!m_stopping) {
        // Wakes at least every 250 ms, so deadlines are checked even without traffic. An
        // interrupted wait returns -1 and the loop below is skipped.
        const int n = ::epoll_wait(epoll, events, 256, 250);
        for (int i = 0; i < n && !m_stopping; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_listener) {
                acceptAll();
            } else if (fd == m_wake) {
                // One read clears any number of wakes, so the whole queue is taken. Reading before
                // the swap means a connection pushed later brings a wake of its own.
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t r = ::read(m_wake, &count, sizeof count);
                std::vector<std::unique_ptr<HttpConnection>> back;
                {
                    std::lock_guard lock(m_mutex);
                    back.swap(m_returned);
                }
                for (auto& c : back) {
                    const int cfd = c->fd;
                    c->events = EPOLLIN;
                    watch(cfd, EPOLLIN, EPOLL_CTL_ADD);
                    conns[cfd] = std::move(c);
                    // Its next request may be in the buffer (or the TLS session's) already.
                    progress(cfd);
                }
            } else if (conns.count(fd)) {
                // The lookup skips an event whose connection was dropped earlier in this same
                // batch.
                progress(fd);
            }
        }
        // Whole-time bounds: a connection that has not sent its headers (or
        // its next request on a kept-alive connection) in time is closed.
        const Clock::time_point now = Clock::now();
        // Collected first, because dropping a connection changes the map being walked.
        std::vector<int> late;
        for (const auto& [fd, c] : conns)
            if (c->deadline <= now)
                late.push_back(fd);
        for (const int fd : late) {
            HttpConnection& c = *conns[fd];
            // A client that had begun a request is told 408; one that sent nothing is closed
            // silently.
            if (!c.idle && !c.in.empty())
                refuse(fd, 408, tooSlow);
            else
                drop(fd);
        }
    }
    conns.clear();
    ::close(epoll);
}

void HttpFront::worker()
{
    for (;;) {
        std::unique_ptr<HttpConnection> conn;
        std::unique_ptr<HttpRequest> request;
        {
            std::unique_lock lock(m_mutex);
            // The condition is tested again on each wake, since a wait can end without a job. Jobs
            // still queued when stopping are left for the destructor to close.
            m_jobsReady.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            conn = std::move(m_jobs.front().first);
            request = std::move(m_jobs.front().second);
            m_jobs.pop_front();
        }
        serve(std::move(conn), std::move(request));
    }
}

void HttpFront::dispatch(HttpRequest& request, HttpResponse& response)
{
    // A known path with another method is answered 404 as well.
    auto it = m_routes.find({request.method, request.path});
    if (it == m_routes.end()) {
        response.status = 404;
        response.setContent(errorBody("Ruta desconocida."), jsonType);
        return;
    }
    it->second(request, response);
}

void HttpFront::serve(std::unique_ptr<HttpConnection> conn, std::unique_ptr<HttpRequest> request)
{
    request->peer = conn->peer;
    // A plain pointer: the request must be gone before the connection is passed on.
    request->m_conn = conn.get();
    request->m_budget = m_budget.get();
    request->m_limits = &m_limits;
    HttpResponse response;
    bool answer = true;
    try {
        dispatch(*request, response);
    } catch (const HttpError& e) {
        // Status 0 means the client has gone, so nothing is written. The new response discards
        // whatever the handler had set before it threw.
        answer = e.status() != 0;
        response = HttpResponse();
        response.status = e.status();
        response.setContent(errorBody(e.what()), jsonType);
        if (e.status() == 503)
            response.setHeader("Retry-After", "5");
    } catch (const std::exception& e) {
        // The exception's text goes to the error output alone; the client gets a general message.
        std::fprintf(stderr, "error: %s\n", e.what());
        response = HttpResponse();
        response.status = 500;
        response.setContent(errorBody("Error interno del servidor."), jsonType);
    }
    // A body left on the connection (refused before it was read, or cut
    // off) ends the connection: what follows is not a request.
    const bool hasBody = request->m_chunked || request->m_length > 0;
    // served grows only when the conditions before it hold. With a limit of 100 the 99th request
    // still keeps the connection and the 100th is answered with "Connection: close".
    const bool keepAlive = answer && !m_stopping && !request->http10 &&
                           lower(request->header("connection")) != "close" && (!hasBody || request->bodyRead()) &&
                           ++conn->served < m_limits.maxRequestsPerConnection && !conn->peerClosed;
    bool written = false;
    if (answer) {
        const Clock::time_point deadline = Clock::now() + m_limits.writeTimeout;
        // Head and a small body in one write (one packet for most answers).
        std::string head = responseText(response, keepAlive);
        // A larger body is written separately, which avoids copying it behind the head.
        if (response.body.size() <= 64 * 1024) {
            head += response.body;
            written = conn->writeAll(head, deadline);
        } else {
            written = conn->writeAll(head, deadline) && conn->writeAll(response.body, deadline);
        }
    } else {
        // Lets the logger tell a request that got no answer.
        response.status = 0;
    }
    if (m_logger)
        m_logger(*request, response);
    // Both values are noted now, because the request and the response are emptied next.
    const bool large = request->bodyBytes() >= trimAfterBytes || response.body.size() >= trimAfterBytes;
    const bool unread = hasBody && !request->bodyRead();
    // Gives the body's bytes back to the budget and ends the use of the connection pointer before
    // another thread can own it.
    request.reset();
    response = HttpResponse();
    if (large)
        ::malloc_trim(0);
    // In cases not handed back here, the connection is destroyed when this method returns, which
    // closes the socket.
    if (written && keepAlive) {
        giveBack(std::move(conn), m_limits.keepAlive);
    } else if (written && unread && !conn->ssl) {
        // Closing with the body unread would reset the connection, and the
        // client could lose the answer: the rest of the body is read and
        // dropped for a short while by the reader thread, then closed.
        ::shutdown(conn->fd, SHUT_WR);
        // Set before giveBack, so that the reactor discards the input instead of parsing it as a
        // request.
        conn->lingering = true;
        giveBack(std::move(conn), std::chrono::milliseconds(2000));
    }
}
