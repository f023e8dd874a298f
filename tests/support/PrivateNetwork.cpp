#include "support/PrivateNetwork.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::test {
namespace {

bool writeProcFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// A user namespace in which the caller stays who it is, with the
// capabilities to make a network namespace and bring its loopback up.
bool enterUserNamespace(std::string *why)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        *why = std::string("no user and network namespace: ") + std::strerror(errno);
        return false;
    }
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1")) {
        *why = std::string("the user namespace's ids could not be mapped: ") + std::strerror(errno);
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
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (!up)
        *why = std::string("the loopback interface could not be brought up: ") + std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    return up;
}

} // namespace

bool enterPrivateNetwork(std::string *why)
{
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNET) != 0) {
            *why = std::string("no network namespace: ") + std::strerror(errno);
            return false;
        }
    } else if (!enterUserNamespace(why)) {
        return false;
    }
    return bringLoopbackUp(why);
}

} // namespace tw::test
