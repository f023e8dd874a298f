#include "support/ChildProcess.h"

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw::test {

int ChildExit::exitCode() const { return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

double ChildExit::cpuSeconds() const
{
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ChildExit::peakMegabytes() const { return double(usage.ru_maxrss) / 1024.0; }

ChildExit runChild(const QStringList &command)
{
    ChildExit result;
    if (command.isEmpty())
        return result;
    // Built before the fork: the child only calls what is safe there.
    std::vector<std::string> strings;
    for (const QString &a : command)
        strings.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    result.waited = child > 0 && wait4(child, &result.status, 0, &result.usage) == child;
    return result;
}

} // namespace tw::test
