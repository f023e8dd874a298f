#include "support/PrivateNetwork.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::test {
namespace {

// Whether the tests asked this step to fail; it then fails as it would for
// want of a capability.
bool brokenByTest(const char *step)
{
    const char *broken = std::getenv("TW_TEST_BREAK_PRIVATE_NETWORK");
    if (!broken || std::strcmp(broken, step) != 0)
        return false;
    errno = EPERM;
    return true;
}

bool writeProcFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// In a new user namespace: the caller stays who it is, with the
// capabilities to bring its network's loopback up.
bool mapIds(uid_t uid, gid_t gid, std::string *why)
{
    if (brokenByTest("ids") || !writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1")) {
        *why = std::string("the user namespace's ids could not be mapped (") + std::strerror(errno) + ')';
        return false;
    }
    return true;
}

bool bringLoopbackUp(std::string *why)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && !brokenByTest("lo") && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (!up)
        *why =
            std::string("the loopback interface of the private network could not be brought up (") + std::strerror(errno) + ')';
    if (fd >= 0)
        ::close(fd);
    return up;
}

// Back to the network the process started in, held by started, after a
// step failed. Only root can: a user namespace is not left.
Network leave(int started, std::string *why)
{
    if (started >= 0 && ::setns(started, CLONE_NEWNET) == 0) {
        *why += ", so the tests left it";
        return Network::Machines;
    }
    *why += std::string(", and the namespace made cannot be left (") + std::strerror(errno) + ')';
    return Network::Broken;
}

} // namespace

Network enterPrivateNetwork(std::string *why)
{
    const bool root = ::geteuid() == 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const int started = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    Network network = Network::Private;
    if (::unshare(root ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        *why = std::string(root ? "no network namespace: " : "no user and network namespace: ") + std::strerror(errno);
        network = Network::Machines;
    } else if ((!root && !mapIds(uid, gid, why)) || !bringLoopbackUp(why)) {
        network = leave(started, why);
    }
    if (started >= 0)
        ::close(started);
    return network;
}

} // namespace tw::test
