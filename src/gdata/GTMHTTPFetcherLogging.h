#pragma once
// The fetch log, for debugging: off unless turned on. Each run of the process
// gets a folder "<process>_log_<stamp>" (mode 0700) inside the logging
// directory (default "Library/Logs/GTMHTTPDebugLogs" under the application
// home), holding a text log per fetch ("fetch_N.txt"), the XML or image body
// of each reply ("fetch_N_response.xml"), and an HTML index of the run,
// "aperçu_http_log.html", linked as "<process>_log_newest.html". Files are
// private to the user (0600).
//
// Nothing secret is written: Authorization values keep their scheme only;
// cookie values, the token and secret fields of forms, URLs and JSON
// (access_token, refresh_token, id_token, client_secret, code, Passwd) and
// the password sign-in reply's Auth, SID and LSID lines become "_snip_".
// Everything in the index is HTML-escaped.
//
// Settings and the counter are shared by all threads (under one lock).
#include "platform/core/Error.h"
#include "platform/net/URLConnection.h"

#include <QString>
#include <optional>

namespace tw {

class GTMHTTPFetcher;

class GTMHTTPFetcherLogging {
public:
    static constexpr const char *kIndexFileName = "aperçu_http_log.html";

    static void setLoggingEnabled(bool enabled);
    static bool isLoggingEnabled();
    static void setLoggingToFileEnabled(bool enabled);
    static bool isLoggingToFileEnabled();
    static void setLoggingDirectory(const QString &path);
    static QString loggingDirectory();
    static void setLoggingProcessName(const QString &name);
    static QString loggingProcessName();
    static void setLoggingDateStamp(const QString &stamp);
    static QString loggingDateStamp();

    // Writes the log entry of the fetcher's current request and reply;
    // answers the text log (empty when logging is off).
    static QString logFetchWithError(const GTMHTTPFetcher &fetcher, const std::optional<Error> &error);

    // The redacted forms, also used by the index.
    static QString headersStringForDictionary(const HTTPHeaders &headers);
    static QString redactedText(const QString &text);
    static QString redactedURL(const QUrl &url);
    // JSON printed readably with its secrets snipped, else the bytes as text.
    static QString formattedStringFromData(const QByteArray &data, const QByteArray &contentType);
    // A body as text: JSON formatted, NUL and bytes from 128 shown as "_",
    // a multipart body part by part; "<<N bytes>>" when it is not text.
    static QString stringFromStreamData(const QByteArray &data, const QByteArray &contentType);
};

} // namespace tw
