#include "webdav/DAVDownloadController.h"

#include "webdav/WebDAVLogging.h"

#include <QNetworkReply>

#include <algorithm>

namespace tw {

namespace {

// A length as a header or a listing gives it; -1 when it is none.
qint64 lengthOf(const QByteArray &text)
{
    bool ok = false;
    const qint64 length = text.trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

} // namespace

DAVDownloadController::~DAVDownloadController()
{
    m_connection.reset();
    m_file.close();
}

bool DAVDownloadController::downloadStart()
{
    cancel();
    const QString url = m_node ? m_node->urlFullPath() : QString();
    const QUrl request(url);
    if (url.isEmpty() || !request.isValid() || request.host().isEmpty())
        return false;
    setContentPath({}); // the previous file goes, unless a job holds it
    m_signIn.reset();
    startRequest();
    return true;
}

void DAVDownloadController::startRequest()
{
    m_expected = -1;
    m_received = 0;
    m_listed = lengthOf(m_node->contentLength().toLatin1());
    URLRequest get;
    get.url = QUrl(m_node->urlFullPath());
    m_connection = std::make_unique<URLConnection>(get, static_cast<URLConnectionDelegate *>(this));
}

void DAVDownloadController::cancel()
{
    m_connection.reset();
    m_file.close();
}

void DAVDownloadController::didReceiveResponse(URLConnection &, const URLResponse &response)
{
    if (response.statusCode >= 400 && response.statusCode <= 599) {
        Error error;
        error.domain = errorDomain();
        error.code = response.statusCode;
        fail(error);
        return;
    }
    m_expected = lengthOf(response.header("Content-Length"));
    if (m_expected > 0)
        showProgress(0);
    else if (m_expected < 0)
        showBusy();
}

void DAVDownloadController::didReceiveData(URLConnection &, const QByteArray &data)
{
    if (!m_file.isOpen() && !openFile())
        return;
    if (m_file.write(data) != data.size()) {
        fail(fileError(m_file.errorString()));
        return;
    }
    m_received += data.size();
    if (m_expected > 0)
        showProgress(float(std::min(1.0, double(m_received) / double(m_expected))));
}

void DAVDownloadController::didFinishLoading(URLConnection &connection)
{
    if (m_received < m_listed) { // the server closed early
        fail(DAVSignIn::naming(cutShort(), connection.originalRequest().url));
        return;
    }
    m_connection.reset();
    if (!m_file.isOpen() && !openFile()) // an empty body gives an empty file
        return;
    if (!m_file.flush()) {
        fail(fileError(m_file.errorString()));
        return;
    }
    m_file.close();
    showProgress(1);
    m_signIn.succeeded();
    reportFinish();
}

// The size the body must reach: the larger of its announced length and the
// listing's size; -1 when neither is known.
qint64 DAVDownloadController::wholeLength() const { return std::max(m_expected, m_listed); }

// A body that ended before its end, counted.
Error DAVDownloadController::cutShort() const
{
    Error error;
    error.domain = URLConnection::errorDomain();
    error.code = QNetworkReply::RemoteHostClosedError;
    error.localizedDescription = wholeLength() < 0
        ? QStringLiteral("The server sent %1 bytes and stopped before the end").arg(m_received)
        : QStringLiteral("The server sent %1 of %2 bytes").arg(m_received).arg(wholeLength());
    return error;
}

void DAVDownloadController::didFailWithError(URLConnection &connection, const Error &error)
{
    // A transfer that fails in the middle of the body, or after a reply
    // that announced one (a chunked one cut included), has cut the file.
    const bool cut = (m_received > 0 || m_expected > 0) && (wholeLength() < 0 || m_received < wholeLength());
    const Error named = DAVSignIn::naming(cut ? cutShort() : error, connection.originalRequest().url);
    const bool asking = m_signIn.askAfterFailure(error, [this, url = connection.originalRequest().url](bool typed) {
        if (typed)
            startRequest();
        else
            fail(DAVSignIn::naming(DAVSignIn::cancelled(), url));
    });
    if (asking)
        cancel();
    else
        fail(named);
}

std::optional<URLCredential> DAVDownloadController::didReceiveAuthenticationChallenge(URLConnection &,
                                                                                      const URLAuthenticationChallenge &challenge)
{
    return m_signIn.answer(challenge);
}

bool DAVDownloadController::openFile()
{
    const QString name = m_node->contentName();
    const QString path = freshDownloadPath(name);
    if (path.isEmpty()) {
        fail(fileError(QStringLiteral("no file can be named \"%1\"").arg(name)));
        return false;
    }
    setContentPath(path);
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(fileError(m_file.errorString()));
        return false;
    }
    return true;
}

// The delegate is told last: it may destroy this controller.
void DAVDownloadController::fail(const Error &error)
{
    cancel();
    setContentPath({}); // a part of a file is no file to show

    qCWarning(lcWebDAV) << "download failed:" << error.description();
    reportFailure(error);
}

Error DAVDownloadController::fileError(const QString &what) const
{
    Error error;
    error.domain = fileErrorDomain();
    error.code = 512;
    error.localizedDescription = QStringLiteral("Can not write the downloaded file: %1").arg(what);
    return error;
}

} // namespace tw
