// The tests' main: a test program deletes what its last test put away with
// deleteLater while its application still stands.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tw::test;

TEST(TestProgramExit, WhatTheLastTestPutAwayIsDeletedWhileTheApplicationStands)
{
    QByteArray output;
    EXPECT_EQ(run(QStringLiteral(DEFERRED_DELETE_AT_EXIT), {}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("deleted while the application stood")) << output.toStdString();
}
