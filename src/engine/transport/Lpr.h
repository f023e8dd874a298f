#pragma once
// Printing through a line printer daemon (RFC 1179) on port 515: the
// prologue announces one job with a control file and one data file, and the
// encoder's stream follows as the data file. The epilogue ends the sending
// side, which ends the data file (announced with length 0, or longer than
// any job), and waits for the daemon's acknowledgement of it within the
// writes' stall limit: a zero byte accepts the job, and so does the
// daemon's close once it had every byte and that end (a FIN, not a reset),
// which is how many daemons end such a file. Another answer, a reset, an
// end of the daemon's side that came before (a half-close, whatever the
// daemon read then), or nothing in time (a daemon that stopped reading)
// fails it.
#include "engine/transport/SocketSender.h"

#include <QByteArray>
#include <QString>

namespace tw {

class Lpr : public SocketSender {
public:
    static constexpr int DefaultPort = 515;

    bool prologue() override { return sendHeader(); }
    bool epilogue() override;
    // The daemon's address and port, and the queue.
    QString destination() const override;

    // The receive-job sequence; true when the daemon accepted every step.
    bool sendHeader();
    // Writes one command line and reads the daemon's acknowledgement byte:
    // true for 0 (acceptance). Anything else (another byte, a close, no
    // answer within the writes' stall limit, cancel) keeps why, naming what
    // the command asked the daemon to take.
    bool sendCommand(const QByteArray &command, const QString &what);

    bool isZeroLength() const { return m_isZeroLength; }
    void setIsZeroLength(bool zero) { m_isZeroLength = zero; }
    const QString &lprUserID() const { return m_lprUserID; }
    void setLprUserID(const QString &user) { m_lprUserID = user; }

    // Pieces of the sequence, kept apart so that they can be checked alone.
    // Text from outside goes into a line only without control characters
    // (bytes below 0x20 and 0x7F), so it can neither end the line nor add one.
    static QByteArray lineText(const QByteArray &text);
    static QByteArray receiveJobCommand(const QByteArray &queueName);
    static QByteArray controlFile(const QByteArray &host, const QByteArray &user, int jobNumber);
    static QByteArray receiveControlFileCommand(int length, int jobNumber, const QByteArray &host);
    static QByteArray receiveDataFileCommand(long length, int jobNumber, const QByteArray &host);
    // The number this connection's job took in sendHeader: the first job of
    // the process takes the process id modulo 1000, each next one the next
    // number (LprJobNumbers.h).
    int jobNumber() const { return m_jobNumber; }
    // The host name as the system reports it (at most 256 bytes).
    static QByteArray hostName();
    // lprUserID when it has any text, else "mobile".
    QByteArray userForControlFile() const;

protected:
    // Always the daemon's port, whatever the port field holds.
    int connectPort() const override { return DefaultPort; }
    QString peerNoun() const override { return QStringLiteral("the line printer daemon"); }

private:
    // One acknowledgement byte: 1 when read, 0 when the daemon closed,
    // negative on an error, or when no answer came within the writes' stall
    // limit or before cancel.
    long readAcknowledgement(uint8_t &ack);
    // Whether the answer (its byte, or what readAcknowledgement answered)
    // accepts what; else keeps why not.
    bool accepted(long read, uint8_t ack, const QString &what);
    // The daemon's words that came with a refusing byte: they come with it
    // or not at all, and are read to the end of their line (at most 255
    // bytes), each piece within the writes' stall limit of the one before.
    // A refusing byte that is itself text (a daemon of another protocol,
    // "HTTP/1.1 400 Bad Request") begins the line: the whole line is shown.
    QString refusalText(uint8_t ack);
    int m_timeout = 0; // set by the prologue; no wait depends on it
    int m_jobNumber = -1;
    bool m_isZeroLength = false;
    QString m_lprUserID;
};

} // namespace tw
