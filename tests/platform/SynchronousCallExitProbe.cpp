// A program that ends while a thread of its own waits in a synchronous call
// to a server that takes the connection and never answers, and that joins
// the thread as it ends, as a part with worker threads does.
//
// sync_call_exit_probe: the thread's call is the program's first, so the
// network worker starts after the join was set up and, ending first, must
// fail the call. sync_call_exit_probe --worker-first: a call made before
// starts the worker, so the join runs first and ends the calls itself.
// Prints "the call failed: DESCRIPTION" and returns 0 once the thread has
// been joined.
#include "platform/net/URLConnection.h"
#include "support/TestPorts.h"

#include <QCoreApplication>

#include <cstdio>
#include <future>
#include <sys/socket.h>
#include <thread>

namespace {

class Call final : public tw::URLConnectionDelegate {
public:
    void didFinishLoading(tw::URLConnection &) override { std::puts("the call finished"); }
    void didFailWithError(tw::URLConnection &, const tw::Error &error) override
    {
        std::printf("the call failed: %s\n", qPrintable(error.localizedDescription));
    }
};

void call(const QUrl &url)
{
    tw::URLRequest request;
    request.url = url;
    Call answer;
    tw::URLConnection::sendSynchronously(request, answer);
    std::fflush(stdout);
}

std::thread g_caller; // joined as the application ends, after main's own objects
bool g_workerFirst = false;

void joinCaller()
{
    if (g_workerFirst)
        tw::URLConnection::endSynchronousCalls();
    g_caller.join();
    std::puts("joined");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_workerFirst = QCoreApplication::arguments().contains(QStringLiteral("--worker-first"));
    int port = 0;
    const int server = tw::test::listeningSocket(tw::test::PortRange::Any, &port);
    if (server < 0) {
        std::perror("listen");
        return 2;
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    if (g_workerFirst) {
        // Refused at once: the port is held and not listening.
        call(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(tw::test::closedPort())));
    }
    std::promise<void> go;
    g_caller = std::thread([ready = go.get_future(), url]() mutable {
        ready.wait();
        call(url);
    });
    qAddPostRoutine(joinCaller);
    go.set_value();
    // The call has reached the server, which never answers it.
    const int taken = ::accept(server, nullptr, nullptr);
    std::printf("the server took the call: %s\n", taken >= 0 ? "yes" : "no");
    std::fflush(stdout);
    return 0;
}
