#pragma once
// The transport base: carries an encoder's bytes to the printer. The base
// connects nowhere and accepts any amount of data without sending it (the
// ESC/P-R library does its own input and output); subclasses override the
// connection steps.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tw {

class Sender {
public:
    Sender() = default;
    virtual ~Sender();
    Sender(const Sender &) = delete;
    Sender &operator=(const Sender &) = delete;

    virtual bool open(); // connects; the base only shows network activity
    virtual bool prologue(); // what the protocol sends before the data
    virtual bool epilogue(); // what the protocol sends after the data
    virtual void close(); // ends the connection
    virtual void shutdown() {}
    // Sends the bytes; answers how many were sent (less than length is a failure).
    virtual long send(const uint8_t *bytes, size_t length);
    // Where the job's bytes go, in words for the job's log line: the printer
    // at the address and port the connection is made to (the port the job
    // chose for the base, whose encoder connects by itself), or a file.
    virtual QString destination() const;

    // The UTF-8 text of the string, or none for a null string.
    void setAddress(const QString &address) { m_printerAddress = utf8OrNone(address); }
    void setrp(const QString &rp) { m_rp = utf8OrNone(rp); }
    void setqueueName(const QString &queueName) { m_queueName = utf8OrNone(queueName); }

    // Set from the main thread; polled by the transport's waits.
    bool printCancel() const { return m_printCancel.load(std::memory_order_relaxed); }
    void setPrintCancel(bool cancel) { m_printCancel.store(cancel, std::memory_order_relaxed); }
    // A null array means none.
    const QByteArray &printerAddress() const { return m_printerAddress; }
    void setPrinterAddress(const QByteArray &address) { m_printerAddress = address; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    const QByteArray &rp() const { return m_rp; }
    void setRp(const QByteArray &rp) { m_rp = rp; }
    const QByteArray &queueName() const { return m_queueName; }
    void setQueueName(const QByteArray &queueName) { m_queueName = queueName; }

    // Whether any transport holds a connection (the network-activity indicator).
    static bool networkActivityVisible();

    // Why the last step of the connection that failed did, in words a person
    // reads after the step's name ("the printer at 10.0.0.7:9100 refused the
    // connection"); empty when none failed. The transport keeps it, and the
    // encoder for what the printer answered to its requests.
    const QString &failureReason() const { return m_failureReason; }
    void setFailureReason(const QString &reason) { m_failureReason = reason; }

protected:
    void showNetworkActivity();
    void hideNetworkActivity();
    const std::atomic<bool> &cancelFlag() const { return m_printCancel; }

private:
    static QByteArray utf8OrNone(const QString &s) { return s.isNull() ? QByteArray() : s.toUtf8(); }

    std::atomic<bool> m_printCancel{false};
    QByteArray m_printerAddress;
    int m_port = 0;
    QByteArray m_rp;
    QByteArray m_queueName;
    bool m_activityShown = false;
    QString m_failureReason;
};

} // namespace tw
