#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The build number compiled into this program; a release of a greater build
// is newer.
inline constexpr int runningBuild = 17;

// One release of the update feed ("/update/latest.json").
struct UpdateRelease {
    double build = 0; // truncated to a whole number when compared
    QString version;
    QString url; // path on the update server, appended as it is
};

// The release named member of a feed body. None when the body is not a JSON
// object, the member is absent or not an object, "build" is not a number or
// "url" is not a text.
std::optional<UpdateRelease> parseUpdateFeed(const QByteArray& body, const QString& member);

struct UpdateSettings {
    QString baseUrl;      // without a trailing slash; empty: no check at all
    QString publisherKey; // Ed25519 public key, hex; empty: nothing is offered
    QString feedMember;   // "windows" or "linux"
    QString installerPath;
    int runningBuild = ::runningBuild;
    int feedTimeoutMs = 10'000;
    int downloadTimeoutMs = 300'000;
    qint64 minimumBytes = 1'000'000;
    // A hostile server cannot fill the memory or the disk.
    qint64 maximumBytes = 512LL * 1024 * 1024;

    // From the deployment settings and this system's installer layout.
    static UpdateSettings fromDeployment();
};

// An installer that is downloaded, flushed and signed by the publisher.
struct ReadyUpdate {
    QString version;
    QString installerPath;
};

// The check of one start: the feed, the download, the signature. Every
// failure (no address or key, no network, a time-out, a status other than
// 200, a body that is not the feed, a short or oversized download, a write
// error, a missing or wrong signature) answers none; nothing is shown or
// thrown. Addresses must be HTTPS, or plain HTTP to a loopback host, and the
// installer must come from the same origin as the feed.
class UpdateCheck {
public:
    static QCoro::Task<std::optional<ReadyUpdate>> run(UpdateSettings settings);
};
