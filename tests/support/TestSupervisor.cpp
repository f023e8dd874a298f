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
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mman.h>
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
constexpr char kOwnFiles[] = "/proc/self/fd/";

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

// The program's own file by its name, read at the start, so that its
// children show that name (started as /proc/self/exe they are all "exe").
std::string g_program = "/proc/self/exe";

void readProgramPath()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0)
        g_program.assign(path, size_t(length));
}

// Starts the child, which inherits the files kept (the progress, its
// report), and waits for it, reaping meanwhile the processes that its
// descendants left to this subreaper.
int runChild(const std::vector<std::string> &args, const std::vector<int> &kept)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const int fd : kept)
            ::fcntl(fd, F_SETFD, 0);
        ::execv(g_program.c_str(), argv.data());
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

// The report the run was asked for, from GTEST_OUTPUT or the flag, which
// wins: its format, and its path as given (a folder when it ends with /).
// No format when none was asked for, or one gtest does not write.
Report requestedReport(int argc, char **argv)
{
    std::string output = std::getenv("GTEST_OUTPUT") ? std::getenv("GTEST_OUTPUT") : "";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kOutputFlag, std::strlen(kOutputFlag)) == 0)
            output = argv[i] + std::strlen(kOutputFlag);
    const size_t colon = output.find(':');
    const std::string format = output.substr(0, colon);
    if (format != "xml" && format != "json")
        return {};
    return {format, colon == std::string::npos ? std::string() : output.substr(colon + 1)};
}

// Where gtest would write the report: test_detail.FORMAT when no path was
// given; in a folder, PROGRAM.FORMAT, or PROGRAM_N.FORMAT when that is
// taken. The folders on the way are made.
Report reportFile(const Report &report, const char *program)
{
    std::error_code ignored;
    if (report.path.empty())
        return {report.format, "test_detail." + report.format};
    if (report.path.back() != '/') {
        std::filesystem::create_directories(std::filesystem::path(report.path).parent_path(), ignored);
        return report;
    }
    std::filesystem::create_directories(report.path, ignored);
    const std::string name = std::filesystem::path(program).filename();
    for (int n = 0;; ++n) {
        const std::string path = report.path + name + (n ? '_' + std::to_string(n) : std::string()) + '.' + report.format;
        if (!std::filesystem::exists(path, ignored))
            return {report.format, path};
    }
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

// A file in memory that this process and the child it starts write and
// read by its path, /proc/self/fd/N: nothing is left behind however the run
// ends. -1 when none could be made.
int fileInMemory(const char *name) { return ::memfd_create(name, MFD_CLOEXEC); }

std::string pathOf(int fd) { return kOwnFiles + std::to_string(fd); }

// valgrind puts its preloaded libraries in the environment of the program it
// runs (and takes them out for the programs that one starts without it).
bool underValgrind()
{
    const char *preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "/vgpreload");
}

// A child's progress file; taken out of the environment at once, so that the
// test programs a test runs supervise their own tests only when asked.
std::string g_progressPath;

// In a child: the supervisor's files it inherited (the progress, its report)
// are not passed on to the programs its tests start.
void keepSupervisorsFiles(int argc, char **argv)
{
    std::vector<const char *> paths{g_progressPath.c_str()};
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kOutputFlag, std::strlen(kOutputFlag)) == 0)
            paths.push_back(argv[i]);
    for (const char *path : paths)
        if (const char *own = std::strstr(path, kOwnFiles))
            ::fcntl(std::atoi(own + std::strlen(kOwnFiles)), F_SETFD, FD_CLOEXEC);
}

// The supervised run: children one after the other until the tests have
// all been begun, the results kept, and the run's exit code.
int supervise(int argc, char **argv, int progressFd)
{
    const char *limit = std::getenv(kTimeLimitVariable);
    const long limitS = limit ? std::atol(limit) : 0;
    const auto started = std::chrono::steady_clock::now();
    const Report report = requestedReport(argc, argv);
    if (!report.format.empty())
        unsetenv("GTEST_OUTPUT");
    const std::string path = pathOf(progressFd);
    std::vector<int> partFds;
    std::vector<std::vector<std::string>> testsOfParts;
    std::vector<EndedProgram> endedPrograms;
    int result = 0;
    size_t begunBefore = 0;
    Progress progress;
    for (;;) {
        passOnTimeLimit(started, limitS);
        const int partFd = report.format.empty() ? -1 : fileInMemory("tw-test-report");
        const std::string part = partFd < 0 ? std::string() : pathOf(partFd);
        const int status = runChild(childArguments(argc, argv, part), {progressFd, partFd});
        endLeftovers();
        progress = readProgress(path);
        if (partFd >= 0) {
            partFds.push_back(partFd);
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
    if (!report.format.empty()) {
        std::vector<std::string> parts;
        for (const int fd : partFds)
            parts.push_back(pathOf(fd));
        mergeReports(reportFile(report, argv[0]), parts, progress, testsOfParts, endedPrograms);
        for (const int fd : partFds)
            ::close(fd);
    }
    if (!endedPrograms.empty())
        std::fprintf(stderr, "\n%s", failedTestsList(progress, endedPrograms).c_str());
    return result;
}

} // namespace

int superviseTests(int argc, char **argv)
{
    if (const char *fd = std::getenv(kProgressVariable)) {
        g_progressPath = pathOf(std::atoi(fd));
        unsetenv(kProgressVariable);
        keepSupervisorsFiles(argc, argv);
        return -1;
    }
    const bool asked = std::getenv(kSuperviseVariable) != nullptr;
    unsetenv(kSuperviseVariable);
    if (!asked || !runsTests(argc, argv))
        return -1;
    std::string why;
    switch (enterPrivateNetwork(&why)) {
    case Network::Private:
        break;
    case Network::Machines:
        std::fprintf(stderr, "*** the tests share the machine's network: %s\n", why.c_str());
        break;
    case Network::Broken:
        std::fprintf(stderr, "*** the tests cannot run: %s\n", why.c_str());
        return 1;
    }
    // valgrind checks the process it started: the tests run in it, as by hand.
    if (underValgrind())
        return -1;
    readProgramPath();
    const int progressFd = fileInMemory("tw-test-progress");
    if (progressFd < 0)
        return -1;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    setenv(kProgressVariable, std::to_string(progressFd).c_str(), 1);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, forwardStop);
    return supervise(argc, argv, progressFd);
}

bool supervised() { return !g_progressPath.empty(); }

namespace {

// Writes each test's start, each failure it records and its end to the
// supervisor's file, with one write a line, so that a crash leaves whole
// lines and the failures recorded before it.
class ProgressRecord : public ::testing::EmptyTestEventListener {
public:
    explicit ProgressRecord(int fd) : m_fd(fd) {}

private:
    void OnTestStart(const ::testing::TestInfo &test) override
    {
        m_test = nameOf(test);
        write(startLine(m_test));
    }
    // gtest holds its lock meanwhile: the test is the one begun.
    void OnTestPartResult(const ::testing::TestPartResult &part) override
    {
        if (m_test.empty() || !part.failed())
            return;
        // As gtest's report gives it: where, then what.
        std::string where = part.file_name() ? part.file_name() : "unknown file";
        if (part.line_number() >= 0)
            where += ':' + std::to_string(part.line_number());
        write(failureLine(m_test, where + '\n' + part.message()));
    }
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        const ::testing::TestResult &result = *test.result();
        write(endLine(m_test, result.Failed() ? "failed" : result.Skipped() ? "skipped" : "ok", long(result.elapsed_time())));
        m_test.clear();
    }

    static std::string nameOf(const ::testing::TestInfo &test) { return std::string(test.test_suite_name()) + '.' + test.name(); }

    void write(const std::string &line) { (void)!::write(m_fd, line.data(), line.size()); }

    int m_fd;
    std::string m_test;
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
