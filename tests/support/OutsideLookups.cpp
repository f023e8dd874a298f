#include "support/OutsideLookups.h"

#include <QFile>
#include <gtest/gtest.h>

extern "C" const char *tw_outside_report_path(); // the guard's

namespace tw::test {

namespace {

qint64 g_read = 0; // the report's bytes read so far

QFile report() { return QFile(QString::fromLocal8Bit(tw_outside_report_path())); }

void failOnNewReports(const char *when)
{
    if (const QByteArray lines = takeOutsideLookupReports(); !lines.isEmpty())
        ADD_FAILURE() << "a program reached outside loopback " << when << " (refused):\n" << lines.toStdString();
}

class AfterEachTest : public ::testing::EmptyTestEventListener {
    // Listeners hear a test's end in reverse order, so this comes before the
    // result printer: a failure added here shows in the test's result.
    void OnTestEnd(const ::testing::TestInfo &) override { failOnNewReports("during this test"); }
};

class BeforeAndAfterTheTests : public ::testing::Environment {
    void SetUp() override { failOnNewReports("before the first test"); }
    void TearDown() override { failOnNewReports("after the last test"); }
};

} // namespace

QByteArray takeOutsideLookupReports()
{
    QFile file = report();
    if (!file.open(QIODevice::ReadOnly) || !file.seek(g_read))
        return {};
    const QByteArray lines = file.readAll();
    g_read += lines.size();
    return lines;
}

void failOnOutsideLookups()
{
    g_read = report().size();
    ::testing::UnitTest::GetInstance()->listeners().Append(new AfterEachTest);
    ::testing::AddGlobalTestEnvironment(new BeforeAndAfterTheTests);
}

} // namespace tw::test
