#include "JobEnding.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw {

namespace {

std::mutex s_mutex; // guards the two below
QString s_home; // the running job's private home
std::function<void()> s_cancel; // the running job's cancel
std::atomic<int> s_endingSignal{0};
int s_reaper = -1; // the write end of the reaper's pipe

sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&set, signal);
    return set;
}

[[noreturn]] void removeHomeAndEnd(int signal)
{
    QString home;
    {
        std::lock_guard lock(s_mutex);
        home = s_home;
    }
    if (!home.isEmpty())
        QDir(home).removeRecursively();
    endBySignal(signal);
}

// The reaper: reads folder names (each ended by a NUL) until the run's end
// of the pipe closes, then removes the last one named.
[[noreturn]] void reap(int pipe)
{
    const int null = ::open("/dev/null", O_RDWR);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::dup2(null, fd);
    std::string folder, pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\0')) != std::string::npos; pending.erase(0, end + 1))
            folder = pending.substr(0, end);
    }
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    _exit(0);
}

} // namespace

void startReaper()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t child = ::fork();
    if (child == 0) {
        // A session of its own, so that Ctrl-C and a closed terminal do not
        // reach it, and nobody's child once the one between has ended.
        ::setsid();
        if (::fork() != 0)
            _exit(0);
        ::close(fds[1]);
        reap(fds[0]);
    }
    ::close(fds[0]);
    if (child < 0) {
        ::close(fds[1]);
        return;
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    s_reaper = fds[1];
}

void reaperRemoves(const QString &folder)
{
    if (s_reaper < 0)
        return;
    const QByteArray name = QFile::encodeName(folder) + '\0';
    while (::write(s_reaper, name.constData(), size_t(name.size())) < 0 && errno == EINTR) {}
}

void handleEndingSignals()
{
    const sigset_t ending = endingSignals();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::thread([ending] {
        int signal = 0;
        if (sigwait(&ending, &signal) != 0)
            return;
        {
            std::lock_guard lock(s_mutex);
            if (s_cancel) {
                s_endingSignal.store(signal);
                s_cancel();
            }
        }
        if (s_endingSignal.load() != 0) {
            // The job returns and the main thread ends the process, unless
            // another signal comes first or the job does not stop.
            const timespec grace{kCancelGraceSeconds, 0};
            while (sigtimedwait(&ending, nullptr, &grace) < 0 && errno == EINTR) {}
        }
        removeHomeAndEnd(signal);
    }).detach();
}

int endingSignal() { return s_endingSignal.load(); }

PrivateHomeShown::PrivateHomeShown(const QString &path)
{
    reaperRemoves(path);
    std::lock_guard lock(s_mutex);
    s_home = path;
}

PrivateHomeShown::~PrivateHomeShown()
{
    std::lock_guard lock(s_mutex);
    s_home.clear();
}

CancelOnSignal::CancelOnSignal(std::function<void()> cancel)
{
    std::lock_guard lock(s_mutex);
    s_cancel = std::move(cancel);
}

CancelOnSignal::~CancelOnSignal()
{
    std::lock_guard lock(s_mutex);
    s_cancel = nullptr;
}

} // namespace tw
