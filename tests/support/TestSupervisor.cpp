#include "support/TestSupervisor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tw::test {
namespace {

constexpr char kProgressVariable[] = "TW_TEST_PROGRESS";
constexpr char kTimeLimitVariable[] = "TW_TIME_LIMIT";

// What the children recorded: the tests begun, in order, and those ended.
struct Progress {
    std::vector<std::string> begun;
    std::set<std::string> ended;
};

Progress readProgress(const char *path)
{
    Progress progress;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("start ", 0) == 0)
            progress.begun.push_back(line.substr(6));
        else if (line.rfind("end ", 0) == 0)
            progress.ended.insert(line.substr(4));
    }
    return progress;
}

// A run of several tests: no listing, no help, and a filter that can select
// more than one.
bool runsSeveralTests(int argc, char **argv)
{
    bool filtered = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--gtest_list_tests", 0) == 0 || arg == "--help" || arg == "-h" || arg == "--gtest_help")
            return false;
        if (arg.rfind("--gtest_filter=", 0) == 0) {
            filtered = true;
            if (arg.find_first_of(":*?-", 15) == std::string::npos)
                return false;
        }
    }
    const char *envFilter = std::getenv("GTEST_FILTER");
    return filtered || !envFilter || std::strpbrk(envFilter, ":*?-");
}

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_stopSignal = 0;

// A supervisor told to stop passes it on to the child, and starts no other.
void forwardStop(int signal)
{
    g_stopSignal = signal;
    if (g_child > 0)
        ::kill(pid_t(g_child), signal);
}

// The child's share of the time limit: what is left of the supervisor's.
void passOnTimeLimit(std::chrono::steady_clock::time_point started, long limitS)
{
    if (limitS <= 0)
        return;
    const long spent = long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
    setenv(kTimeLimitVariable, std::to_string(std::max(1L, limitS - spent)).c_str(), 1);
}

int runChild(char **argv)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv("/proc/self/exe", argv);
        std::fprintf(stderr, "*** the test program could not start itself again: %s\n", std::strerror(errno));
        std::_Exit(127);
    }
    if (pid < 0)
        return -1;
    g_child = pid;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    g_child = 0;
    return status;
}

std::string describeEnd(int status)
{
    if (WIFSIGNALED(status))
        return strsignal(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

} // namespace

// A child's progress file; taken out of the environment at once, so that the
// test programs a test runs supervise their own tests.
std::string g_progressPath;

int superviseTests(int argc, char **argv)
{
    if (const char *path = std::getenv(kProgressVariable)) {
        g_progressPath = path;
        unsetenv(kProgressVariable);
        return -1;
    }
    if (std::getenv("TW_TEST_UNSUPERVISED") || !runsSeveralTests(argc, argv))
        return -1;
    const char *tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw-test-progress-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return -1;
    ::close(fd);
    setenv(kProgressVariable, path.c_str(), 1);
    const char *limit = std::getenv(kTimeLimitVariable);
    const long limitS = limit ? std::atol(limit) : 0;
    const auto started = std::chrono::steady_clock::now();
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, forwardStop);

    int result = 0;
    size_t begunBefore = 0;
    std::string crashed;
    for (;;) {
        passOnTimeLimit(started, limitS);
        const int status = runChild(argv);
        if (status < 0) {
            result = 1;
            break;
        }
        const Progress progress = readProgress(path.c_str());
        const auto cut = std::find_if(progress.begun.begin() + long(begunBefore), progress.begun.end(),
                                      [&](const std::string &name) { return !progress.ended.contains(name); });
        const bool normalEnd = WIFEXITED(status) && cut == progress.begun.end();
        if (normalEnd || g_stopSignal) {
            result = normalEnd ? std::max(result, WEXITSTATUS(status)) : 128 + g_stopSignal;
            break;
        }
        result = 1;
        if (cut == progress.begun.end()) {
            std::fprintf(stderr, "\n*** the test program ended outside its tests (%s)\n", describeEnd(status).c_str());
            break;
        }
        std::fprintf(stderr, "\n*** FAILED %s: it ended the program (%s); the tests after it run in a new process\n\n",
                     cut->c_str(), describeEnd(status).c_str());
        std::fflush(stderr);
        crashed += ' ' + *cut;
        if (progress.begun.size() == begunBefore)
            break;
        begunBefore = progress.begun.size();
    }
    ::unlink(path.c_str());
    if (!crashed.empty())
        std::fprintf(stderr, "\n*** these tests ended the program, which failed the run:%s\n", crashed.c_str());
    return result;
}

namespace {

// Writes each test's start and end to the supervisor's file, with one write
// a line, so that a crash leaves whole lines.
class ProgressRecord : public ::testing::EmptyTestEventListener {
public:
    explicit ProgressRecord(int fd) : m_fd(fd) {}

private:
    void OnTestStart(const ::testing::TestInfo &test) override { record("start", test); }
    void OnTestEnd(const ::testing::TestInfo &test) override { record("end", test); }

    void record(const char *what, const ::testing::TestInfo &test)
    {
        const std::string line = std::string(what) + ' ' + test.test_suite_name() + '.' + test.name() + '\n';
        (void)!::write(m_fd, line.data(), line.size());
    }

    int m_fd;
};

} // namespace

void takeSupervisedTests()
{
    if (g_progressPath.empty())
        return;
    const char *path = g_progressPath.c_str();
    const Progress progress = readProgress(path);
    if (!progress.begun.empty()) {
        std::string filter = GTEST_FLAG_GET(filter);
        filter += filter.find('-') == std::string::npos ? '-' : ':';
        for (const std::string &name : progress.begun)
            filter += name + ':';
        filter.pop_back();
        GTEST_FLAG_SET(filter, filter);
    }
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new ProgressRecord(fd));
}

} // namespace tw::test
