#pragma once
// Small builders for the hand-made streams of the decoder tests.
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace tw::decoders::test {

inline QByteArray esc(const char *text) { return QByteArray("\x1b") + text; }
inline QByteArray universalExit() { return esc("%-12345X"); }
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}
inline QByteArray number(long long n) { return QByteArray::number(n); }

// A stream a decoder must refuse, and a text its error must contain.
struct Rejection {
    QByteArray stream;
    QString expected;
};

template <typename Decode> void expectRejected(Decode decode, const std::vector<Rejection> &cases)
{
    for (const Rejection &c : cases) {
        QString error;
        EXPECT_FALSE(decode(c.stream, &error).has_value()) << c.expected.toStdString();
        EXPECT_TRUE(error.contains(c.expected))
            << "expected: " << c.expected.toStdString() << "\n     got: " << error.toStdString();
    }
}

} // namespace tw::decoders::test
