#include "engine/transport/Lpr.h"
#include "engine/job/EngineLogging.h"
#include "engine/transport/LprJobNumbers.h"

#include "platform/core/CFormat.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace tw {

namespace {

const char *const JobName = "okarun";
LprJobNumbers g_jobNumbers(int(::getpid() % 1000));
constexpr int CommandCapacity = 1024; // one command line, its line feed included
constexpr int ControlCapacity = 10240;
// A daemon's words come with its refusing byte, or not at all.
constexpr int kRefusalTextWaitMs = 250;
constexpr size_t kRefusalTextLimit = 255;

} // namespace

QByteArray Lpr::lineText(const QByteArray &text)
{
    QByteArray clean;
    clean.reserve(text.size());
    for (char c : text) {
        const auto b = uint8_t(c);
        if (b >= 0x20 && b != 0x7f)
            clean.append(c);
    }
    return clean;
}

QByteArray Lpr::receiveJobCommand(const QByteArray &queueName)
{
    // The name is cut so that the whole command, line feed included, fits
    // the command buffer.
    const QByteArray queue = lineText(queueName).left(CommandCapacity - 3);
    return cformat("\002%s\n", queue.constData());
}

QByteArray Lpr::controlFile(const QByteArray &host, const QByteArray &user, int jobNumber)
{
    const QByteArray h = lineText(host);
    const QByteArray u = lineText(user);
    QByteArray control = cformat("H%.31s\nP%.31s\nJ%.99s\n", h.constData(), u.constData(), JobName);
    control += cformat("ldfA%03d%.15s\n", jobNumber, h.constData());
    control += cformat("UdfA%03d%.15s\nN%.131s\n", jobNumber, h.constData(), JobName);
    return control.left(ControlCapacity - 1);
}

QByteArray Lpr::receiveControlFileCommand(int length, int jobNumber, const QByteArray &host)
{
    return cformat("\002%d cfA%.3d%.15s\n", length, jobNumber, lineText(host).constData());
}

QByteArray Lpr::receiveDataFileCommand(long length, int jobNumber, const QByteArray &host)
{
    return cformat("\003%ld dfA%.3d%.15s\n", length, jobNumber, lineText(host).constData());
}

QByteArray Lpr::hostName()
{
    char name[257] = {};
    if (::gethostname(name, 256) != 0)
        return QByteArray();
    return QByteArray(name);
}

QByteArray Lpr::userForControlFile() const
{
    const QByteArray user = lineText(m_lprUserID.toUtf8());
    return user.isEmpty() ? QByteArrayLiteral("mobile") : user;
}

bool Lpr::sendCommand(const QByteArray &command, const QString &what)
{
    const QByteArray line = command.left(CommandCapacity - 1);
    if (writeData(line.constData(), size_t(line.size())) < line.size())
        return false;
    uint8_t ack = 0;
    const long read = printCancel() ? -1 : readAcknowledgement(ack);
    return accepted(read, ack, what);
}

long Lpr::readAcknowledgement(uint8_t &ack)
{
    if (!socket().waitReadable(&cancelFlag()))
        return -1;
    return socket().readSome(&ack, 1);
}

QString Lpr::refusalText(uint8_t ack)
{
    // The refusing byte begins the line when it is a letter of it.
    QByteArray answer = ack >= 0x20 && ack != 0x7f ? QByteArray(1, char(ack)) : QByteArray();
    char text[kRefusalTextLimit];
    for (int waitMs = kRefusalTextWaitMs;; waitMs = 0) {
        const long n = socket().readSome(text, kRefusalTextLimit - size_t(answer.size()), waitMs);
        if (n <= 0)
            break;
        answer.append(text, qsizetype(n));
        if (size_t(answer.size()) >= kRefusalTextLimit || answer.contains('\n') || !socket().waitReadable(&cancelFlag()))
            break;
    }
    const qsizetype end = answer.indexOf('\n');
    const QByteArray line = lineText(end < 0 ? answer : answer.left(end)).trimmed();
    return line.isEmpty() ? QString() : QStringLiteral(": \"") + QString::fromUtf8(line) + QLatin1Char('"');
}

bool Lpr::accepted(long read, uint8_t ack, const QString &what)
{
    if (read > 0 && ack == 0)
        return true;
    if (read > 0)
        return fail(peerName() + QStringLiteral(" refused ") + what + QStringLiteral(" (answer ") + QString::number(ack) +
                    QLatin1Char(')') + refusalText(ack));
    if (read == 0)
        return fail(peerName() + QStringLiteral(" closed the connection without answering for ") + what);
    if (printCancel() || socket().lastError() == ECANCELED)
        return fail(QStringLiteral("cancelled"));
    if (socket().lastError() == ETIMEDOUT)
        return fail(peerName() + QStringLiteral(" did not answer for ") + what + QStringLiteral(" within ") +
                    duration(timeouts().writeStallMs));
    return fail(peerName() + QStringLiteral(" failed to answer for ") + what + QStringLiteral(": ") + socketError());
}

QString Lpr::destination() const
{
    return peerName() + QStringLiteral(", queue \"") + QString::fromUtf8(lineText(queueName())) + QLatin1Char('"');
}

bool Lpr::sendHeader()
{
    m_timeout = 30;
    const QString queue = QStringLiteral("the queue \"") + QString::fromUtf8(lineText(queueName())) + QLatin1Char('"');
    if (!sendCommand(receiveJobCommand(queueName()), queue))
        return false;

    const QByteArray host = hostName();
    m_jobNumber = g_jobNumbers.take();
    const int job = m_jobNumber;
    const QByteArray control = controlFile(host, userForControlFile(), job);
    if (!sendCommand(receiveControlFileCommand(int(control.size()), job, host), QStringLiteral("the control file")))
        return false;

    // The control file ends with one zero byte.
    const QByteArray withZero = control + QByteArray(1, '\0');
    if (writeData(withZero.constData(), size_t(withZero.size())) < withZero.size())
        return false;
    if (!printCancel()) {
        uint8_t ack = 0;
        readAcknowledgement(ack); // the control file's acknowledgement; not tested
    }

    const long dataLength = m_isZeroLength ? 0 : long(INT_MAX);
    return sendCommand(receiveDataFileCommand(dataLength, job, host), QStringLiteral("the data file"));
}

bool Lpr::epilogue()
{
    uint8_t answer = 0;
    switch (endSending(true, answer)) {
    case socketio::PeerEnd::Answered:
        return accepted(1, answer, QStringLiteral("the job's data"));
    case socketio::PeerEnd::Closed:
        // The data file is announced with no length its end could be told
        // by, so the daemon learns the end from our shutdown alone; many
        // answer it with a close and no byte. A close once it had every byte
        // and our end means it read the whole file (a daemon that closes
        // with data unread resets the connection instead).
        qCInfo(lcEngine, "%s closed the connection after reading the whole job, without an answer: taken as printed",
               qUtf8Printable(peerName()));
        return true;
    case socketio::PeerEnd::Stalled:
        return fail(peerName() + QStringLiteral(" neither took the job's data nor acknowledged it within ") +
                    duration(timeouts().writeStallMs));
    default:
        return false;
    }
}

} // namespace tw
