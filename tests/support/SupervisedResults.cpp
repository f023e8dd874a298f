/*
 * Joins the results of several test processes into one report in gtest's XML or JSON layout, and
 * keeps the line-based progress file that stands in for a process that left no report. Each part
 * is read into a shared Run, from its XML report if that is whole, else from the progress of the
 * tests it was given. The Run is then grouped into suites, counted and written out in one go. The
 * functions that make progress lines and the one that reads them share a format, so they must
 * change together.
 */
#include "support/SupervisedResults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tw::test {
namespace {

// The pointer answered points into endedPrograms and lasts no longer than that vector; null means
// the test ended no program.
const EndedProgram *endedProgramOf(const std::string &test, const std::vector<EndedProgram> &endedPrograms)
{
    for (const EndedProgram &ended : endedPrograms)
        if (ended.test == test)
            return &ended;
    return nullptr;
}

// A failure, or the reason a test was skipped: its summary and its whole text.
struct Message {
    QString message;
    QString text;
};

// A test of the report: the attributes gtest gave its <testcase>, in order
// (name, file, line, status, result, time, timestamp, classname), and what
// it holds.
struct TestCase {
    QString suite;
    QXmlStreamAttributes attributes;
    QList<QPair<QString, QString>> properties;
    QList<Message> failures;
    QList<Message> skipped;
};

// The run as the report gives it: its tests, in the order they ran, its
// time in seconds, and when it began.
struct Run {
    QList<TestCase> tests;
    double seconds = 0;
    QString timestamp;
};

QString secondsText(double seconds)
{
    // A stream's default of six significant digits applies: 1.2345678 becomes 1.23457 and 0 stays
    // 0.
    std::ostringstream text;
    text << seconds;
    return QString::fromStdString(text.str());
}

// The tests of a child's report, added to run; false when it wrote none.
bool readReport(const std::string &path, Run &run)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    // Set only at the closing testsuites tag, so a report cut off in the middle counts as none.
    bool whole = false;
    QString suite;
    // Tests gather here first, so a report that turns out broken leaves run untouched and the
    // caller can fall back on the progress without listing a test twice.
    Run read;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::EndElement && xml.name() == u"testsuites")
            whole = true;
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"testsuites") {
            read.seconds = attributes.value(QLatin1String("time")).toDouble();
            read.timestamp = attributes.value(QLatin1String("timestamp")).toString();
        } else if (xml.name() == u"testsuite") {
            suite = attributes.value(QLatin1String("name")).toString();
        } else if (xml.name() == u"testcase") {
            read.tests.append(TestCase{suite, attributes, {}, {}, {}});
        } else if (read.tests.isEmpty()) {
            // A property, failure or skip met before the first test has no test to belong to;
            // last() on the empty list would be invalid.
            continue;
        } else if (xml.name() == u"property") {
            read.tests.last().properties.append(qMakePair(attributes.value(QLatin1String("name")).toString(),
                                                          attributes.value(QLatin1String("value")).toString()));
        } else if (xml.name() == u"failure" || xml.name() == u"skipped") {
            QList<Message> &into = xml.name() == u"failure" ? read.tests.last().failures : read.tests.last().skipped;
            const QString message = attributes.value(QLatin1String("message")).toString();
            // readElementText moves the reader to this element's end tag, and the loop goes on
            // from there. A child element inside the text is an error to it, which makes the whole
            // report rejected below.
            into.append(Message{message, xml.readElementText()});
        }
    }
    if (!whole || xml.hasError())
        return false;
    run.tests += read.tests;
    // Times add up over the parts, 1.5 and 2.25 giving 3.75, while the timestamp stays that of the
    // first report that has one.
    run.seconds += read.seconds;
    if (run.timestamp.isEmpty())
        run.timestamp = read.timestamp;
    return true;
}

// The tests a child that wrote no report began, from the progress: each
// with its outcome, its failures and how it ended the program.
void readProgressOf(const std::vector<std::string> &tests, const Progress &progress,
                    const std::vector<EndedProgram> &endedPrograms, Run &run)
{
    for (const std::string &test : tests) {
        const auto ended = progress.ended.find(test);
        const EndedProgram *endedProgram = endedProgramOf(test, endedPrograms);
        // A test with neither an end line nor an ended program has no outcome to report and is
        // left out. Past this check ended is a valid iterator whenever endedProgram is null, which
        // the line computing skipped relies on.
        if (!endedProgram && ended == progress.ended.end())
            continue;
        // The first dot parts suite from name: Disk.Opens/0 gives Disk and Opens/0.
        const size_t dot = test.find('.');
        const QString suite = QString::fromStdString(test.substr(0, dot));
        const bool skipped = !endedProgram && ended->second == "skipped";
        const auto milliseconds = progress.milliseconds.find(test);
        // A test that has no end line counts as 0 seconds; 1250 milliseconds become 1.25.
        const double seconds = milliseconds == progress.milliseconds.end() ? 0 : double(milliseconds->second) / 1000;
        TestCase testCase{suite, {}, {}, {}, {}};
        testCase.attributes.append(QStringLiteral("name"), QString::fromStdString(test.substr(dot + 1)));
        testCase.attributes.append(QStringLiteral("status"), QStringLiteral("run"));
        // A failed test is completed too, as is one that ended the program; the failures added
        // below are what mark it as failed.
        testCase.attributes.append(QStringLiteral("result"), skipped ? QStringLiteral("skipped") : QStringLiteral("completed"));
        testCase.attributes.append(QStringLiteral("time"), secondsText(seconds));
        testCase.attributes.append(QStringLiteral("classname"), suite);
        if (const auto failures = progress.failures.find(test); failures != progress.failures.end())
            for (const std::string &failure : failures->second)
                testCase.failures.append(Message{QString::fromStdString(failure), QString::fromStdString(failure)});
        // This comes on top of failures the test had already recorded; totalsOf still counts the
        // test as one failure.
        if (endedProgram) {
            const QString how = QStringLiteral("it ended the program (%1)").arg(QString::fromStdString(endedProgram->how));
            testCase.failures.append(Message{how, how});
        }
        // The progress holds the outcome of a skipped test but not its reason, so the message
        // stays empty.
        if (skipped)
            testCase.skipped.append(Message{});
        run.tests.append(testCase);
        run.seconds += seconds;
    }
}

// The run's suites, each once, in the order their first test ran.
QList<QList<TestCase>> suitesOf(const Run &run)
{
    QList<QList<TestCase>> suites;
    for (const TestCase &test : run.tests) {
        // No suite in the list is ever empty, since each is made with its first test, so first()
        // is valid. Tests run in the order A.x, B.y, A.z give A with x and z, then B with y, even
        // when A's tests come from different parts.
        auto suite =
            std::find_if(suites.begin(), suites.end(), [&](const QList<TestCase> &s) { return s.first().suite == test.suite; });
        if (suite == suites.end())
            suites.append(QList<TestCase>{test});
        else
            suite->append(test);
    }
    return suites;
}

// Counts of tests, not of messages: a test with three failures adds one to failures.
struct Totals {
    int tests = 0, failures = 0, disabled = 0, skipped = 0;
    double seconds = 0;
};

Totals totalsOf(const QList<TestCase> &tests)
{
    Totals totals;
    for (const TestCase &test : tests) {
        ++totals.tests;
        totals.failures += test.failures.isEmpty() ? 0 : 1;
        totals.disabled += test.attributes.value(QLatin1String("status")) == u"notrun" ? 1 : 0;
        totals.skipped += test.attributes.value(QLatin1String("result")) == u"skipped" ? 1 : 0;
        // Summed from the tests' own times, so it can differ from Run::seconds, which takes the
        // time a whole report states for itself.
        totals.seconds += test.attributes.value(QLatin1String("time")).toDouble();
    }
    return totals;
}

// The first test that carries a timestamp stands for its suite. Tests rebuilt from the progress
// carry none, so the answer may be empty, and the writers then leave the attribute out.
QString timestampOf(const QList<TestCase> &tests)
{
    for (const TestCase &test : tests)
        if (test.attributes.hasAttribute(QLatin1String("timestamp")))
            return test.attributes.value(QLatin1String("timestamp")).toString();
    return {};
}

// The time is passed apart from the totals because the whole run gives its own and a suite the sum
// of its tests. Only a suite's element gets the skipped count.
void writeTotals(QXmlStreamWriter &xml, const Totals &totals, double seconds, const QString &timestamp, bool suite)
{
    xml.writeAttribute(QStringLiteral("tests"), QString::number(totals.tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(totals.failures));
    xml.writeAttribute(QStringLiteral("disabled"), QString::number(totals.disabled));
    if (suite)
        xml.writeAttribute(QStringLiteral("skipped"), QString::number(totals.skipped));
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), secondsText(seconds));
    if (!timestamp.isEmpty())
        xml.writeAttribute(QStringLiteral("timestamp"), timestamp);
}

// With typed set, an empty type attribute is added, as failures have it and skips do not. A
// message without text becomes an element without CDATA.
void writeMessages(QXmlStreamWriter &xml, const QString &element, const QList<Message> &messages, bool typed)
{
    for (const Message &message : messages) {
        xml.writeStartElement(element);
        xml.writeAttribute(QStringLiteral("message"), message.message);
        if (typed)
            xml.writeAttribute(QStringLiteral("type"), QString());
        if (!message.text.isEmpty())
            xml.writeCDATA(message.text);
        xml.writeEndElement();
    }
}

QByteArray xmlOf(const Run &run)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    // Attributes have to be written before the first child element, so totals and name come ahead
    // of the suites.
    writeTotals(xml, totalsOf(run.tests), run.seconds, run.timestamp, false);
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("AllTests"));
    for (const QList<TestCase> &suite : suitesOf(run)) {
        xml.writeStartElement(QStringLiteral("testsuite"));
        xml.writeAttribute(QStringLiteral("name"), suite.first().suite);
        const Totals totals = totalsOf(suite);
        writeTotals(xml, totals, totals.seconds, timestampOf(suite), true);
        for (const TestCase &test : suite) {
            xml.writeStartElement(QStringLiteral("testcase"));
            xml.writeAttributes(test.attributes);
            if (!test.properties.isEmpty()) {
                xml.writeStartElement(QStringLiteral("properties"));
                for (const auto &[name, value] : test.properties) {
                    xml.writeEmptyElement(QStringLiteral("property"));
                    xml.writeAttribute(QStringLiteral("name"), name);
                    xml.writeAttribute(QStringLiteral("value"), value);
                }
                xml.writeEndElement();
            }
            writeMessages(xml, QStringLiteral("failure"), test.failures, true);
            writeMessages(xml, QStringLiteral("skipped"), test.skipped, false);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    // Also closes testsuites, which has no writeEndElement of its own.
    xml.writeEndDocument();
    return bytes;
}

// The totals as gtest's JSON report gives them.
void addTotals(QJsonObject &object, const Totals &totals, double seconds, const QString &timestamp)
{
    object[QStringLiteral("tests")] = totals.tests;
    object[QStringLiteral("failures")] = totals.failures;
    object[QStringLiteral("disabled")] = totals.disabled;
    object[QStringLiteral("errors")] = 0;
    if (!timestamp.isEmpty())
        object[QStringLiteral("timestamp")] = timestamp;
    // JSON times are strings with a unit, so 1.5 seconds become "1.5s".
    object[QStringLiteral("time")] = secondsText(seconds) + u's';
}

QJsonObject jsonOf(const TestCase &test)
{
    QJsonObject object;
    // The attributes kept as XML text are turned into JSON's forms: line becomes a number, run
    // becomes RUN, and a time of 0.012 becomes "0.012s".
    for (const QXmlStreamAttribute &attribute : test.attributes) {
        const QString name = attribute.name().toString(), value = attribute.value().toString();
        if (name == u"line")
            object[name] = value.toInt();
        else if (name == u"status" || name == u"result")
            object[name] = value.toUpper();
        else
            object[name] = name == u"time" ? value + u's' : value;
    }
    // Properties sit beside the attributes in the same object, so one named like an attribute
    // replaces its value.
    for (const auto &[name, value] : test.properties)
        object[name] = value;
    QJsonArray failures;
    for (const Message &failure : test.failures)
        failures.append(QJsonObject{{QStringLiteral("failure"), failure.text}, {QStringLiteral("type"), QString()}});
    if (!failures.isEmpty())
        object[QStringLiteral("failures")] = failures;
    return object;
}

QByteArray jsonOf(const Run &run)
{
    QJsonObject all;
    addTotals(all, totalsOf(run.tests), run.seconds, run.timestamp);
    all[QStringLiteral("name")] = QStringLiteral("AllTests");
    QJsonArray suites;
    for (const QList<TestCase> &tests : suitesOf(run)) {
        // A suite's name and totals stand beside its cases, which go under the key testsuite; the
        // suites themselves go under testsuites.
        QJsonObject suite{{QStringLiteral("name"), tests.first().suite}};
        const Totals totals = totalsOf(tests);
        addTotals(suite, totals, totals.seconds, timestampOf(tests));
        QJsonArray cases;
        for (const TestCase &test : tests)
            cases.append(jsonOf(test));
        suite[QStringLiteral("testsuite")] = cases;
        suites.append(suite);
    }
    all[QStringLiteral("testsuites")] = suites;
    return QJsonDocument(all).toJson();
}

// A message on one line of the progress file, and back.
std::string oneLine(const std::string &text)
{
    std::string line;
    for (const char c : text) {
        // Backslashes are doubled so that the way back is unambiguous: a line break becomes \n,
        // while a backslash followed by the letter n becomes \\n.
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line;
}

std::string fromOneLine(const std::string &line)
{
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
        // The escaped character is consumed together with its backslash, so \\n yields a backslash
        // and a plain n, not a line break. A lone backslash at the end of the line is kept as it
        // is.
        if (line[i] == '\\' && i + 1 < line.size())
            text += line[++i] == 'n' ? '\n' : line[i];
        else
            text += line[i];
    }
    return text;
}

} // namespace

// A file that cannot be opened gives an empty Progress, and lines of an unknown kind are passed
// over. Test names end at the first space, so they must not contain one.
Progress readProgress(const std::string &path)
{
    Progress progress;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string kind, test;
        fields >> kind >> test;
        if (kind == "start") {
            progress.begun.push_back(test);
        } else if (kind == "failure") {
            // The message is cut from the line itself to keep its spaces. For "failure Disk.Opens
            // text" it starts at 7 + 10 + 2 = 19. The minimum keeps substr from throwing when the
            // line stops right after the name.
            progress.failures[test].push_back(fromOneLine(line.substr(std::min(line.size(), kind.size() + test.size() + 2))));
        } else if (kind == "end") {
            long milliseconds = 0;
            // A line cut short still records the test as ended, with an empty outcome or 0
            // milliseconds for what is absent.
            fields >> progress.ended[test] >> milliseconds;
            progress.milliseconds[test] = milliseconds;
        }
    }
    return progress;
}

std::string startLine(const std::string &test) { return "start " + test + '\n'; }

// The message is escaped because a raw line break in it would be read back as a new entry.
std::string failureLine(const std::string &test, const std::string &message)
{
    return "failure " + test + ' ' + oneLine(message) + '\n';
}

// Of the outcomes, "skipped" and "failed" are the ones treated specially when results are put
// together.
std::string endLine(const std::string &test, const std::string &outcome, long milliseconds)
{
    return "end " + test + ' ' + outcome + ' ' + std::to_string(milliseconds) + '\n';
}

std::string failedTestsList(const Progress &progress, const std::vector<EndedProgram> &endedPrograms)
{
    std::string list;
    int failed = 0;
    for (const std::string &test : progress.begun) {
        const auto ended = progress.ended.find(test);
        // An ended program is looked for first, as such a test may have no end line and would
        // otherwise be dropped from the list.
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
    // The total counts the tests that began, not those planned: two failures among forty begun
    // read "2 of 40".
    return "*** " + std::to_string(failed) + " of " + std::to_string(progress.begun.size()) +
        " tests failed, here and in the test processes before:\n" + list;
}

// Parts are taken in order, which sets the order of tests in the result. testsOfParts needs an
// entry at the index of each part that has no readable report.
void mergeReports(const Report &report, const std::vector<std::string> &parts, const Progress &progress,
                  const std::vector<std::vector<std::string>> &testsOfParts, const std::vector<EndedProgram> &endedPrograms)
{
    Run run;
    for (size_t i = 0; i < parts.size(); ++i)
        if (!readReport(parts[i], run))
            readProgressOf(testsOfParts[i], progress, endedPrograms, run);
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier report in
    // place.
    QSaveFile out(QString::fromStdString(report.path));
    if (out.open(QIODevice::WriteOnly)) {
        // Any format other than json is written as XML.
        out.write(report.format == "json" ? jsonOf(run) : xmlOf(run));
        if (out.commit())
            return;
    }
    // Reached when the file could not be opened or committed; the caller gets no result, only this
    // line on stderr.
    std::fprintf(stderr, "*** the test report could not be written to %s\n", report.path.c_str());
}

} // namespace tw::test
