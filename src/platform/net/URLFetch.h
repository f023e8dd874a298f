#pragma once
// One GET over URLConnection whose answer comes once, later, on the calling
// thread's event loop: the body of a 2xx reply, or the reason there is none.
// The read stops at a size limit and when it makes no progress for the
// time-out. Where the caller allows it, a file: URL is read too, on a pool
// thread, under the same size limit. Nothing blocks: a screen may ask from
// its own thread.
#include "platform/net/URLConnection.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tw {

struct URLFetchResult {
    QByteArray body;
    QString error; // empty when the body came
    bool ok() const { return error.isEmpty(); }
};

enum class LocalFiles { Refused, Read };

// What a fetch presents of a signed-in session, to the host and port of
// its URL alone: the "Cookie" field for an address on it (asked again for
// each redirect that stays there; a redirect elsewhere goes without), and
// the login for a challenge of it (a first challenge only; its answer is
// bound to that host and port). Either may be empty.
struct URLFetchSignIn {
    std::function<QByteArray(const QUrl &)> cookies;
    std::function<std::optional<URLCredential>(const URLAuthenticationChallenge &)> login;
};

// context: the answer is dropped, and the transfer stopped, when it is
// destroyed first. start: when given, a body that does not begin with
// these bytes fails as soon as its first bytes show it (a page that never
// ends is not read to its end to learn that it is no PDF).
void fetchURL(const QUrl &url, QObject *context, std::function<void(const URLFetchResult &)> done, qint64 maxBytes, int timeoutMs,
              LocalFiles localFiles = LocalFiles::Refused, URLFetchSignIn signIn = {}, const QByteArray &start = {});

} // namespace tw
