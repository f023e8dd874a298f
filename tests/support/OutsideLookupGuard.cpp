// The guard that keeps the tests on loopback. It is a shared library that
// every test program links, and that the programs a test starts preload
// (LD_PRELOAD, which it sets for them when it loads), so it stands in front
// of the C library's name lookups and of the socket calls that lead out, for
// Qt, the web engine and our own sockets alike.
//
// In a program of ours (anything but the peers below, and the web engine's
// helper process too) it refuses, as a machine without a network
// would: a lookup of any name but "localhost" (no such host), a reverse
// lookup of an address but 127.0.0.1 and ::1 (answered with the number), and a
// connection or datagram to an address outside 127.0.0.0/8 and ::1, or to a
// DNS port anywhere (network unreachable). Each refusal goes to standard
// error and, one line each, to the report file that TW_OUTSIDE_REPORT names;
// the first program makes that file and the test program reads it after each
// test (OutsideLookups.h). The servers and tools the tests start as peers
// are no programs of ours: the guard lets their sockets be, and refuses
// and reports only their name lookups that a name server would answer:
// of a name but "localhost" and the machine's own, and of the name of an
// address but 127.0.0.1 and ::1, which the hosts file answers.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char kReportVariable[] = "TW_OUTSIDE_REPORT";
constexpr in_port_t kDnsPort = 53;

// What the guard watches in this process.
enum class Watch { Nothing, Peer, Program };
Watch g_watch = Watch::Nothing;
char g_program[256] = "?";
char g_report[4096] = "";
pid_t g_reportOwner = 0; // the process that made the report file removes it

// The C library's own function of that name.
template <class F> F next(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

const char *baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A server or tool the tests start as a peer: installed under a system
// folder, or unpacked under the build's peers/ folder (scripts/install-deps).
bool isPeerProgram(const char *path)
{
    if (std::strcmp(baseName(path), "QtWebEngineProcess") == 0)
        return false;
    if (std::strncmp(path, TW_PEERS_DIR, std::strlen(TW_PEERS_DIR)) == 0)
        return true;
    for (const char *folder : {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/opt/", "/snap/"}) {
        if (std::strncmp(path, folder, std::strlen(folder)) == 0)
            return true;
    }
    return false;
}

void report(const char *what, const char *detail)
{
    char line[1024];
    const int n = std::snprintf(line, sizeof line, "%s (pid %d) reached outside loopback: %s %s\n", g_program, int(getpid()),
                                what, detail ? detail : "(null)");
    if (n <= 0)
        return;
    const size_t length = std::min(size_t(n), sizeof line - 1);
    (void)!write(STDERR_FILENO, line, length);
    // Never made here: a report the test program has removed stays removed.
    const int fd = open(g_report, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        (void)!write(fd, line, length);
        close(fd);
    }
}

// A numeric address is no lookup (getaddrinfo answers it from the text
// alone); where it leads is checked when something connects to it.
bool needsLookup(const char *name)
{
    if (!name)
        return false;
    in_addr v4;
    if (inet_aton(name, &v4))
        return false;
    char v6[INET6_ADDRSTRLEN + 64];
    std::snprintf(v6, sizeof v6, "%s", name);
    if (char *scope = std::strchr(v6, '%'))
        *scope = '\0';
    in6_addr address;
    if (inet_pton(AF_INET6, v6, &address) == 1)
        return false;
    return strcasecmp(name, "localhost") != 0 && strcasecmp(name, "localhost.") != 0;
}

bool isOwnName(const char *name)
{
    char own[256] = "";
    return gethostname(own, sizeof own - 1) == 0 && strcasecmp(name, own) == 0;
}

bool refusesName(const char *name)
{
    if (g_watch == Watch::Nothing || !needsLookup(name) || (g_watch == Watch::Peer && isOwnName(name)))
        return false;
    report("looked up", name);
    return true;
}

bool isLoopback(const in_addr &a)
{
    const uint32_t host = ntohl(a.s_addr);
    return (host >> 24) == 127 || host == 0;
}

bool isLoopback(const in6_addr &a)
{
    if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a))
        return true;
    if (!IN6_IS_ADDR_V4MAPPED(&a))
        return false;
    in_addr v4;
    std::memcpy(&v4, &a.s6_addr[12], 4);
    return isLoopback(v4);
}

// Whether the address leads out of the machine (or to a name server); its
// text in text when it does.
bool leadsOut(const sockaddr *address, socklen_t length, char *text, size_t size)
{
    if (!address)
        return false;
    char number[INET6_ADDRSTRLEN] = "";
    in_port_t port = 0;
    bool out = false;
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(address);
        port = ntohs(v4->sin_port);
        out = !isLoopback(v4->sin_addr) || port == kDnsPort;
        inet_ntop(AF_INET, &v4->sin_addr, number, sizeof number);
    } else if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
        port = ntohs(v6->sin6_port);
        out = !isLoopback(v6->sin6_addr) || port == kDnsPort;
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
            inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], number, sizeof number);
        else
            inet_ntop(AF_INET6, &v6->sin6_addr, number, sizeof number);
    }
    if (out && port)
        std::snprintf(text, size, "%s port %d", number, int(port));
    else if (out)
        std::snprintf(text, size, "%s", number);
    return out;
}

bool refusesAddress(const char *what, const sockaddr *address, socklen_t length)
{
    char text[INET6_ADDRSTRLEN + 32];
    if (g_watch != Watch::Program || !leadsOut(address, length, text, sizeof text))
        return false;
    report(what, text);
    errno = ENETUNREACH;
    return true;
}

// Whether looking up the name of the address leads out: for any address the
// hosts file does not answer (all but 127.0.0.1 and ::1), a name server would.
bool reverseLeadsOut(const sockaddr *address, socklen_t length, char *text, size_t size)
{
    if (g_watch == Watch::Nothing || !address)
        return false;
    in_addr v4 = {};
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        v4 = reinterpret_cast<const sockaddr_in *>(address)->sin_addr;
    } else if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const in6_addr &v6 = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return false;
        if (!IN6_IS_ADDR_V4MAPPED(&v6)) {
            inet_ntop(AF_INET6, &v6, text, socklen_t(size));
            return true;
        }
        std::memcpy(&v4, &v6.s6_addr[12], 4);
    } else {
        return false;
    }
    if (ntohl(v4.s_addr) == INADDR_LOOPBACK)
        return false;
    inet_ntop(AF_INET, &v4, text, socklen_t(size));
    return true;
}

// gethostbyaddr's form of a reverse lookup: the bare address of the family.
bool refusesReverse(const void *address, socklen_t length, int family)
{
    sockaddr_in6 whole = {};
    socklen_t wholeLength = 0;
    if (family == AF_INET && length == sizeof(in_addr)) {
        auto &v4 = reinterpret_cast<sockaddr_in &>(whole);
        v4.sin_family = AF_INET;
        std::memcpy(&v4.sin_addr, address, sizeof(in_addr));
        wholeLength = sizeof(sockaddr_in);
    } else if (family == AF_INET6 && length == sizeof(in6_addr)) {
        whole.sin6_family = AF_INET6;
        std::memcpy(&whole.sin6_addr, address, sizeof(in6_addr));
        wholeLength = sizeof(sockaddr_in6);
    }
    char text[INET6_ADDRSTRLEN + 32];
    if (!address || !wholeLength || !reverseLeadsOut(reinterpret_cast<sockaddr *>(&whole), wholeLength, text, sizeof text))
        return false;
    report("looked up the name of", text);
    return true;
}

// The programs this one starts load the guard too.
void preloadIntoChildren()
{
    Dl_info self;
    if (!dladdr(reinterpret_cast<void *>(&preloadIntoChildren), &self) || !self.dli_fname)
        return;
    char path[4096];
    if (!realpath(self.dli_fname, path))
        return;
    const char *preload = getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, path))
        return;
    char value[8192];
    std::snprintf(value, sizeof value, "%s%s%s", preload ? preload : "", preload && *preload ? " " : "", path);
    setenv("LD_PRELOAD", value, 1);
}

void makeReport()
{
    const char *tmp = getenv("TMPDIR");
    std::snprintf(g_report, sizeof g_report, "%s/tw-outside-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    const int fd = mkstemp(g_report);
    if (fd < 0) {
        g_report[0] = '\0';
        return;
    }
    close(fd);
    g_reportOwner = getpid();
    setenv(kReportVariable, g_report, 1);
}

__attribute__((constructor)) void startGuard()
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return;
    exe[n] = '\0';
    std::snprintf(g_program, sizeof g_program, "%.200s", baseName(exe));
    g_watch = isPeerProgram(exe) ? Watch::Peer : Watch::Program;
    if (const char *report = getenv(kReportVariable); report && *report)
        std::snprintf(g_report, sizeof g_report, "%s", report);
    else if (g_watch == Watch::Program)
        makeReport();
    if (g_watch == Watch::Program)
        preloadIntoChildren();
}

__attribute__((destructor)) void endGuard()
{
    if (g_reportOwner == getpid())
        unlink(g_report);
}

} // namespace

extern "C" {

// The report file of this process, empty when there is none.
__attribute__((visibility("default"))) const char *tw_outside_report_path() { return g_report; }

int getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result)
{
    static const auto real = next<decltype(&getaddrinfo)>("getaddrinfo");
    if (!(hints && (hints->ai_flags & AI_NUMERICHOST)) && refusesName(node))
        return EAI_NONAME;
    return real(node, service, hints, result);
}

hostent *gethostbyname(const char *name)
{
    static const auto real = next<decltype(&gethostbyname)>("gethostbyname");
    if (refusesName(name)) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    return real(name);
}

hostent *gethostbyname2(const char *name, int family)
{
    static const auto real = next<decltype(&gethostbyname2)>("gethostbyname2");
    if (refusesName(name)) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    return real(name, family);
}

int gethostbyname_r(const char *name, hostent *entry, char *buffer, size_t size, hostent **result, int *error)
{
    static const auto real = next<decltype(&gethostbyname_r)>("gethostbyname_r");
    if (refusesName(name)) {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return ENOENT;
    }
    return real(name, entry, buffer, size, result, error);
}

int gethostbyname2_r(const char *name, int family, hostent *entry, char *buffer, size_t size, hostent **result, int *error)
{
    static const auto real = next<decltype(&gethostbyname2_r)>("gethostbyname2_r");
    if (refusesName(name)) {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return ENOENT;
    }
    return real(name, family, entry, buffer, size, result, error);
}

hostent *gethostbyaddr(const void *address, socklen_t length, int family)
{
    static const auto real = next<decltype(&gethostbyaddr)>("gethostbyaddr");
    if (refusesReverse(address, length, family)) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    return real(address, length, family);
}

int gethostbyaddr_r(const void *address, socklen_t length, int family, hostent *entry, char *buffer, size_t size,
                    hostent **result, int *error)
{
    static const auto real = next<decltype(&gethostbyaddr_r)>("gethostbyaddr_r");
    if (refusesReverse(address, length, family)) {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return ENOENT;
    }
    return real(address, length, family, entry, buffer, size, result, error);
}

int getnameinfo(const sockaddr *address, socklen_t length, char *host, socklen_t hostLength, char *service,
                socklen_t serviceLength, int flags)
{
    static const auto real = next<decltype(&getnameinfo)>("getnameinfo");
    char text[INET6_ADDRSTRLEN + 32];
    if (host && hostLength && !(flags & NI_NUMERICHOST) && reverseLeadsOut(address, length, text, sizeof text)) {
        report("looked up the name of", text);
        if (flags & NI_NAMEREQD)
            return EAI_NONAME;
        flags |= NI_NUMERICHOST;
    }
    return real(address, length, host, hostLength, service, serviceLength, flags);
}

int connect(int fd, const sockaddr *address, socklen_t length)
{
    static const auto real = next<decltype(&connect)>("connect");
    if (refusesAddress("connected to", address, length))
        return -1;
    return real(fd, address, length);
}

ssize_t sendto(int fd, const void *bytes, size_t size, int flags, const sockaddr *address, socklen_t length)
{
    static const auto real = next<decltype(&sendto)>("sendto");
    if (refusesAddress("sent to", address, length))
        return -1;
    return real(fd, bytes, size, flags, address, length);
}

ssize_t sendmsg(int fd, const msghdr *message, int flags)
{
    static const auto real = next<decltype(&sendmsg)>("sendmsg");
    if (message && refusesAddress("sent to", static_cast<const sockaddr *>(message->msg_name), message->msg_namelen))
        return -1;
    return real(fd, message, flags);
}

int sendmmsg(int fd, mmsghdr *messages, unsigned int count, int flags)
{
    static const auto real = next<decltype(&sendmmsg)>("sendmmsg");
    for (unsigned int i = 0; i < count; ++i) {
        const msghdr &m = messages[i].msg_hdr;
        if (refusesAddress("sent to", static_cast<const sockaddr *>(m.msg_name), m.msg_namelen))
            return -1;
    }
    return real(fd, messages, count, flags);
}

} // extern "C"
