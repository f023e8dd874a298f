#pragma once
// Why a web page could not be loaded, in a person's words, and where a web
// view's page keeps it: the view that loads the page and the capture that
// prints what the view shows are told apart (the capture has only the
// engine's view), so the reason rides on the engine's page object.
#include <QString>
#include <QUrl>

class QObject;

namespace tw {

// A failed load, with the phone platform's code (negative, URL-loading
// domain) and the web engine's own.
struct WebError {
    static constexpr int Cancelled = -999;
    static constexpr int TimedOut = -1001;
    static constexpr int UnsupportedURL = -1002;
    static constexpr int CannotFindHost = -1003;
    static constexpr int CannotConnectToHost = -1004;
    static constexpr int NetworkConnectionLost = -1005;
    static constexpr int NotConnectedToInternet = -1009;
    static constexpr int BadURL = -1000;
    static constexpr int Unknown = -1;
    static constexpr int FileDoesNotExist = -1100;
    static constexpr int NoPermissionsToReadFile = -1102;
    static constexpr int ServerCertificateUntrusted = -1202;

    int code = 0; // the platform's code, above
    int engineCode = 0; // the web engine's own (negative network error)
    QString description; // in a person's words
    QUrl url;
};

// The platform code for a web engine network error.
int webErrorCodeForEngineError(int engineCode);

// The words for the web engine's network error number (negative) met
// loading url; engineWords (the engine's own name of the error) stand in
// the words of an error without words of its own.
QString webLoadFailureWords(int engineCode, const QUrl &url, const QString &engineWords);

// A text for a person to read with its addresses kept whole where it
// wraps after their scheme: no "http://" at a line's end and the host on
// the next.
QString joinedAfterSchemes(const QString &text);

// What the page object's last load left on show instead of the page: the
// words of its failure, empty when it shows the page (or a part of it).
void setPageLoadFailure(QObject *page, const QString &words);
QString pageLoadFailure(const QObject *page);

} // namespace tw
