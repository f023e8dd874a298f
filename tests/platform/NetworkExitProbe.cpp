// A program that ends as the application does after its network threads used
// TLS: it fetches one HTTPS address on the main thread and on each of THREADS
// threads (each thread with its network manager), and ends once every fetch
// has answered, its managers' network threads still ending. Should the TLS
// library free the threads' state at the exit, it says so: "TLS state freed
// at exit", a race with the threads still ending.
// network_exit_probe URL CA_FILE THREADS prints "answered N of M" and returns
// 0 when every fetch was answered with status 200.
#include "platform/net/URLConnection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <openssl/crypto.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Ends its thread's loop once the fetch has answered.
class Fetch final : public tw::URLConnectionDelegate {
public:
    explicit Fetch(QEventLoop &loop) : m_loop(loop) {}
    bool succeeded() const { return m_status == 200 && m_finished; }

private:
    void didReceiveResponse(tw::URLConnection &, const tw::URLResponse &response) override { m_status = response.statusCode; }
    void didFinishLoading(tw::URLConnection &) override
    {
        m_finished = true;
        m_loop.quit();
    }
    void didFailWithError(tw::URLConnection &, const tw::Error &) override { m_loop.quit(); }

    QEventLoop &m_loop;
    int m_status = 0;
    bool m_finished = false;
};

bool fetch(const tw::URLRequest &request)
{
    QEventLoop loop;
    Fetch answer(loop);
    tw::URLConnection connection(request, &answer);
    loop.exec();
    return answer.succeeded();
}

void sayFreedAtExit()
{
    std::fputs("TLS state freed at exit\n", stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fputs("usage: network_exit_probe URL CA_FILE THREADS\n", stderr);
        return 2;
    }
    OPENSSL_atexit(sayFreedAtExit);
    tw::URLConnection::addTrustedCertificates(QSslCertificate::fromPath(args[2]));
    tw::URLRequest request;
    request.url = QUrl(args[1]);
    const int count = args[3].toInt();
    std::atomic<int> answered{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(QThread::create([&request, &answered] { answered += fetch(request); }));
        threads.back()->start();
    }
    answered += fetch(request);
    for (const auto &thread : threads)
        thread->wait();
    std::printf("answered %d of %d\n", answered.load(), count + 1);
    return answered == count + 1 ? 0 : 1;
}
