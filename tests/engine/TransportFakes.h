#pragma once
// Scripted loopback peers for the transport tests: a one-connection server
// that runs a script on the accepted socket, a fake line printer daemon that
// records the receive-job sequence, a fake USB-sharing device that answers
// frames, and a helper that runs one engine job to its completion.
#include "engine/job/EncoderFactory.h"
#include "engine/job/oKarun.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tw::test {

// The accepted connection as a script sees it. Reads wait as long as the
// client under test takes, up to the test's time limit (the test then fails
// on what it got).
class PeerConnection {
public:
    explicit PeerConnection(int fd) : m_fd(fd) {}
    QByteArray readLine(); // up to and including '\n'; less at the end
    QByteArray read(size_t length); // exactly length bytes; less at the end
    QByteArray readToEnd(); // until the client closes
    void write(const QByteArray &bytes);

private:
    int m_fd;
};

// Listens on a free port of 127.0.0.1 and runs the script on the first
// connection, in a thread of its own.
class ScriptedPeer {
public:
    using Script = std::function<void(PeerConnection &)>;
    explicit ScriptedPeer(Script script);
    ~ScriptedPeer();
    int port() const { return m_port; }
    // Waits until the script has ended.
    void join();

private:
    int m_listenFd = -1;
    int m_port = 0;
    std::thread m_thread;
};

// What a line printer daemon received for one job.
struct LpdJob {
    QByteArray receiveJob; // the first command line
    QByteArray controlCommand; // "\002<length> cfA..."
    QByteArray controlFile; // as announced, without its zero byte
    char controlEnd = 1; // the byte after it (0 expected)
    QByteArray dataCommand; // "\003<length> dfA..."
    QByteArray data; // everything after the data command
    QByteArray afterRefusal; // what came after a refused first command
};

// A daemon that accepts every step, the data file once the client ended it
// included, or answers the first command with firstAnswer and then only
// records what else arrives. Given holdUntil, it accepts every step and then
// reads nothing of the data file until holdUntil is ready.
class FakeLpd {
public:
    explicit FakeLpd(uint8_t firstAnswer = 0, std::shared_future<void> holdUntil = {});
    int port() const { return m_peer.port(); }
    LpdJob job(); // waits for the connection to end

private:
    void serve(PeerConnection &c);
    uint8_t m_firstAnswer;
    std::shared_future<void> m_holdUntil;
    LpdJob m_job;
    ScriptedPeer m_peer;
};

// One frame as the fake device received it.
struct UsbFrame {
    uint32_t version, type, serial, length, reserved, link;
    QByteArray payload;
};

// A USB-sharing device: answers every frame with a frame of the same layout
// (same type and serial, its link identifier, a payload of the size that
// replySize gives for the frame's index, filled with 0xEE), until the
// closing frame or the end of the connection. A silent device reads frames
// and never answers.
class FakeUsbDevice {
public:
    struct Options {
        uint32_t link = 0x5a17c0de;
        std::function<uint32_t(int index)> replySize = [](int) { return 0u; };
        bool silent = false;
    };
    explicit FakeUsbDevice(Options options);
    FakeUsbDevice() : FakeUsbDevice(Options()) {}
    int port() const { return m_peer.port(); }
    std::vector<UsbFrame> frames(); // waits for the connection to end

private:
    void serve(PeerConnection &c);
    Options m_options;
    std::vector<UsbFrame> m_frames;
    ScriptedPeer m_peer;
};

// A printer that misbehaves (tests/peers/fault-printer.py, whose header
// names the modes), with the system's default socket buffers; stopped by its
// process id.
class FaultPrinter {
public:
    explicit FaultPrinter(const QString &mode);
    bool started() const { return m_peer.started(); }
    QString error() const { return m_peer.error(); }
    int port() const { return m_peer.lines().value(0).toInt(); }
    // What the printer says it got, one line a connection ("read N"); waits
    // up to a minute for a first line.
    QStringList log() const;

private:
    QString m_log;
    Peer m_peer;
};

QByteArray bigEndianHeader(uint32_t version, uint32_t type, uint32_t serial, uint32_t length, uint32_t reserved, uint32_t link);

// Runs the whole transport: open, prologue, the data (when the prologue was
// taken), epilogue, close; answers whether the prologue was taken.
bool printThrough(Sender &t, const QByteArray &data);

// Runs one job on the engine and answers its result code (fails the test
// when no completion comes within the test's time limit).
int runJob(oKarun &engine, const QVariantMap &params, oKarunDraw *source, const DrawCallback &callback);

// A factory that makes the real encoders and lets the test build the transport.
class TransportFactory : public PrintFactory {
public:
    std::function<std::shared_ptr<Sender>(const QString &className)> maker;
    QString transportName;
    std::shared_ptr<Sender> transport;
    std::shared_ptr<Sender> makeTransport(const QString &className) override;
};

} // namespace tw::test
