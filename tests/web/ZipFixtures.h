#pragma once
// The hand-built and python-made archives of tests/web/zip-fixtures.py,
// written once per test process into the private home.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace tw::test {

inline QString zipFixture(const QString &name)
{
    static const QString dir = [] {
        const QString out = tidewrenHome() + QStringLiteral("/zip-fixtures");
        QByteArray log;
        const int made = run(QStringLiteral("python3"), {sourceDir() + QStringLiteral("/tests/web/zip-fixtures.py"), out}, &log);
        EXPECT_EQ(made, 0) << log.toStdString();
        return out;
    }();
    return dir + u'/' + name;
}

} // namespace tw::test
