// An IMAP server's side of a whole session, as the engine reads it: the
// greeting (with or without its capabilities), the continuation a literal
// password waits for, tagged and untagged replies to LOGIN, LIST, SELECT,
// the header, UID and structure fetches, a text and an attachment fetch, and
// LOGOUT. The input is what the server sends, written at once into a
// loopback TCP connection whose server end then ends; the engine takes the
// client end. Whatever the bytes, every command ends (the end of the input
// ends the reply), tags only grow, and a closed engine stays closed.
#include "FuzzSupport.h"
#include "mail/IMAPEngine.h"
#include "platform/core/AppHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_listener = -1;
sockaddr_in g_address{};
QString g_attachment;

// A connected pair over loopback: the client end, and the server end.
bool connectedPair(int &client, int &server)
{
    client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0)
        return false;
    if (::connect(client, reinterpret_cast<sockaddr *>(&g_address), sizeof g_address) != 0) {
        ::close(client);
        return false;
    }
    server = ::accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (server < 0) {
        ::close(client);
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QTemporaryDir home;
    qputenv("TIDEWREN_HOME", home.path().toUtf8());
    static QCoreApplication app(*argc, *argv);
    QDir().mkpath(tw::AppHome::tmp());
    g_attachment = home.filePath(QStringLiteral("attachment"));
    g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    g_address.sin_family = AF_INET;
    g_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof g_address;
    if (::bind(g_listener, reinterpret_cast<sockaddr *>(&g_address), sizeof g_address) != 0 || ::listen(g_listener, 16) != 0 ||
        ::getsockname(g_listener, reinterpret_cast<sockaddr *>(&g_address), &length) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The server's whole side must fit the connection's buffers at once.
    if (size > 65536)
        return 0;
    int client = -1, server = -1;
    if (!connectedPair(client, server))
        return 0;
    const int room = 1 << 20;
    ::setsockopt(server, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(server, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    ::fcntl(server, F_SETFL, O_NONBLOCK);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::send(server, data + written, size - written, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    ::shutdown(server, SHUT_WR);

    tw::IMAPEngine engine(QStringLiteral("127.0.0.1"), false);
    engine.setAllowPlaintext(true);
    engine.setTimeout(1000);
    if (engine.openDescriptor(client)) {
        int tag = engine.tagNo();
        const auto grew = [&] {
            tw::fuzz::check(engine.tagNo() >= tag);
            tag = engine.tagNo();
        };
        // A password that is not ASCII goes as a literal: LOGIN waits for a continuation.
        engine.loginWithUserID(QStringLiteral("user"), QStringLiteral("p\u00e4ss"));
        grew();
        const auto boxes = engine.obtainMailboxList();
        grew();
        const auto selected = engine.selectMailbox(boxes && !boxes->isEmpty() ? boxes->first() : tw::IMAPMailbox());
        grew();
        if (selected)
            tw::fuzz::check(selected->mailCount() >= 0);
        engine.fetchMessageHeadersInRange(1, 3);
        engine.fetchMessageUIDInRange(1, 3);
        grew();
        if (const auto structure = engine.fetchMessageStructure(1)) {
            engine.fetchMessageTextPlain(*structure);
            engine.fetchMessageTextHTML(*structure);
            if (!structure->attachmentsList().isEmpty())
                engine.fetchAttachmentAtIndex(0, *structure, g_attachment);
        }
        grew();
        engine.logout();
        tw::fuzz::check(!engine.isOpen());
    } else {
        tw::fuzz::check(!engine.isOpen());
    }
    ::close(server);
    return 0;
}
