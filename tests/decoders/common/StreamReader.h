#pragma once
// Bounded reading of a captured printer stream, the job-control (PJL) lines
// that wrap it, and error texts that name the offset and the command.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <cstdint>

namespace tw::decoders {

class StreamReader {
public:
    explicit StreamReader(const QByteArray &data) : m_data(data) {}

    qsizetype pos() const { return m_pos; }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    uint8_t peek(qsizetype ahead = 0) const { return uint8_t(m_data[m_pos + ahead]); }
    uint8_t get() { return uint8_t(m_data[m_pos++]); }
    // The n bytes from here (the caller checked remaining()).
    const char *take(qsizetype n)
    {
        const char *p = m_data.constData() + m_pos;
        m_pos += n;
        return p;
    }
    // The bytes from `from` to here, for error texts.
    QByteArray since(qsizetype from) const { return m_data.mid(from, m_pos - from); }
    // True when the universal exit language sequence ESC "%-12345X" starts here.
    bool atUniversalExit() const;
    // One line ending in LF (a CR before it is dropped), at most maxLength
    // bytes; false when no LF comes within the bound or the stream.
    bool readLine(QByteArray *line, qsizetype maxLength = 256);

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

// The command bytes in readable form: ESC as "ESC", other control and
// non-ASCII bytes as \xNN, at most 40 bytes.
QString describeCommand(const QByteArray &bytes);
// "offset N: <command>: message".
QString errorAt(qsizetype offset, const QByteArray &command, const QString &message);

// Job-control lines between universal exits. Understood: "@PJL" alone,
// "@PJL JOB", "@PJL EOJ", "@PJL COMMENT", "@PJL SET", the extra commands given,
// and "@PJL ENTER LANGUAGE=<language>" for the decoder's own language.
struct PjlCommand {
    bool entersLanguage = false;
    QString error; // empty when understood
};
PjlCommand readPjlCommand(const QByteArray &line, const QByteArray &language, const QByteArrayList &extraCommands = {});

// Reads the job-control line at the reader. When understood, appends it
// without "@PJL " to *lines and tells whether it enters `language`; else
// sets *error (naming the offset and the line) and returns false.
bool readJobControl(StreamReader &reader, const QByteArray &language, const QByteArrayList &extraCommands, QByteArrayList *lines,
                    bool *entersLanguage, QString *error);

// The error text for a byte that is not part of any command.
QString unexpectedByte(qsizetype offset, uint8_t byte);

} // namespace tw::decoders
