#pragma once
// What the children of a supervised test run (TestSupervisor.h) leave for
// the supervisor: a progress file in which each child writes, one line at a
// time, the start of each test and its end with its outcome; and the XML
// reports the children write. From them the supervisor tells which test a
// child was in when it ended, lists every test that failed in any child,
// and writes the run's one XML report.
#include <map>
#include <string>
#include <vector>

namespace tw::test {

// The tests begun, in order, and how each that ended came out ("ok",
// "failed", "skipped").
struct Progress {
    std::vector<std::string> begun;
    std::map<std::string, std::string> ended;
};

Progress readProgress(const std::string &path);
// The progress line of a test's start ("start NAME") or end ("end NAME OUTCOME").
std::string startLine(const std::string &test);
std::string endLine(const std::string &test, const std::string &outcome);

// A test that ended its child, and how the child ended.
struct EndedProgram {
    std::string test;
    std::string how;
};

// The one list of the run's failed tests, in the order they began, each
// test that ended its program with how; empty when none failed.
std::string failedTestsList(const Progress &progress, const std::vector<EndedProgram> &endedPrograms);

// The XML report of the whole run at path, from the reports the children
// wrote to parts (a child that ended in the middle wrote none: its tests
// are written from the progress), and the tests that ended their programs.
// The parts are removed.
void mergeXmlReports(const std::string &path, const std::vector<std::string> &parts, const Progress &progress,
                     const std::vector<std::vector<std::string>> &testsOfParts, const std::vector<EndedProgram> &endedPrograms);

} // namespace tw::test
