#include "engine/transport/Lpr.h"

#include "platform/core/CFormat.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace tw {

namespace {

const char *const JobName = "okarun";
constexpr int CommandCapacity = 1024;   // one command line, its line feed included
constexpr int ControlCapacity = 10240;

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

int Lpr::jobNumber()
{
    return int(::getpid() % 1000);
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

int Lpr::sendCommand(int, const QByteArray &command)
{
    const QByteArray line = command.left(CommandCapacity - 1);
    if (writeData(line.constData(), size_t(line.size())) < line.size())
        return -1;
    if (printCancel())
        return -1;
    uint8_t ack = 0;
    const long n = readAcknowledgement(ack);
    if (n < 0)
        return errno ? errno : -1;
    if (n == 0)
        return -1;   // the daemon closed without an answer
    return ack;
}

long Lpr::readAcknowledgement(uint8_t &ack)
{
    errno = 0;
    if (!socket().waitReadable(&cancelFlag()))
        return -1;
    return socket().readSome(&ack, 1);
}

bool Lpr::sendHeader()
{
    m_timeout = 30;
    if (sendCommand(0, receiveJobCommand(queueName())) != 0)
        return false;

    const QByteArray host = hostName();
    const int job = jobNumber();
    const QByteArray control = controlFile(host, userForControlFile(), job);
    if (sendCommand(0, receiveControlFileCommand(int(control.size()), job, host)) != 0)
        return false;

    // The control file ends with one zero byte.
    const QByteArray withZero = control + QByteArray(1, '\0');
    if (writeData(withZero.constData(), size_t(withZero.size())) < withZero.size())
        return false;
    if (!printCancel()) {
        uint8_t ack = 0;
        readAcknowledgement(ack);   // the control file's acknowledgement; not tested
    }

    const long dataLength = m_isZeroLength ? 0 : long(INT_MAX);
    return sendCommand(0, receiveDataFileCommand(dataLength, job, host)) == 0;
}

} // namespace tw
