/*
 * Turns the web engine's network error numbers into platform codes and localized sentences, and
 * keeps such a sentence on a page object. The words are chosen by way of the platform code, so
 * errors that share a code share their words, a refused connection excepted. Writer and reader of
 * a page's failure meet only in one named property of the object.
 */
#include "platform/core/WebLoadFailure.h"

#include "platform/core/LocalizedStrings.h"

#include <QObject>
#include <QVariant>

namespace tw {

namespace {

const char *const kFailureProperty = "tidewrenLoadFailure";

} // namespace

int webErrorCodeForEngineError(int engineCode)
{
    // Chromium's network error numbers (net/base/net_error_list.h).
    switch (engineCode) {
    case -3:
        return WebError::Cancelled; // ABORTED
    case -6:
        return WebError::FileDoesNotExist; // FILE_NOT_FOUND
    case -7:
    case -118:
        return WebError::TimedOut; // TIMED_OUT, CONNECTION_TIMED_OUT
    case -10:
        return WebError::NoPermissionsToReadFile; // ACCESS_DENIED
    case -100:
    case -101:
        return WebError::NetworkConnectionLost; // CONNECTION_CLOSED, _RESET
    case -102:
    case -104:
        return WebError::CannotConnectToHost; // CONNECTION_REFUSED, _FAILED
    case -105:
    case -137:
        return WebError::CannotFindHost; // NAME_NOT_RESOLVED, NAME_RESOLUTION_FAILED
    case -106:
        return WebError::NotConnectedToInternet; // INTERNET_DISCONNECTED
    case -300:
        return WebError::BadURL; // INVALID_URL
    case -301:
    case -302:
        return WebError::UnsupportedURL; // DISALLOWED_URL_SCHEME, UNKNOWN_URL_SCHEME
    default:
        break;
    }
    // Takes what the switch left of -200 to -299: -201 counts as a certificate error, -300 has
    // already returned as a bad URL.
    if (engineCode <= -200 && engineCode > -300)
        return WebError::ServerCertificateUntrusted; // certificate errors
    return WebError::Unknown;
}

namespace {

// The key of the words for a failure.
const char *failureKey(int engineCode)
{
    // Tested ahead of the mapping, which gives -102 and -104 the same code and would lose the
    // difference.
    if (engineCode == -102)
        return "WebLoad_Refused"; // CONNECTION_REFUSED; other failed connections only say the server cannot be reached
    switch (webErrorCodeForEngineError(engineCode)) {
    case WebError::Cancelled:
        return "WebLoad_Stopped";
    case WebError::FileDoesNotExist:
        return "WebLoad_NoFile";
    case WebError::TimedOut:
        return "WebLoad_TimedOut";
    case WebError::NoPermissionsToReadFile:
        return "WebLoad_NoAccess";
    case WebError::NetworkConnectionLost:
        return "WebLoad_ConnectionLost";
    case WebError::CannotConnectToHost:
        return "WebLoad_Unreachable";
    case WebError::CannotFindHost:
        return "WebLoad_NoSuchHost";
    case WebError::NotConnectedToInternet:
        return "WebLoad_Offline";
    case WebError::BadURL:
        return "WebLoad_BadAddress";
    case WebError::UnsupportedURL:
        return "WebLoad_UnsupportedAddress";
    default:
        // Unknown errors and untrusted certificates end here; null makes webLoadFailureWords put
        // the engine's own words into the general sentence.
        return nullptr;
    }
}

} // namespace

QString webLoadFailureWords(int engineCode, const QUrl &url, const QString &engineWords)
{
    const char *key = failureKey(engineCode);
    if (!key)
        return localizedString(QStringLiteral("WebLoad_Other")).arg(engineWords);
    const QString where = url.host().isEmpty() ? url.toString(QUrl::PreferLocalFile) : url.host();
    // Unlike arg(), replace() quietly accepts a sentence that has no %1.
    return localizedString(QString::fromLatin1(key)).replace(QLatin1String("%1"), where);
}

QString joinedAfterSchemes(const QString &text)
{
    constexpr QChar kWordJoiner(0x2060);
    const QLatin1String separator("://");
    QString joined = text;
    // Each search starts just past the separator last found, so none is handled twice. The joiner
    // is invisible and forbids a line break, but it is a real character: the result is for display
    // and no longer works as an address.
    for (qsizetype at = joined.indexOf(separator); at >= 0; at = joined.indexOf(separator, at + separator.size()))
        joined.insert(at + separator.size(), kWordJoiner);
    return joined;
}

void setPageLoadFailure(QObject *page, const QString &words)
{
    // Setting an invalid QVariant removes a dynamic property, after which pageLoadFailure reads an
    // empty string. The page must not be null here, though the reader accepts that.
    page->setProperty(kFailureProperty, words.isEmpty() ? QVariant() : QVariant(words));
}

QString pageLoadFailure(const QObject *page) { return page ? page->property(kFailureProperty).toString() : QString(); }

} // namespace tw
