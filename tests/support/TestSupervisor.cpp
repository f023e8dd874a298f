#include "support/TestSupervisor.h"

#include "support/PrivateNetwork.h"
#include "support/SupervisedResults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tw::test {
namespace {

constexpr char kSuperviseVariable[] = "TW_TEST_SUPERVISE";
constexpr char kProgressVariable[] = "TW_TEST_PROGRESS";
constexpr char kTimeLimitVariable[] = "TW_TIME_LIMIT";
constexpr char kOutputFlag[] = "--gtest_output=";

// A run of tests: no listing, no help.
bool runsTests(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--gtest_list_tests", 0) == 0 || arg == "--help" || arg == "-h" || arg == "--gtest_help")
            return false;
    }
    return true;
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

// Starts the child and waits for it, reaping meanwhile the processes that
// its descendants left to this subreaper.
int runChild(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv("/proc/self/exe", argv.data());
        std::fprintf(stderr, "*** the test program could not start itself again: %s\n", std::strerror(errno));
        std::_Exit(127);
    }
    if (pid < 0)
        return -1;
    g_child = pid;
    int status = 0;
    for (;;) {
        int any = 0;
        const pid_t ended = ::waitpid(-1, &any, 0);
        if (ended == pid) {
            status = any;
            break;
        }
        if (ended < 0 && errno != EINTR)
            break;
    }
    g_child = 0;
    return status;
}

struct Child {
    pid_t pid;
    char state; // 'Z': it has ended, and waits to be reaped
};

// The processes whose parent is this process.
std::vector<Child> ownChildren()
{
    std::vector<Child> children;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return children;
    const pid_t self = ::getpid();
    while (const dirent *entry = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atol(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        // After the command's closing parenthesis: the state, then the parent.
        if (line.size() > close + 4 && std::atol(line.c_str() + close + 4) == self)
            children.push_back({pid, line[close + 2]});
    }
    ::closedir(proc);
    return children;
}

std::string commandOf(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Ends what the child left running: each process left to this subreaper,
// and what they leave in turn, until none is left. Says what was ended.
void endLeftovers()
{
    std::string ended;
    for (std::vector<Child> left = ownChildren(); !left.empty(); left = ownChildren()) {
        for (const Child &child : left) {
            if (child.state != 'Z') {
                ended += ' ' + commandOf(child.pid) + " (" + std::to_string(child.pid) + ')';
                ::kill(child.pid, SIGKILL);
            }
        }
        for (const Child &child : left)
            while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    if (!ended.empty())
        std::fprintf(stderr, "\n*** left running by the tests, now ended:%s\n", ended.c_str());
}

std::string describeEnd(int status)
{
    if (WIFSIGNALED(status))
        return strsignal(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// The path of the XML report the run was asked for, from the flag or
// GTEST_OUTPUT; empty when none, or when it names a folder.
std::string xmlReportPath(int argc, char **argv)
{
    std::string output = std::getenv("GTEST_OUTPUT") ? std::getenv("GTEST_OUTPUT") : "";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kOutputFlag, std::strlen(kOutputFlag)) == 0)
            output = argv[i] + std::strlen(kOutputFlag);
    if (output.rfind("xml", 0) != 0)
        return {};
    const std::string path = output.size() > 4 ? output.substr(4) : "test_detail.xml";
    return path.back() == '/' ? std::string() : path;
}

// The child's arguments: the program's, with its XML report going to part.
std::vector<std::string> childArguments(int argc, char **argv, const std::string &part)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        if (part.empty() || std::strncmp(argv[i], kOutputFlag, std::strlen(kOutputFlag)) != 0)
            args.emplace_back(argv[i]);
    if (!part.empty())
        args.push_back(kOutputFlag + std::string("xml:") + part);
    return args;
}

std::string progressFile()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw-test-progress-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

// A child's progress file; taken out of the environment at once, so that the
// test programs a test runs supervise their own tests only when asked.
std::string g_progressPath;

// The supervised run: children one after the other until the tests have
// all been begun, the results kept, and the run's exit code.
int supervise(int argc, char **argv, const std::string &path)
{
    const char *limit = std::getenv(kTimeLimitVariable);
    const long limitS = limit ? std::atol(limit) : 0;
    const auto started = std::chrono::steady_clock::now();
    const std::string report = xmlReportPath(argc, argv);
    unsetenv("GTEST_OUTPUT");
    std::vector<std::string> parts;
    std::vector<std::vector<std::string>> testsOfParts;
    std::vector<EndedProgram> endedPrograms;
    int result = 0;
    size_t begunBefore = 0;
    Progress progress;
    for (;;) {
        passOnTimeLimit(started, limitS);
        const std::string part = report.empty() ? std::string() : report + ".part" + std::to_string(parts.size() + 1);
        const int status = runChild(childArguments(argc, argv, part));
        endLeftovers();
        progress = readProgress(path);
        if (!part.empty()) {
            parts.push_back(part);
            testsOfParts.emplace_back(progress.begun.begin() + long(begunBefore), progress.begun.end());
        }
        if (status < 0) {
            result = 1;
            break;
        }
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
        endedPrograms.push_back({*cut, describeEnd(status)});
        std::fprintf(stderr, "\n*** FAILED %s: it ended the program (%s); the tests after it run in a new process\n\n",
                     cut->c_str(), endedPrograms.back().how.c_str());
        std::fflush(stderr);
        if (progress.begun.size() == begunBefore)
            break;
        begunBefore = progress.begun.size();
    }
    if (!report.empty())
        mergeXmlReports(report, parts, progress, testsOfParts, endedPrograms);
    if (!endedPrograms.empty())
        std::fprintf(stderr, "\n%s", failedTestsList(progress, endedPrograms).c_str());
    return result;
}

} // namespace

int superviseTests(int argc, char **argv)
{
    if (const char *path = std::getenv(kProgressVariable)) {
        g_progressPath = path;
        unsetenv(kProgressVariable);
        return -1;
    }
    const bool asked = std::getenv(kSuperviseVariable) != nullptr;
    unsetenv(kSuperviseVariable);
    if (!asked || !runsTests(argc, argv))
        return -1;
    if (std::string why; !enterPrivateNetwork(&why))
        std::fprintf(stderr, "*** the tests share the machine's network: %s\n", why.c_str());
    const std::string path = progressFile();
    if (path.empty())
        return -1;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    setenv(kProgressVariable, path.c_str(), 1);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, forwardStop);
    const int result = supervise(argc, argv, path);
    ::unlink(path.c_str());
    return result;
}

bool supervised() { return !g_progressPath.empty(); }

namespace {

// Writes each test's start and end to the supervisor's file, with one write
// a line, so that a crash leaves whole lines.
class ProgressRecord : public ::testing::EmptyTestEventListener {
public:
    explicit ProgressRecord(int fd) : m_fd(fd) {}

private:
    void OnTestStart(const ::testing::TestInfo &test) override { write(startLine(nameOf(test))); }
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        const ::testing::TestResult &result = *test.result();
        write(endLine(nameOf(test), result.Failed() ? "failed" : result.Skipped() ? "skipped" : "ok"));
    }

    static std::string nameOf(const ::testing::TestInfo &test) { return std::string(test.test_suite_name()) + '.' + test.name(); }

    void write(const std::string &line) { (void)!::write(m_fd, line.data(), line.size()); }

    int m_fd;
};

} // namespace

void takeSupervisedTests()
{
    if (g_progressPath.empty())
        return;
    const Progress progress = readProgress(g_progressPath);
    if (!progress.begun.empty()) {
        std::string filter = GTEST_FLAG_GET(filter);
        filter += filter.find('-') == std::string::npos ? '-' : ':';
        for (const std::string &name : progress.begun)
            filter += name + ':';
        filter.pop_back();
        GTEST_FLAG_SET(filter, filter);
    }
    const int fd = ::open(g_progressPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new ProgressRecord(fd));
}

} // namespace tw::test
