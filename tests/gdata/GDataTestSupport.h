#pragma once
// Helpers of the feed client tests: the independent python3 readers, fixture
// files and the table of hostile documents.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tw::test {

// Runs tests/gdata/oracles/<script> under Debian's python3; fails the test
// (and answers empty) when it does not exit 0.
QByteArray runOracle(const QString &script, const QStringList &args);
// The same with input on the script's standard input.
QByteArray runOracleWithInput(const QString &script, const QByteArray &input);
// Writes bytes to a new file in the test's private home; answers its path.
QString writeTemporary(const QString &name, const QByteArray &bytes);
QByteArray readFixture(const QString &name); // tests/fixtures/gdata/<name>
// `size` bytes of a pattern that repeats only over long stretches.
QByteArray patternBytes(qsizetype size);
// The SHA-256 of bytes in lower-case hex, as the fake reports stored bodies.
QString sha256Hex(const QByteArray &bytes);

struct HostileDocument {
    const char *name;
    QByteArray bytes;
};
// Billion laughs, external entities (file: and a loopback URL on the given
// port), deep nesting, over-size, truncated, invalid UTF-8.
QList<HostileDocument> hostileDocuments(quint16 loopbackPort);

} // namespace tw::test
