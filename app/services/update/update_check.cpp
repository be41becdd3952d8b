/*
 * Looks for a newer installer on the update server, downloads it and reports it only once its
 * detached signature verifies. UpdateCheck::run drives the steps in a fixed order: feed, build
 * comparison, installer download, write to disk, signature. A step that fails ends the check with
 * none, so the later ones never start. fetch does the three downloads, each with its own size
 * limit and deadline, and parseUpdateFeed turns the feed body into a release. Nothing is
 * remembered from one check to the next.
 */
#include "services/update/update_check.h"

#include "platform/code_signature.h"
#include "platform/deployment_settings.h"
#include "platform/file_system.h"
#include "platform/installer_launch.h"
#include "services/net/network_access.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

// The feed limit is applied twice: fetch stops a larger download, and parseUpdateFeed tests again
// because it takes a body from any caller.
constexpr qint64 feedLimit = 64 * 1024;
constexpr qint64 signatureLimit = 1024;
constexpr int maxFeedDepth = 16;

// Brackets nested deeper than the feed needs mean the body is not a feed;
// refusing them keeps the decoder's depth bounded.
bool nestingWithin(const QByteArray& body, int limit)
{
    // Counts the brackets open outside strings: {"a":[1]} reaches 2, and a "[" inside a text
    // counts for nothing. Whether the brackets match is left to the decoder.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : body) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool acceptableAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopback(url);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    // A missing port counts as the scheme's default, so https without a port equals https on 443.
    // The scheme is compared as it is because QUrl keeps it in lower case.
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// A GET of at most maxBytes within the deadline; none on any failure or a
// status other than 200. Redirects never leave the origin.
QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, int timeoutMs, qint64 maxBytes)
{
    QNetworkRequest request(url);
    // Turns off Qt's inactivity time-out; the wait below sets one deadline for the whole transfer
    // instead.
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    ReplyPtr reply(networkAccess().get(request));
    QPointer<QNetworkReply> watched(reply.get());
    // Aborting finishes the reply with an error, which the test after the wait turns into none.
    // total is -1 while the length is unknown, so then only the received bytes can pass the limit.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [watched, maxBytes](qint64 received, qint64 total) {
        if (watched && (received > maxBytes || total > maxBytes))
            watched->abort();
    });
    auto waiter = qCoro(reply.get());
    const bool finished = co_await waiter.waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (!finished) {
        reply->abort();
        co_return std::nullopt;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        co_return std::nullopt;
    QByteArray body = reply->readAll();
    // The progress signal may not have reported the last bytes, so the body itself is measured
    // too.
    if (body.size() > maxBytes)
        co_return std::nullopt;
    co_return body;
}

bool writeInstaller(const QString& path, const QByteArray& body)
{
    // QSaveFile writes to a temporary file and renames it in commit(), so a return before that
    // leaves a file already at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(body) != body.size())
        return false;
    if (!file.commit())
        return false;
    FileSystem::makePrivate(path);
    return FileSystem::syncFile(path);
}

} // namespace

std::optional<UpdateRelease> parseUpdateFeed(const QByteArray& body, const QString& member)
{
    if (body.size() > feedLimit || !nestingWithin(body, maxFeedDepth))
        return std::nullopt;
    // The last argument turns exceptions off: malformed text gives a discarded value, tested next.
    const auto json = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto release = json.find(member.toStdString());
    if (release == json.end() || !release->is_object())
        return std::nullopt;
    const auto build = release->find("build");
    const auto url = release->find("url");
    if (build == release->end() || !build->is_number() || url == release->end() || !url->is_string())
        return std::nullopt;
    UpdateRelease result;
    result.build = build->get<double>();
    result.url = QString::fromStdString(url->get<std::string>());
    // The version is optional. When it is absent or not a text it stays empty and the release
    // still counts.
    const auto version = release->find("version");
    if (version != release->end() && version->is_string())
        result.version = QString::fromStdString(version->get<std::string>());
    return result;
}

UpdateSettings UpdateSettings::fromDeployment()
{
    UpdateSettings settings;
    settings.baseUrl = DeploymentSettings::updateUrl();
    // Every trailing slash goes, because the paths appended later bring their own.
    while (settings.baseUrl.endsWith(QLatin1Char('/')))
        settings.baseUrl.chop(1);
    settings.publisherKey = DeploymentSettings::updatePublisherKey();
    settings.feedMember = InstallerLaunch::feedMember();
    settings.installerPath = InstallerLaunch::installerPath();
    return settings;
}

QCoro::Task<std::optional<ReadyUpdate>> UpdateCheck::run(UpdateSettings settings)
{
    // Without an address or a publisher to check against there is nothing to
    // ask: no request at all.
    if (settings.baseUrl.isEmpty() || settings.publisherKey.trimmed().isEmpty())
        co_return std::nullopt;
    const QUrl feedUrl(settings.baseUrl + QStringLiteral("/update/latest.json"));
    if (!acceptableAddress(feedUrl))
        co_return std::nullopt;

    const auto feed = co_await fetch(feedUrl, settings.feedTimeoutMs, feedLimit);
    if (!feed)
        co_return std::nullopt;
    const auto release = parseUpdateFeed(*feed, settings.feedMember);
    // Only whole builds count: against a running build of 17, a feed build of 17.9 is truncated to
    // 17 and ignored, while 18 goes on.
    if (!release || std::trunc(release->build) <= settings.runningBuild)
        co_return std::nullopt;

    // The feed's url is appended as plain text, so a value starting with "@" or with more digits
    // of a port could change the host or port. The origin is therefore compared on the parsed
    // result, not assumed from the base.
    const QUrl installerUrl(settings.baseUrl + release->url);
    if (!acceptableAddress(installerUrl) || !sameOrigin(installerUrl, feedUrl))
        co_return std::nullopt;
    const auto installer = co_await fetch(installerUrl, settings.downloadTimeoutMs, settings.maximumBytes);
    if (!installer || installer->size() < settings.minimumBytes)
        co_return std::nullopt;
    if (!writeInstaller(settings.installerPath, *installer))
        co_return std::nullopt;

    // The signature is checked against the file on disk, so the write has to come first. A file at
    // installerPath alone proves nothing; only the returned ReadyUpdate says that it was verified.
    const QUrl signatureUrl(settings.baseUrl + release->url + QStringLiteral(".sig"));
    const auto signature = co_await fetch(signatureUrl, settings.feedTimeoutMs, signatureLimit);
    if (!signature || !CodeSignature::verifyDetached(settings.installerPath, *signature, settings.publisherKey))
        co_return std::nullopt;
    co_return ReadyUpdate{release->version, settings.installerPath};
}
