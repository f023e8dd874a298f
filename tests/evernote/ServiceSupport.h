#pragma once
// Peers of the Evernote service tests, all on 127.0.0.1 over HTTPS with a
// certificate authority made for this run (tests/peers/test-ca.sh):
// - EdamHost: one of our processors served by Thrift's own C++ server
//   (TSimpleServer, the HTTP server transport, an SSL server socket);
// - PythonPeer: a python3-thrift program started by tests/peers/python-https.sh
//   (tests/evernote/thrift_peer.py serve, or a fake store), which logs every
//   request it receives as a JSON line.
#include "evernote/THTTPClient.h"
#include "support/TestSupport.h"

#include "WireSupport.h"
#include "evernote/EDAMRecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <thrift/TProcessor.h>

#include <memory>
#include <thread>

namespace apache::thrift::server {
class TSimpleServer;
}

namespace tw::test {

// The run's CA folder: ca.pem, server.pem/.key (127.0.0.1), other.pem/.key.
QString testCA(const QString &file);
// Client options that trust the run's CA, with short timeouts for tests.
THTTPClient::Options trustingTestCA();

class EdamHost {
public:
    EdamHost(std::shared_ptr<apache::thrift::TProcessor> processor, const QString &certName = QStringLiteral("server"));
    ~EdamHost();
    EdamHost(const EdamHost &) = delete;
    EdamHost &operator=(const EdamHost &) = delete;

    int port() const { return m_port; }
    QUrl url(const QString &path) const;

private:
    std::shared_ptr<apache::thrift::server::TSimpleServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

class PythonPeer {
public:
    // program and its arguments, before --port-file.
    explicit PythonPeer(const QStringList &programAndArgs);
    bool started() const { return m_peer.started(); }
    QString error() const { return m_peer.error(); }
    QUrl url(const QString &path) const;

private:
    Peer m_peer;
};

// thrift_peer.py serve: answers every POST as its script says.
class ScriptedPeer {
public:
    ScriptedPeer(const QString &certName = QStringLiteral("server"));
    bool started() const { return m_peer && m_peer->started(); }
    QString error() const { return m_peer ? m_peer->error() : QString(); }
    QUrl url(const QString &path) const { return m_peer->url(path); }
    void answer(const QJsonObject &script);
    QList<QJsonObject> requests() const; // one per POST received

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PythonPeer> m_peer;
};

// A client of a store over THTTPClient and our protocol.
template <class Client> struct Connection {
    Connection(const QUrl &url, THTTPClient::Options options = trustingTestCA())
        : transport(std::make_shared<THTTPClient>(url, std::move(options))), client(makeBinaryProtocol(transport))
    {
    }
    std::shared_ptr<THTTPClient> transport;
    Client client;
};

// Messages and fields as thrift_peer.py writes and reads them; reading shows
// every string as its hex bytes.
inline QJsonObject hexText(const QString &text)
{
    return QJsonObject{{QStringLiteral("hex"), QString::fromLatin1(text.toUtf8().toHex())}};
}

// A field as a value, not an array: braces around one field then build an
// array of that field with every compiler (around an array, clang copies it).
inline QJsonValue f(int id, const char *type, const QJsonValue &value) { return QJsonArray{id, QLatin1String(type), value}; }

inline QJsonObject message(const QString &name, int type, int seqid, const QJsonArray &fields)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("seqid"), seqid},
                       {QStringLiteral("fields"), fields}};
}

// A reply of type 2 with sequence id 0, as the script of a ScriptedPeer.
inline QJsonObject reply(const QString &name, const QJsonArray &fields)
{
    return QJsonObject{{QStringLiteral("message"), message(name, 2, 0, fields)}};
}

// Which declared exception a call raised, and its bytes.
template <class F> std::pair<std::string, QByteArray> raised(F &&call)
{
    try {
        call();
    } catch (const EDAMUserException &e) {
        return {"userException", bytesOf(e)};
    } catch (const EDAMSystemException &e) {
        return {"systemException", bytesOf(e)};
    } catch (const EDAMNotFoundException &e) {
        return {"notFoundException", bytesOf(e)};
    }
    return {"nothing", {}};
}

QString thriftPeerScript(); // tests/evernote/thrift_peer.py
// Runs thrift_peer.py with the arguments; its output, trimmed.
QByteArray runThriftPeer(const QStringList &args);

} // namespace tw::test
