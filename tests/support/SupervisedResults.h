#pragma once
// What the children of a supervised test run (TestSupervisor.h) leave for
// the supervisor: a progress file in which each child writes, one line at a
// time, the start of each test, each failure's message as it is recorded,
// and the test's end with its outcome and time; and the XML reports the
// children write. From them the supervisor tells which test a child was in
// when it ended, lists every test that failed in any child, and writes the
// run's one report, in XML or JSON as gtest would have.
#include <map>
#include <string>
#include <vector>

namespace tw::test {

// The tests begun, in order; how each that ended came out ("ok", "failed",
// "skipped") and in how many milliseconds; the failures each recorded.
struct Progress {
    std::vector<std::string> begun;
    std::map<std::string, std::string> ended;
    std::map<std::string, long> milliseconds;
    std::map<std::string, std::vector<std::string>> failures;
};

Progress readProgress(const std::string &path);
// The progress line of a test's start ("start NAME"), of a failure it
// recorded ("failure NAME MESSAGE", the message on one line) and of its end
// ("end NAME OUTCOME MILLISECONDS").
std::string startLine(const std::string &test);
std::string failureLine(const std::string &test, const std::string &message);
std::string endLine(const std::string &test, const std::string &outcome, long milliseconds);

// A test that ended its child, and how the child ended.
struct EndedProgram {
    std::string test;
    std::string how;
};

// The one list of the run's failed tests, in the order they began, each
// test that ended its program with how; empty when none failed.
std::string failedTestsList(const Progress &progress, const std::vector<EndedProgram> &endedPrograms);

// A report of the run as gtest writes it: "xml" or "json" to path.
struct Report {
    std::string format;
    std::string path;
};

// The report of the whole run, from the XML reports the children wrote to
// parts (a child that ended in the middle wrote none: its tests are
// written from the progress, each failure with its own message), and the
// tests that ended their programs. The tests of a suite are one suite,
// whichever children ran them.
void mergeReports(const Report &report, const std::vector<std::string> &parts, const Progress &progress,
                  const std::vector<std::vector<std::string>> &testsOfParts, const std::vector<EndedProgram> &endedPrograms);

} // namespace tw::test
