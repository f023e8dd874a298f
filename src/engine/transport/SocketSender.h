#pragma once
// The common part of the transports that speak TCP to the printer (raw port,
// LPR, IPP, USB sharing): open connects to the printer's dotted IPv4 address,
// writes wait for room in short slices, the epilogues of the raw port and
// LPR wait until the printer acknowledged every byte, close lets the printer
// take the last data, then closes.
#include "engine/transport/Sender.h"
#include "engine/transport/TcpSocket.h"

namespace tw {

class SocketSender : public Sender {
public:
    bool open() override;
    void close() override;
    long send(const uint8_t *bytes, size_t length) override { return writeData(bytes, length); }

    bool makeSocket() { return m_socket.makeSocket(); }
    bool connect();
    // Drops the connection at once, without the close delay, and connects
    // again; false when the new connection could not be made.
    virtual bool reopen() { return makeSocket() && connect(); }
    long writeData(const void *bytes, size_t length);
    // Whether the printer took every byte written (TcpSocket::waitSent): a
    // job that fits the socket buffers is otherwise "sent" to a printer that
    // never read it. False at once after a write of the connection failed.
    bool waitUntilSent();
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

private:
    TcpSocket m_socket;
    int m_portOverride = 0;
    bool m_writeFailed = false;   // on this connection
};

} // namespace tw
