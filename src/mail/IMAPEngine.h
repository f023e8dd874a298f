#pragma once
// One IMAP4 connection, blocking on the thread that uses it (the IMAP
// worker): one command at a time, each ended by its own tagged status line
// ("M%04X" tags from M0001) or by its reply's deadline: 10 s from the
// request, and 10 s more for every 64 KiB that came (IMAPReader), so that a
// server trickling its reply cannot hold the command.
//
// Transport security: with useSSL the connection is TLS from the start (port
// 993); without it (port 143) the engine upgrades with STARTTLS when the
// server offers it and otherwise refuses to send a password, unless the
// account holds the explicit "no encryption" choice. The certificate chain
// and host name are always verified, against the system CAs plus any CA
// added here; a pinned SHA-256 of the server's certificate (the account's
// "trust this certificate") accepts that certificate alone.
//
// Read-only: fetches use BODY.PEEK; \Seen is set only by markSeen, and
// nothing is ever deleted or expunged. Replies are bounded (see IMAPReader).
#include "mail/IMAPMailbox.h"
#include "mail/IMAPMessageHeader.h"
#include "mail/IMAPMessageStructure.h"
#include "mail/IMAPResponse.h"

#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>
#include <memory>
#include <optional>

class QSslSocket;

namespace tw {

struct IMAPFetchedHeader {
    int sequence = 0;
    IMAPMessageHeaderPtr header;
};

class IMAPEngine {
public:
    enum class Failure { None, Connection, TLS, Login, NotFound, Protocol, Decoding, Cut };
    // Values of sendCommand's status.
    enum Status { NoStatus = 0, StatusOK = 1, StatusNO = 2, StatusBAD = 3 };
    struct Reply {
        int status = NoStatus;
        QList<QByteArray> untagged; // whole responses, literals inline
        QByteArray tagged;
    };

    IMAPEngine();
    IMAPEngine(const QString &hostName, bool useSSL); // port 993 with SSL, else 143
    ~IMAPEngine();
    IMAPEngine(const IMAPEngine &) = delete;
    IMAPEngine &operator=(const IMAPEngine &) = delete;

    const QString &hostName() const { return m_hostName; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    bool useSSL() const { return m_useSSL; }
    int timeout() const { return m_timeout; }
    void setTimeout(int ms) { m_timeout = ms; }
    void setAllowPlaintext(bool allow) { m_allowPlaintext = allow; }
    void addCaCertificates(const QList<QSslCertificate> &cas) { m_cas += cas; }
    void setPinnedSha256(const QByteArray &hex) { m_pin = hex.toLower(); }
    int tagNo() const { return m_tagNo; }

    Failure lastFailure() const { return m_failure; }
    // After a TLS failure: SHA-256 (hex) of the certificate the server showed,
    // for the user to compare before choosing to trust it.
    const QByteArray &peerCertificateSha256() const { return m_peerSha256; }
    const QString &lastError() const { return m_error; }

    bool open(); // connects, secures and reads the greeting; false when already open
    // The same over a connected TCP descriptor, which the engine takes, in
    // place of connecting (fuzzing answers through one).
    bool openDescriptor(qintptr descriptor);
    void close();
    bool isOpen() const;

    bool loginWithUserID(const QString &user, const QString &password); // opens first
    bool logout(); // closes in every case
    std::optional<QList<IMAPMailbox>> obtainMailboxList();
    std::optional<IMAPSelectInfo> selectMailbox(const IMAPMailbox &mailbox);
    // Headers of messages first .. first + count - 1, each with its sequence number, in reply order.
    std::optional<QList<IMAPFetchedHeader>> fetchMessageHeadersInRange(int first, int count);
    // Sequence number -> UID.
    std::optional<QMap<int, QString>> fetchMessageUIDInRange(int first, int count);
    std::optional<IMAPMessageStructure> fetchMessageStructure(int uid);
    // The decoded text of the part, read in its charset; when the charset is
    // unknown or the bytes are not valid in it, read as decodeHeaderBytes
    // reads unlabelled bytes and *guessed set. Null when the fetch failed or
    // the transfer encoding is unknown.
    QString fetchMessageTextPlain(const IMAPMessageStructure &s, bool *guessed = nullptr);
    QString fetchMessageTextHTML(const IMAPMessageStructure &s, bool *guessed = nullptr);
    QString fetchMessageTextAtIndex(int uid, const QVariantMap &part, bool *guessed = nullptr);
    // Stores \Seen on one message (after its text was shown).
    bool markSeen(int uid);
    // Streams the attachment's bytes, decoded, into path (replacing it only
    // when complete). An attachment that is not whole fails as Cut, with
    // the reason, and path is left as it was: its base64 stops inside a
    // group of four, it is shorter than the size its part states, or it is
    // the message's last part and the message ends before its closing
    // boundary.
    bool fetchAttachmentAtIndex(int index, const IMAPMessageStructure &s, const QString &path);

    // Writes one command (ASCII text; `literals` replace each "\x01" in it as
    // IMAP literals) and reads the reply up to its tagged line.
    Reply sendCommand(const QByteArray &command, const QList<QByteArray> &literals = {}, LiteralStream *stream = nullptr);
    // An IMAP astring for a command: a quoted string, or "\x01" with the
    // value appended to literals for 8-bit text; nullopt for CR, LF or NUL.
    static std::optional<QByteArray> quoted(const QString &value, QList<QByteArray> &literals);

private:
    bool fail(Failure f, const QString &message);
    void makeSocket();
    bool greet(); // the greeting, then TLS as asked
    bool secure();
    QString handshakeFailure(bool tls);
    bool readGreeting();
    bool readCapabilities(const QByteArray &text);
    bool writeAll(const QByteArray &bytes);
    bool waitContinuation(const QByteArray &tag, Reply &reply);
    Reply finishReply(const QByteArray &tag, Reply reply, LiteralStream *stream);
    bool endsWithClosingBoundary(const IMAPMessageStructure &s);

    QString m_hostName;
    int m_port = 0;
    bool m_useSSL = false;
    bool m_allowPlaintext = false;
    int m_tagNo = 1;
    int m_timeout = 10000;
    QList<QSslCertificate> m_cas;
    QByteArray m_pin;
    QByteArray m_peerSha256;
    QList<QByteArray> m_capabilities;
    std::unique_ptr<QSslSocket> m_socket;
    std::unique_ptr<IMAPReader> m_reader;
    Failure m_failure = Failure::None;
    QString m_error;
};

} // namespace tw
