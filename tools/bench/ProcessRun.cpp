/*
 * Runs a command to its end and turns what the wait for the child reports into a ProcessRun, on
 * request with the times of the writes to one file. runProcess() sets up a WriteWatch before the
 * child starts, and a second thread stamps inotify events while the calling thread waits. An
 * eventfd ends that thread, and joining it lets its times be read without a lock. median() stands
 * apart and reduces repeated measurements to one number.
 */
#include "ProcessRun.h"

#include "support/ChildProcess.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tw::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Times the writes into one file of a folder from another thread, as the
// kernel reports them, until stopped.
class WriteWatch {
public:
    explicit WriteWatch(const QString &file)
    {
        if (file.isEmpty())
            return;
        const QFileInfo info(file);
        m_name = info.fileName().toStdString();
        m_inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        m_stop = eventfd(0, EFD_CLOEXEC);
        // The folder is watched because inotify needs an existing path and the file may not be
        // there yet. On failure no thread starts, m_seen stays false and both times come out as
        // -1.
        if (m_inotify < 0 || m_stop < 0 ||
            inotify_add_watch(m_inotify, info.absolutePath().toLocal8Bit().constData(), IN_MODIFY) < 0)
            return;
        m_thread = std::thread([this] { watch(); });
    }
    ~WriteWatch() { stop(); }
    // Stops watching once the events already queued are read; the times
    // count from the run's start.
    void finish(ProcessRun &run)
    {
        stop();
        const auto since = [&run](Clock::time_point at) { return std::chrono::duration<double>(at - run.started).count(); };
        run.firstByteSeconds = m_seen ? since(m_first) : -1;
        // An event read late (the watcher waited for a processor) is no later than the exit.
        run.lastByteSeconds = m_seen ? std::min(since(m_last), run.wallSeconds) : -1;
    }

private:
    void stop()
    {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            (void)!write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        // Closed only after the join, so the thread cannot poll a closed descriptor; the -1 lets
        // the destructor call stop() again after finish().
        for (int *fd : {&m_inotify, &m_stop}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    void watch()
    {
        pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
        for (;;) {
            poll(fds, 2, -1);
            // Reading comes before the stop check, so events already queued when the stop arrives
            // still count.
            readEvents();
            if (fds[1].revents & POLLIN)
                return;
        }
    }
    void readEvents()
    {
        alignas(inotify_event) char buffer[16 * 1024];
        for (ssize_t n; (n = read(m_inotify, buffer, sizeof buffer)) > 0;) {
            const Clock::time_point at = Clock::now();
            for (ssize_t i = 0; i < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + i);
                if (event->len > 0 && m_name == event->name) {
                    if (!m_seen)
                        m_first = at;
                    m_seen = true;
                    m_last = at;
                }
                // Records vary in length: a 16-byte header with a name padded to 16 bytes moves i
                // on by 32.
                i += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    std::string m_name;
    int m_inotify = -1, m_stop = -1;
    bool m_seen = false;
    Clock::time_point m_first, m_last;
    std::thread m_thread;
};

} // namespace

ProcessRun runProcess(const QStringList &command, const QString &watchedFile)
{
    ProcessRun run;
    WriteWatch watch(watchedFile);
    const test::ChildExit child = test::runChild(command);
    if (!child.waited)
        return run;
    run.started = child.started;
    run.wallSeconds = child.wallSeconds();
    run.cpuSeconds = child.cpuSeconds();
    run.peakMegabytes = child.peakMegabytes();
    run.pageFaults = double(child.usage.ru_minflt);
    run.exitStatus = child.exitCode();
    run.ok = run.exitStatus == 0;
    // Needs started and wallSeconds, so both are set first.
    watch.finish(run);
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Sorted values 1, 2, 3, 10 give (2 + 3) / 2 = 2.5, while 1, 3, 4 give the middle one, 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace tw::bench
