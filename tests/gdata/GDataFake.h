#pragma once
// The fake document feed provider (tests/peers/gdata-fake.py) for one test:
// started with its own certificate authority, trusted by this process only
// when asked, stopped by its process id.
#include "gdata/GDataServiceBase.h"
#include "gdata/GTMHTTPFetcher.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <optional>

namespace tw::test {

struct FetchOutcome {
    bool done = false;
    QByteArray data;
    std::optional<Error> error;
};

// What a service fetch reported: how often, the object and the error.
struct ServiceResult {
    int calls = 0;
    GDataObjectPtr object;
    std::optional<Error> error;
};
GDataServiceBase::CompletionHandler recordInto(const std::shared_ptr<ServiceResult> &result);

// Begins the fetch and runs the event loop until its completion arrives
// (once: a second call fails the test).
FetchOutcome fetch(const std::shared_ptr<GTMHTTPFetcher> &fetcher);

class GDataFake {
public:
    explicit GDataFake(bool trusted = true);
    bool started() const { return m_peer && m_peer->started(); }
    QString error() const;
    // https://127.0.0.1:<port><path> (second: the server on 127.0.0.2).
    QUrl url(const QString &pathAndQuery, bool second = false) const;
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    // The logged requests, oldest first; only those whose path begins with
    // pathPrefix when one is given.
    QList<QJsonObject> requests(const QString &pathPrefix = {}) const;
    // What curl --cacert fetches from url.
    QByteArray curl(const QUrl &url) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Peer> m_peer;
    QString m_ports[2];
};

} // namespace tw::test
