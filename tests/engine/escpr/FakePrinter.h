#pragma once
// A printer on loopback for the ink-jet library's tests: it listens on an
// ephemeral port of 127.0.0.1 and records every connection's bytes. As an
// LPR daemon it acknowledges the receive-job commands (or refuses one); as
// a USB-sharing device it answers every frame with a reply header carrying
// a link identifier (and optional reply payload); as a raw port it only
// reads.
#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tw::test {

class FakePrinter {
public:
    enum class Mode { Raw, Lpr, Usb };
    // Port 0: an ephemeral port of 127.0.0.1. Another port: that port on a
    // loopback address of its own (127.x.y.z), so that tests running at the
    // same time do not meet.
    explicit FakePrinter(Mode mode, int port = 0);
    ~FakePrinter();
    FakePrinter(const FakePrinter &) = delete;
    FakePrinter &operator=(const FakePrinter &) = delete;

    int port() const { return m_port; }
    const char *address() const { return m_address; }

    // LPR: the command (0 the receive-job line, 1 the control-file command,
    // 2 the control file, 3 the data-file command) answered with 1.
    void setRefuseAt(int command) { m_refuseAt = command; }
    // USB-sharing: bytes of payload after every reply header.
    void setReplyPayload(int bytes) { m_replyPayload = bytes; }
    // USB-sharing: never answer a frame.
    void setSilent(bool silent) { m_silent = silent; }
    // USB-sharing: how each frame is answered: with its own header, with
    // another serial, or with a 100-byte payload sent a byte every 50 ms.
    enum class UsbReply { Answer, WrongSerial, Trickle };
    void setUsbReply(UsbReply reply) { m_usbReply = reply; }
    // Stop reading for half a second after this many bytes of a connection
    // (the client's writes stall).
    void setReadLimit(int bytes) { m_readLimit = bytes; }
    // Close a connection after this many bytes.
    void setCloseAfter(int bytes) { m_closeAfter = bytes; }
    static constexpr uint32_t kLinkId = 0x0a0b0c0d;

    // Every ended connection so far, in order, once at least atLeast have
    // ended (or the test's time limit came).
    std::vector<QByteArray> connections(int atLeast = 0);
    // The last of atLeast connections that carried bytes.
    QByteArray lastCapture(int atLeast = 2);

private:
    void serve();
    void handle(int fd);
    bool handleLpr(int fd, QByteArray &got);
    void handleUsb(int fd, QByteArray &got);

    Mode m_mode;
    int m_listen = -1;
    int m_port = 0;
    char m_address[16] = "127.0.0.1";
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_refuseAt{-1};
    std::atomic<int> m_replyPayload{0};
    std::atomic<bool> m_silent{false};
    std::atomic<UsbReply> m_usbReply{UsbReply::Answer};
    std::atomic<int> m_readLimit{-1};
    std::atomic<int> m_closeAfter{-1};
    std::mutex m_mutex;
    std::vector<QByteArray> m_connections;
    std::thread m_thread;
};

} // namespace tw::test
