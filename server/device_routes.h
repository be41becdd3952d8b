#pragma once

#include <functional>

class HttpFront;
class HttpRequest;
struct HttpResponse;
class PgConnection;
struct ServerConfig;

// The routes of a shop's computers: "/enrol" (a new company and its first
// computer, with the deployment's enrolment secret), "/devices/join-code"
// and "/devices/join" (a one-time code lets another computer in),
// "/devices" (the company's computers), "/devices/revoke" and
// "/devices/series" (a computer's own receipt series).
struct DeviceRoutes {
    using Handler = std::function<void(HttpRequest&, HttpResponse&)>;
    // Wraps a handler the way every route is wrapped (errors to statuses).
    std::function<Handler(Handler)> guarded;
    // Runs the work on the worker's database connection.
    std::function<void(const std::function<void(PgConnection&)>&)> withDatabase;

    void add(HttpFront& server, const ServerConfig& config) const;
};
