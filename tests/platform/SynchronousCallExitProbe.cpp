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

#include <QCoreApplication>

#include <arpa/inet.h>
#include <cstdio>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// A loopback socket that listens; its port through port.
int listenOnLoopback(int *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    *port = ntohs(address.sin_port);
    return fd;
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
    const int server = listenOnLoopback(&port);
    if (server < 0) {
        std::perror("listen");
        return 2;
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    if (g_workerFirst) {
        // Refused at once: the port was listened on and is closed again.
        int closed = 0;
        ::close(listenOnLoopback(&closed));
        call(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed)));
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
