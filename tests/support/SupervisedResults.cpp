#include "support/SupervisedResults.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace tw::test {
namespace {

std::string readWhole(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string escaped(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

const EndedProgram *endedProgramOf(const std::string &test, const std::vector<EndedProgram> &endedPrograms)
{
    for (const EndedProgram &ended : endedPrograms)
        if (ended.test == test)
            return &ended;
    return nullptr;
}

// The totals of a report's <testsuites> element.
struct Totals {
    long tests = 0, failures = 0, disabled = 0, errors = 0;
    double time = 0;
};

long attribute(const std::string &tag, const char *name)
{
    std::smatch match;
    const std::regex pattern(std::string(" ") + name + "=\"([0-9.]+)\"");
    return std::regex_search(tag, match, pattern) ? std::atol(match[1].str().c_str()) : 0;
}

// The suites of a child's report, its totals added to totals; empty when it wrote none.
std::string suitesOfReport(const std::string &path, Totals &totals)
{
    const std::string report = readWhole(path);
    const size_t open = report.find("<testsuites");
    const size_t openEnd = report.find('>', open);
    const size_t close = report.rfind("</testsuites>");
    if (open == std::string::npos || openEnd == std::string::npos || close == std::string::npos || close < openEnd)
        return {};
    const std::string tag = report.substr(open, openEnd - open);
    totals.tests += attribute(tag, "tests");
    totals.failures += attribute(tag, "failures");
    totals.disabled += attribute(tag, "disabled");
    totals.errors += attribute(tag, "errors");
    totals.time += double(attribute(tag, "time"));
    return report.substr(openEnd + 1, close - openEnd - 1);
}

// The suites of a child that wrote no report, from the progress: each test
// it began, with its outcome, or how it ended the program.
std::string suitesOfProgress(const std::vector<std::string> &tests, const Progress &progress,
                             const std::vector<EndedProgram> &endedPrograms, Totals &totals)
{
    std::string suites;
    for (const std::string &test : tests) {
        const size_t dot = test.find('.');
        const std::string suite = test.substr(0, dot), name = test.substr(dot + 1);
        const auto ended = progress.ended.find(test);
        const EndedProgram *endedProgram = endedProgramOf(test, endedPrograms);
        std::string failure;
        if (endedProgram)
            failure = "it ended the program (" + endedProgram->how + ")";
        else if (ended == progress.ended.end())
            continue;
        else if (ended->second == "failed")
            failure = "failed in a test process that later ended; its output says how";
        const bool skipped = !endedProgram && ended->second == "skipped";
        ++totals.tests;
        totals.failures += failure.empty() ? 0 : 1;
        suites += "  <testsuite name=\"" + escaped(suite) + "\" tests=\"1\" failures=\"" + (failure.empty() ? "0" : "1") +
            "\" disabled=\"0\" skipped=\"" + (skipped ? "1" : "0") + "\" errors=\"0\" time=\"0\">\n" + "    <testcase name=\"" +
            escaped(name) + "\" status=\"run\" result=\"" + (skipped ? "skipped" : "completed") + "\" time=\"0\" classname=\"" +
            escaped(suite) + "\">";
        if (!failure.empty())
            suites += "<failure message=\"" + escaped(failure) + "\" type=\"\"/>";
        suites += "</testcase>\n  </testsuite>\n";
    }
    return suites;
}

} // namespace

Progress readProgress(const std::string &path)
{
    Progress progress;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("start ", 0) == 0) {
            progress.begun.push_back(line.substr(6));
        } else if (line.rfind("end ", 0) == 0) {
            const size_t space = line.rfind(' ');
            progress.ended[line.substr(4, space - 4)] = line.substr(space + 1);
        }
    }
    return progress;
}

std::string startLine(const std::string &test) { return "start " + test + '\n'; }

std::string endLine(const std::string &test, const std::string &outcome) { return "end " + test + ' ' + outcome + '\n'; }

std::string failedTestsList(const Progress &progress, const std::vector<EndedProgram> &endedPrograms)
{
    std::string list;
    int failed = 0;
    for (const std::string &test : progress.begun) {
        const auto ended = progress.ended.find(test);
        if (const EndedProgram *endedProgram = endedProgramOf(test, endedPrograms))
            list += "***   " + test + ": it ended the program (" + endedProgram->how + ")\n";
        else if (ended != progress.ended.end() && ended->second == "failed")
            list += "***   " + test + '\n';
        else
            continue;
        ++failed;
    }
    if (!failed)
        return {};
    return "*** " + std::to_string(failed) + " of " + std::to_string(progress.begun.size()) +
        " tests failed, here and in the test processes before:\n" + list;
}

void mergeXmlReports(const std::string &path, const std::vector<std::string> &parts, const Progress &progress,
                     const std::vector<std::vector<std::string>> &testsOfParts, const std::vector<EndedProgram> &endedPrograms)
{
    Totals totals;
    std::string suites;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string ofPart = suitesOfReport(parts[i], totals);
        if (ofPart.empty())
            ofPart = suitesOfProgress(testsOfParts[i], progress, endedPrograms, totals);
        suites += ofPart;
        std::remove(parts[i].c_str());
    }
    std::ofstream out(path, std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"" << totals.tests << "\" failures=\""
        << totals.failures << "\" disabled=\"" << totals.disabled << "\" errors=\"" << totals.errors << "\" time=\""
        << totals.time << "\" name=\"AllTests\">" << suites << "</testsuites>\n";
}

} // namespace tw::test
