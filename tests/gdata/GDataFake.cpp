/*
 * Runs a Python peer process that serves two HTTPS addresses, and turns callback-style fetches
 * into values a test can read. The constructor takes the two ports from the peer's first two
 * output lines and url() builds on them, so a test checks started() before it asks for addresses.
 * The peer is given the path of a request log in the temporary directory, which requests() later
 * reads back.
 */
#include "GDataFake.h"

#include "platform/net/URLConnection.h"

#include <QSslCertificate>
#include <QTest>
#include <gtest/gtest.h>

namespace tw::test {

GDataServiceBase::CompletionHandler recordInto(const std::shared_ptr<ServiceResult> &result)
{
    return [result](const GDataServiceBase::Ticket &, const GDataObjectPtr &object, const std::optional<Error> &error) {
        ++result->calls;
        result->object = object;
        result->error = error;
    };
}

FetchOutcome fetch(const std::shared_ptr<GTMHTTPFetcher> &fetcher)
{
    // Shared with the handler, because after a timeout this function returns while the fetcher may
    // still call back.
    auto outcome = std::make_shared<FetchOutcome>();
    fetcher->beginFetchWithCompletionHandler([outcome](const QByteArray &data, const std::optional<Error> &error) {
        EXPECT_FALSE(outcome->done) << "completion called twice";
        outcome->done = true;
        outcome->data = data;
        outcome->error = error;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, workWaitMs()));
    return *outcome;
}

GDataFake::GDataFake(bool trusted)
{
    m_peer = std::make_unique<Peer>(QStringLiteral("python-https.sh"),
                                    QStringList{QStringLiteral("/usr/bin/python3"),
                                                sourceDir() + QStringLiteral("/tests/peers/gdata-fake.py"),
                                                m_dir.filePath(QStringLiteral("requests.log")), caFile()});
    if (!m_peer->started() || m_peer->lines().size() < 2)
        return;
    m_ports[0] = m_peer->lines()[0].trimmed();
    m_ports[1] = m_peer->lines()[1].trimmed();
    if (trusted)
        URLConnection::addTrustedCertificates(QSslCertificate::fromPath(caFile()));
}

QString GDataFake::error() const { return m_peer ? m_peer->error() : QStringLiteral("not started"); }

QUrl GDataFake::url(const QString &pathAndQuery, bool second) const
{
    // The last arg() call fills %2 and %3 in one pass, so an escape such as %20 in pathAndQuery is
    // left alone.
    return QUrl(QStringLiteral("https://127.0.0.%1:%2%3").arg(second ? 2 : 1).arg(m_ports[second ? 1 : 0], pathAndQuery));
}

QList<QJsonObject> GDataFake::requests(const QString &pathPrefix) const
{
    return jsonLines(m_dir.filePath(QStringLiteral("requests.log")), pathPrefix);
}

QByteArray GDataFake::curl(const QUrl &url) const
{
    QByteArray output;
    run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--cacert"), caFile(), url.toString()}, &output);
    return output;
}

} // namespace tw::test
