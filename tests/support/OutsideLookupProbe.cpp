// A test program for the guard's own test: one test looks a name up outside
// loopback, one stays on loopback. Run as a child of a test, it reports into
// its parent's report file.
#include <QHostInfo>
#include <gtest/gtest.h>

namespace {

TEST(Probe, LooksUpANameOutsideLoopback)
{
    EXPECT_EQ(QHostInfo::fromName(QStringLiteral("probe.example.com")).error(), QHostInfo::HostNotFound);
}

TEST(Probe, StaysOnLoopback) { EXPECT_EQ(QHostInfo::fromName(QStringLiteral("localhost")).error(), QHostInfo::NoError); }

} // namespace
