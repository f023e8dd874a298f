#include "JobEnding.h"

#include "platform/core/Plugin.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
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

} // namespace

void startReaper()
{
    const QString path = privateFilePath(QStringLiteral("printjob-reaper"));
    if (path.isEmpty())
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    // Spawned, not forked: a fork would copy this process's page tables,
    // the libraries' included, only for the child to replace them at once.
    const QByteArray program = QFile::encodeName(path);
    char *const argv[] = {const_cast<char *>(program.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // A session of its own, so that Ctrl-C and a closed terminal do not reach it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = -1;
    const bool started = ::posix_spawn(&child, program.constData(), &actions, &attributes, argv, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (!started) {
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

void reaperWaitsForExec()
{
    if (s_reaper >= 0)
        ::fcntl(s_reaper, F_SETFD, 0);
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
