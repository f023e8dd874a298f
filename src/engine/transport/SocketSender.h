#pragma once
// The common part of the transports that speak TCP to the printer (raw port,
// LPR, IPP, USB sharing): open connects to the printer's dotted IPv4 address,
// writes wait for room in short slices, close lets the printer take the last
// data, then closes. A step that fails keeps why in failureReason.
#include "engine/transport/Sender.h"
#include "engine/transport/SocketIo.h"
#include "engine/transport/TcpSocket.h"

namespace tw {

class SocketSender : public Sender {
public:
    bool open() override;
    void close() override;
    long send(const uint8_t *bytes, size_t length) override { return writeData(bytes, length); }
    QString destination() const override { return peerName(); }

    bool makeSocket() { return m_socket.makeSocket(); }
    bool connect();
    // Drops the connection at once, without the close delay, and connects
    // again; false when the new connection could not be made.
    virtual bool reopen() { return makeSocket() && connect(); }
    long writeData(const void *bytes, size_t length);
    // Bytes the connection took since it was made.
    virtual uint64_t bytesWritten() const { return m_socket.bytesWritten(); }
    int fd() const { return m_socket.fd(); }

    // The waits' lengths; tests and tools shorten them.
    void setTimeouts(const SocketTimeouts &t) { m_socket.setTimeouts(t); }
    const SocketTimeouts &timeouts() { return m_socket.timeouts(); }
    // The limit of one receive; 0 blocks without one. Takes effect at connect.
    void setReceiveTimeoutMs(int ms) { m_socket.timeouts().receiveTimeoutMs = ms; }
    // Points the connection at another port whatever the protocol's own rule
    // says (tests and tools only); 0 keeps the rule.
    void setPortOverride(int port) { m_portOverride = port; }

protected:
    // The port connect() uses: the port field unless the protocol fixes one.
    virtual int connectPort() const { return port(); }
    // Whether writes give up when cancel is requested.
    virtual bool writesPollCancel() const { return true; }
    TcpSocket &socket() { return m_socket; }
    // Ends the data: shuts the sending side down and waits for the printer's
    // end of the connection (TcpSocket::endSending), keeping why for any
    // end but Closed, Answered and Stalled. Failed at once after a write of
    // the connection failed.
    socketio::PeerEnd endSending(bool stopAtAnswer, uint8_t &answer);
    // Keeps reason, said of the printer, as the failure's; false.
    bool fail(const QString &reason);
    // The socket's last error in words: how long it waited for what, or the system's text.
    QString socketError() const;
    // What the peer is ("the printer"), and that at its address and port,
    // for the connection's messages.
    virtual QString peerNoun() const { return QStringLiteral("the printer"); }
    QString peerName() const;
    // A limit in milliseconds as a person reads it ("120 s").
    static QString duration(int ms);

private:
    TcpSocket m_socket;
    int m_portOverride = 0;
    bool m_writeFailed = false; // on this connection
};

} // namespace tw
