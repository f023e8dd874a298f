/*
 * Reads job-control lines from a captured stream and words the errors that decoders report.
 * readJobControl() takes a line from the reader, lets readPjlCommand() judge it, and passes a
 * refusal to errorAt() with the offset where the line began. The error texts show the offending
 * bytes through describeCommand(), so the reader moves over a bad command before since() collects
 * it.
 */
#include "common/StreamReader.h"

namespace tw::decoders {

static const QByteArray universalExit("\x1b%-12345X");

bool StreamReader::atUniversalExit() const
{
    // The length test comes first because sliced() must not reach past the end of the data.
    return m_data.size() - m_pos >= universalExit.size() &&
        QByteArrayView(m_data).sliced(m_pos, universalExit.size()) == universalExit;
}

bool StreamReader::readLine(QByteArray *line, qsizetype maxLength)
{
    // The bound counts a CR but not the LF. On failure neither the position nor *line changes, so
    // the caller can still show the bytes.
    const qsizetype end = m_data.indexOf('\n', m_pos);
    if (end < 0 || end - m_pos > maxLength)
        return false;
    *line = m_data.mid(m_pos, end - m_pos);
    if (line->endsWith('\r'))
        line->chop(1);
    m_pos = end + 1;
    return true;
}

QString describeCommand(const QByteArray &bytes)
{
    QString text;
    for (qsizetype i = 0; i < bytes.size() && i < 40; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative without the cast.
        const uint8_t b = uint8_t(bytes[i]);
        if (b == 0x1b)
            text += QStringLiteral("ESC");
        else if (b >= 0x20 && b < 0x7f)
            text += QChar(b);
        else
            text += QStringLiteral("\\x%1").arg(b, 2, 16, QChar('0'));
    }
    if (bytes.size() > 40)
        text += QStringLiteral("...");
    return text;
}

QString errorAt(qsizetype offset, const QByteArray &command, const QString &message)
{
    // The last two texts go in with one arg() call, so a "%3" inside the command bytes is not
    // mistaken for the place of the message.
    return QStringLiteral("offset %1: %2: %3").arg(offset).arg(describeCommand(command), message);
}

PjlCommand readPjlCommand(const QByteArray &line, const QByteArray &language, const QByteArrayList &extraCommands)
{
    PjlCommand result;
    // A blank must follow the prefix if anything does, so "@PJLSET" is refused while "@PJL" alone
    // passes.
    if (!line.startsWith("@PJL") || (line.size() > 4 && line[4] != ' ' && line[4] != '\t')) {
        result.error = QStringLiteral("not a job-control line");
        return result;
    }
    const QByteArray rest = line.mid(4).trimmed();
    if (rest.isEmpty())
        return result;
    // The prefix is matched exactly but the word in any case. extraCommands must therefore be
    // given in capitals.
    const QByteArray word = rest.left(rest.indexOf(' ') < 0 ? rest.size() : rest.indexOf(' ')).toUpper();
    if (word == "ENTER") {
        // Case and spaces around the setting do not matter: "enter language = abc" becomes
        // "LANGUAGE=ABC", and mid(9) leaves "ABC" to compare.
        QByteArray setting = rest.mid(5).simplified().toUpper();
        setting.replace(" ", "");
        if (!setting.startsWith("LANGUAGE=")) {
            result.error = QStringLiteral("ENTER without LANGUAGE=");
        } else if (setting.mid(9) != language.toUpper()) {
            result.error = QStringLiteral("this decoder reads %1, not %2")
                               .arg(QString::fromLatin1(language), QString::fromLatin1(setting.mid(9)));
        } else {
            result.entersLanguage = true;
        }
        return result;
    }
    static const QByteArrayList known{"JOB", "EOJ", "COMMENT", "SET"};
    if (!known.contains(word) && !extraCommands.contains(word))
        result.error = QStringLiteral("job-control command %1 is not understood").arg(QString::fromLatin1(word));
    return result;
}

bool readJobControl(StreamReader &reader, const QByteArray &language, const QByteArrayList &extraCommands, QByteArrayList *lines,
                    bool *entersLanguage, QString *error)
{
    const qsizetype start = reader.pos();
    QByteArray line;
    // peek() reads without a bounds test, so the caller must make sure that a byte is left.
    if (reader.peek() != '@') {
        // Step over the byte so that since(start) has something to show.
        reader.get();
        *error = errorAt(start, reader.since(start), QStringLiteral("expected a job-control line or a universal exit"));
        return false;
    }
    if (!reader.readLine(&line)) {
        // readLine() did not move, so take the start of the line for the error text, no more than
        // describeCommand() prints.
        reader.take(std::min<qsizetype>(reader.remaining(), 40));
        *error = errorAt(start, reader.since(start), QStringLiteral("job-control line without LF within 256 bytes"));
        return false;
    }
    const PjlCommand pjl = readPjlCommand(line, language, extraCommands);
    if (!pjl.error.isEmpty()) {
        *error = errorAt(start, line, pjl.error);
        return false;
    }
    // Drops the prefix and the blank after it; a bare "@PJL" adds an empty entry. Refused lines
    // never get here.
    lines->append(line.mid(5));
    *entersLanguage = pjl.entersLanguage;
    return true;
}

QString unexpectedByte(qsizetype offset, uint8_t byte)
{
    return errorAt(offset, QByteArray(1, char(byte)),
                   QStringLiteral("byte 0x%1 is not a command this decoder understands (text is not supported)")
                       .arg(byte, 2, 16, QChar('0')));
}

} // namespace tw::decoders
