/*
 * Runs the HTTPS peers that the service tests call and builds the client options that accept their
 * certificates. EdamHost serves a processor on a thread of the test process, while ScriptedPeer
 * steers a Python program through two files in its temporary folder: the test writes script and
 * reads log. The ports are not fixed in advance, so url() can be used only once the peer is up and
 * its port is known.
 */
#include "ServiceSupport.h"

#include "evernote/EDAMRecord.h"

#include <QFile>
#include <QJsonDocument>

#include <thrift/TOutput.h>
#include <thrift/protocol/TProtocol.h>
#include <thrift/server/TServer.h>
#include <thrift/server/TSimpleServer.h>
#include <thrift/transport/THttpServer.h>
#include <thrift/transport/TSSLServerSocket.h>
#include <thrift/transport/TSSLSocket.h>

#include <gtest/gtest.h>

#include <future>

namespace tw::test {

using namespace apache::thrift;

namespace {

// Our protocol (strict off, limits, checked types) on the server side too.
class CheckedProtocolFactory final : public protocol::TProtocolFactory {
public:
    std::shared_ptr<protocol::TProtocol> getProtocol(std::shared_ptr<transport::TTransport> trans) override
    {
        return makeBinaryProtocol(std::move(trans));
    }
};

class Listening final : public server::TServerEventHandler {
public:
    // A promise takes one value, so one handler object goes with one run of serve().
    std::promise<void> ready;
    void preServe() override { ready.set_value(); }
};

} // namespace

QString testCA(const QString &file) { return testCertificateAuthority(file); }

THTTPClient::Options trustingTestCA()
{
    THTTPClient::Options options;
    // fromPath gives an empty list when the file cannot be read, which would show up later as a
    // failed handshake and not here.
    options.extraCaCertificates = QSslCertificate::fromPath(testCA(QStringLiteral("ca.pem")));
    options.connectTimeoutMs = workWaitMs();
    options.inactivityTimeoutMs = workWaitMs();
    return options;
}

EdamHost::EdamHost(std::shared_ptr<TProcessor> processor, const QString &certName)
{
    // The server's own notes (clients that drop the connection) stay quiet.
    GlobalOutput.setOutputFunction([](const char *) {});
    auto factory = std::make_shared<transport::TSSLSocketFactory>();
    factory->server(true);
    factory->loadCertificate(testCA(certName + QStringLiteral(".pem")).toUtf8().constData());
    factory->loadPrivateKey(testCA(certName + QStringLiteral(".key")).toUtf8().constData());
    // Port 0 lets the system pick a free port, so several hosts can run side by side.
    auto socket = std::make_shared<transport::TSSLServerSocket>("127.0.0.1", 0, factory);
    m_server =
        std::make_shared<server::TSimpleServer>(processor, socket, std::make_shared<transport::THttpServerTransportFactory>(),
                                                std::make_shared<CheckedProtocolFactory>());
    auto listening = std::make_shared<Listening>();
    m_server->setServerEventHandler(listening);
    auto ready = listening->ready.get_future();
    m_thread = std::thread([server = m_server] { server->serve(); });
    // Thrift calls preServe after the socket has begun to listen. Before that, getPort() would not
    // give the port the system picked.
    ready.wait();
    m_port = socket->getPort();
}

EdamHost::~EdamHost()
{
    // stop() has to come before join(), as serve() would otherwise keep the thread running and
    // join() would wait without end.
    m_server->stop();
    m_thread.join();
}

QUrl EdamHost::url(const QString &path) const { return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path)); }

PythonPeer::PythonPeer(const QStringList &programAndArgs)
    : m_peer(QStringLiteral("python-https.sh"), QStringList{QStringLiteral(TW_THRIFT_PYTHON)} + programAndArgs)
{
}

QUrl PythonPeer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_peer.lines().value(0).trimmed(), path));
}

ScriptedPeer::ScriptedPeer(const QString &certName)
{
    // The script is in place before the program starts, so a request made before the first
    // answer() gets status 500.
    answer(QJsonObject{{QStringLiteral("status"), 500}});
    m_peer = std::make_unique<PythonPeer>(QStringList{
        thriftPeerScript(), QStringLiteral("serve"), QStringLiteral("--cert"), testCA(certName + QStringLiteral(".pem")),
        QStringLiteral("--key"), testCA(certName + QStringLiteral(".key")), QStringLiteral("--log"),
        m_dir.filePath(QStringLiteral("log")), QStringLiteral("--script"), m_dir.filePath(QStringLiteral("script"))});
}

void ScriptedPeer::answer(const QJsonObject &script)
{
    QFile f(m_dir.filePath(QStringLiteral("script")));
    // ASSERT_TRUE returns from answer() alone; the calling test goes on with the failure recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(script).toJson(QJsonDocument::Compact));
}

QList<QJsonObject> ScriptedPeer::requests() const
{
    QList<QJsonObject> out;
    QFile f(m_dir.filePath(QStringLiteral("log")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // The log is read whole on each call and grows over the peer's life, so callers compare
    // counts. The newline at its end yields an empty piece, which is skipped.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

QString thriftPeerScript() { return sourceDir() + QStringLiteral("/tests/evernote/thrift_peer.py"); }

QByteArray runThriftPeer(const QStringList &args)
{
    QByteArray out;
    const int rc = run(QStringLiteral(TW_THRIFT_PYTHON), QStringList{thriftPeerScript()} + args, &out);
    // The failure is not fatal: the output is both shown in the message and returned.
    EXPECT_EQ(rc, 0) << out.toStdString();
    return out.trimmed();
}

} // namespace tw::test
