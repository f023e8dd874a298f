#pragma once
// Fetches one file of a WebDAV server with a GET over the one HTTP path
// (URLConnection) into a fresh private folder under tmp/, named by the
// node's decoded last path component ("a%20b.pdf" is stored as "a b.pdf").
//
// How a download ends, told once to the delegate:
// - finished: the whole body is written and closed (an empty body gives an
//   empty file); the bar shows 1;
// - failed: a reply status from 400 to 599 (domain errorDomain(), the
//   status as code; the transfer stops and the error page is not kept as
//   the file), a network or TLS failure, a refused sign-in, a name that is
//   no file name, a cut body, or a file that cannot be made or written; the
//   part that came is removed. A body is cut when it brings less than its
//   announced length or than the size the listing gave the node (whether
//   the connection ends or fails in it: "The server sent X of Y bytes", Y
//   the larger of the two), or when the connection fails once body bytes
//   have come (a chunked body cut: "The server sent X bytes and stopped
//   before the end" when no size is known);
// - cancelled: nothing is told.
// The bar moves from 0 to 1 while bytes arrive; when the reply announces no
// length it is shown busy. Lengths are 64-bit.
//
// Sign-in as DAVSignIn says; a failure names the host. Main thread only.
#include "platform/net/URLConnection.h"
#include "webdav/DAVNodeInfo.h"
#include "webdav/DAVSignIn.h"
#include "webdav/QMDownloadControllerBase.h"

#include <QFile>

#include <memory>

namespace tw {

class DAVDownloadController : public QMDownloadControllerBase, private URLConnectionDelegate {
public:
    // The domain of a reply status from 400 to 599.
    static QString errorDomain() { return QStringLiteral("com.vorlendix.serverResponse.error"); }
    // The domain of a file that cannot be made or written (code 512).
    static QString fileErrorDomain() { return QStringLiteral("NSCocoaErrorDomain"); }

    DAVDownloadController() = default;
    ~DAVDownloadController() override;

    const std::shared_ptr<DAVNodeInfo> &nodeInfo() const { return m_node; }
    void setNodeInfo(std::shared_ptr<DAVNodeInfo> node) { m_node = std::move(node); }
    const NetworkStrageAccount &networkStrageSupportModel() const { return m_signIn.account(); }
    void setNetworkStrageSupportModel(NetworkStrageAccount account) { m_signIn.setAccount(std::move(account)); }
    // Asks the user for a sign-in the account cannot give.
    void setSignInPrompt(DAVSignInPrompt prompt) { m_signIn.setPrompt(std::move(prompt)); }

    // Starts the download of the node (one still running is stopped first).
    // false, and nothing is told, when the node makes no URL.
    bool downloadStart();
    void cancel() override;
    bool isDownloading() const { return m_connection != nullptr; }

    // -1 when the reply announced no length.
    qint64 expectedLength() const { return m_expected; }
    qint64 receivedLength() const { return m_received; }

private:
    void didReceiveResponse(URLConnection &, const URLResponse &response) override;
    void didReceiveData(URLConnection &, const QByteArray &data) override;
    void didFinishLoading(URLConnection &) override;
    void didFailWithError(URLConnection &, const Error &error) override;
    std::optional<URLCredential> didReceiveAuthenticationChallenge(URLConnection &,
                                                                   const URLAuthenticationChallenge &challenge) override;
    void startRequest();
    // Makes the file on the first bytes; false when it cannot.
    bool openFile();
    // Stops the transfer, removes the file and tells the delegate.
    void fail(const Error &error);
    Error fileError(const QString &what) const;
    qint64 wholeLength() const;
    Error cutShort() const;

    std::shared_ptr<DAVNodeInfo> m_node;
    DAVSignIn m_signIn;
    std::unique_ptr<URLConnection> m_connection;
    QFile m_file;
    qint64 m_expected = -1;
    qint64 m_listed = -1; // the listing's size of the node
    qint64 m_received = 0;
};

} // namespace tw
