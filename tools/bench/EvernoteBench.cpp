// getNote of a note with 5 MB of content over loopback HTTPS: our client
// (EDAMNoteStoreClient over THTTPClient) against curl posting the same
// request bytes to the same server. The server is Thrift's C++ TSimpleServer
// with the HTTP server transport and an SSL socket, answering every call with
// the same prepared reply. Our client keeps its connection; each curl run
// opens one (process start and TLS handshake included), as a one-shot
// command-line client would.
#include "evernote/EDAMServices.h"
#include "evernote/THTTPClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <thrift/server/TServer.h>
#include <thrift/server/TSimpleServer.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/THttpServer.h>
#include <thrift/transport/TSSLServerSocket.h>
#include <thrift/transport/TSSLSocket.h>

#include <future>
#include <thread>

using namespace tw;
using namespace apache::thrift;

namespace {

const QString kToken = QStringLiteral("S=s1:U=1:bench");

// Collects in memory what the callback writes in Thrift's binary protocol. The result is the bare
// message without HTTP headers, so it can serve as the body of a request or a reply.
QByteArray bytesOf(const std::function<void(TProtocol &)> &write)
{
    auto buffer = std::make_shared<transport::TMemoryBuffer>();
    write(*makeBinaryProtocol(buffer));
    return QByteArray::fromStdString(buffer->getBufferAsString());
}

QByteArray noteReply()
{
    auto note = std::make_shared<EDAMNote>();
    note->setGuid(QStringLiteral("4b9c0d4e-0000-4000-8000-000000000001"));
    note->setTitle(QStringLiteral("Five megabytes"));
    QString content = QStringLiteral("<en-note>");
    // Each sentence carries the length reached before it, so no two are alike: the first holds 9,
    // the length of the opening tag, and the second 67. The loop stops at the first length of
    // 5242880 characters or more, and as all of them are ASCII, each takes one byte in UTF-8.
    while (content.size() < 5 * 1024 * 1024)
        content += QStringLiteral("<div>The quick brown fox jumps over the lazy dog, %1.</div>").arg(content.size());
    note->setContent(content + QStringLiteral("</en-note>"));
    EDAMGetNote_result result;
    result.setSuccess(note);
    return bytesOf([&](TProtocol &p) {
        // The sequence id is fixed at 0 because the reply is built once and sent for every call,
        // whatever id that call carried.
        p.writeMessageBegin("getNote", protocol::T_REPLY, 0);
        result.write(p);
        p.writeMessageEnd();
    });
}

QByteArray noteRequest()
{
    return bytesOf([](TProtocol &p) {
        p.writeMessageBegin("getNote", protocol::T_CALL, 0);
        // The token, guid and flags have to match those of the getNote call in
        // BM_EvernoteGetNote5MB, or curl and our client would no longer ask for the same thing.
        EDAMgetNote_args(kToken, QStringLiteral("4b9c0d4e-0000-4000-8000-000000000001"), true, false, false, false).write(p);
        p.writeMessageEnd();
    });
}

// Reads one call and answers the prepared reply.
class CannedReply final : public TProcessor {
public:
    explicit CannedReply(QByteArray reply) : m_reply(std::move(reply)) {}
    bool process(std::shared_ptr<TProtocol> in, std::shared_ptr<TProtocol> out, void *) override
    {
        std::string name;
        protocol::TMessageType type;
        int32_t seqid;
        in->readMessageBegin(name, type, seqid);
        // The arguments are skipped unread, since the answer doesn't depend on them, but the call
        // must be consumed to its end so that a kept connection stands at the next request.
        in->skip(protocol::T_STRUCT);
        in->readMessageEnd();
        in->getTransport()->readEnd();
        // The prepared bytes go straight to the transport, past the output protocol, as they are
        // already an encoded message. The HTTP transport gathers them and sends headers and body
        // at the flush.
        out->getTransport()->write(reinterpret_cast<const uint8_t *>(m_reply.constData()), uint32_t(m_reply.size()));
        out->getTransport()->writeEnd();
        out->getTransport()->flush();
        // True tells the server to go on with this connection; false would end it after one call.
        return true;
    }

private:
    QByteArray m_reply;
};

// Thrift calls preServe once the socket is listening, which is the moment the constructor of
// Server waits for. A promise can be set only once, so a handler serves for a single serve().
class Listening final : public server::TServerEventHandler {
public:
    std::promise<void> ready;
    void preServe() override { ready.set_value(); }
};

// Holds the running server and the directory with its certificates. The constructor returns only
// when connections can be made, and the destructor ends the thread.
struct Server {
    Server()
    {
        // Has to come first: the certificate and key loaded below, and the ca.pem both clients
        // use, are read from this directory.
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(TW_SOURCE_DIR "/tests/peers/test-ca.sh"), dir.path()});
        auto factory = std::make_shared<transport::TSSLSocketFactory>();
        // A socket factory makes client sockets unless told otherwise; this makes its sockets take
        // the server's side of the handshake.
        factory->server(true);
        factory->loadCertificate(dir.filePath(QStringLiteral("server.pem")).toUtf8().constData());
        factory->loadPrivateKey(dir.filePath(QStringLiteral("server.key")).toUtf8().constData());
        // Port 0 lets the system choose a free port, which is known only once the socket listens.
        // The url is therefore built after the wait.
        socket = std::make_shared<transport::TSSLServerSocket>("127.0.0.1", 0, factory);
        server = std::make_shared<server::TSimpleServer>(std::make_shared<CannedReply>(noteReply()), socket,
                                                         std::make_shared<transport::THttpServerTransportFactory>(),
                                                         std::make_shared<protocol::TBinaryProtocolFactory>());
        auto listening = std::make_shared<Listening>();
        server->setServerEventHandler(listening);
        auto ready = listening->ready.get_future();
        // serve() blocks until the server is stopped, hence its own thread. The lambda keeps its
        // own shared pointer to the server.
        thread = std::thread([s = server] { s->serve(); });
        ready.wait();
        url = QUrl(QStringLiteral("https://127.0.0.1:%1/edam/note/s1").arg(socket->getPort()));
    }
    ~Server()
    {
        // The stop has to precede the join, which would otherwise wait forever for serve() to
        // return.
        server->stop();
        thread.join();
    }
    QTemporaryDir dir;
    std::shared_ptr<transport::TSSLServerSocket> socket;
    std::shared_ptr<server::TSimpleServer> server;
    std::thread thread;
    QUrl url;
};

// Started at the first call and shared by the benchmarks, which call it before their timed loops.
// TSimpleServer handles one connection at a time, so a client that stays connected holds up the
// next one.
Server &server()
{
    static Server s;
    return s;
}

void BM_EvernoteGetNote5MB(benchmark::State &state)
{
    THTTPClient::Options options;
    options.extraCaCertificates = QSslCertificate::fromPath(server().dir.filePath(QStringLiteral("ca.pem")));
    // Transport and client are made once, outside the loop, so the iterations share them.
    auto transport = std::make_shared<THTTPClient>(server().url, options);
    EDAMNoteStoreClient client(makeBinaryProtocol(transport));
    for (auto _ : state) {
        auto note = client.getNote(kToken, QStringLiteral("4b9c0d4e-0000-4000-8000-000000000001"), true, false, false, false);
        benchmark::DoNotOptimize(note->content().size());
    }
    // Counts the message body only, without HTTP headers. Building the reply again here costs no
    // measured time, as the timing ends with the loop.
    state.SetBytesProcessed(state.iterations() * noteReply().size());
}
BENCHMARK(BM_EvernoteGetNote5MB)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// curl's arguments for `posts` POSTs of the request on one connection.
QStringList curlArgs(int posts)
{
    // The file is closed, and so written out, when this function returns, which is before a
    // benchmark starts curl.
    const QString request = server().dir.filePath(QStringLiteral("request.bin"));
    QFile f(request);
    if (f.open(QIODevice::WriteOnly))
        f.write(noteRequest());
    QStringList args;
    for (int i = 0; i < posts; ++i) {
        if (i > 0)
            args << QStringLiteral("--next"); // which clears the options before it
        // The body must go out with --data-binary, because curl's plain --data strips line breaks
        // from a file and would damage the binary message.
        args << QStringLiteral("-sS") << QStringLiteral("--cacert") << server().dir.filePath(QStringLiteral("ca.pem"))
             << QStringLiteral("-H") << QStringLiteral("Content-Type: application/x-thrift") << QStringLiteral("--data-binary")
             << QLatin1Char('@') + request << QStringLiteral("-o") << QStringLiteral("/dev/null") << server().url.toString();
    }
    return args;
}

// One curl process per POST: start, TLS handshake, transfer.
void BM_CurlPostSameRequest5MB(benchmark::State &state)
{
    const QStringList args = curlArgs(1);
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("curl"), args) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * noteReply().size());
}
BENCHMARK(BM_CurlPostSameRequest5MB)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// One curl process for 20 POSTs on one connection, as our client keeps its
// connection: the time of one POST.
void BM_CurlPostSameRequest5MBKeptConnection(benchmark::State &state)
{
    constexpr int kPosts = 20;
    const QStringList args = curlArgs(kPosts);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (QProcess::execute(QStringLiteral("curl"), args) != 0)
            state.SkipWithError("curl failed");
        // One iteration is a whole curl run, divided by its POSTs: a run of 400 ms is reported as
        // 20 ms. Process start and the single handshake are thus spread over 20 POSTs.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9 / kPosts);
    }
    // One reply for each iteration, not 20, to agree with the time of a single POST set above.
    state.SetBytesProcessed(state.iterations() * noteReply().size());
}
// Manual time makes the library use the values from SetIterationTime. Three iterations are three
// curl runs, 60 POSTs in all.
BENCHMARK(BM_CurlPostSameRequest5MBKeptConnection)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace
