#pragma once
// What the byte-command decoders share: the reader, the first error with
// the offset and bytes of the command it stopped at, and the loop of the
// dot-printer languages whose commands all start with ESC.
#include "common/StreamReader.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tw::decoders {

class CommandDecoder {
public:
    explicit CommandDecoder(const QByteArray &stream) : m_in(stream) {}

protected:
    // Keeps the first error as "offset N: <bytes from m_start>: message";
    // returns false.
    bool fail(const QString &message);
    // True when `bytes` more are there; else fails as truncated.
    bool need(qsizetype bytes);
    // A 16-bit number, low byte first (the caller checked need(2)).
    int word();
    // Reads the stream to its end: ESC calls `escape` (after the ESC byte),
    // FF calls `formFeed`, any other byte is an error. `pageOpen` tells
    // whether the stream may not end yet.
    bool readEscapeCommands(const std::function<bool()> &escape, const std::function<bool()> &formFeed,
                            const std::function<bool()> &pageOpen);
    // Hands the error out; true when there is none.
    bool finish(QString *error);

    const QByteArray &m_in;
    StreamReader m_r{m_in};
    QString m_error;
    qsizetype m_start = 0; // where the command being read began
};

} // namespace tw::decoders
