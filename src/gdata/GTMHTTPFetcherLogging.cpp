/*
 * Turns one fetch, with its request, reply and error, into a plain text log and, when file logging
 * is on, into files in a folder for the run. logFetchWithError drives it: it takes a number from
 * the shared settings, builds the text, saves an XML or image reply, appends an entry to the HTML
 * index and points a link at that index. Headers, URLs and text bodies go through the redacting
 * helpers, which choose by header name or content type. The settings other than the on/off switch
 * sit behind one mutex that their accessors lock themselves, so no accessor may be called while
 * holding it.
 */
#include "gdata/GTMHTTPFetcherLogging.h"
#include "gdata/GDataLogging.h"

#include "gdata/GTMHTTPFetcher.h"
#include "platform/core/AppHome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QUrlQuery>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

const QString kSnip = QStringLiteral("_snip_");

// An empty string here means "use the default": the process name and date stamp are worked out and
// stored at the first read, the directory is worked out at each read.
struct Settings {
    std::mutex mutex;
    bool toFile = true;
    QString directory;
    QString processName;
    QString dateStamp;
    // Raised before use, so the first fetch of a run is number 1.
    int counter = 0;
    // Keeps the "logging to" message to one per directory; setLoggingDirectory clears it so that a
    // new directory is announced too.
    bool hasAnnouncedDirectory = false;
};

Settings &settings()
{
    // A function-local static is built at first use, and the language makes that safe when several
    // threads arrive together.
    static Settings s;
    return s;
}

// Kept outside Settings as an atomic, so that a fetch with logging off costs one load and no lock.
std::atomic<bool> g_enabled{false};

// Names whose values never reach a log, in forms, URL queries and JSON.
const QStringList &secretNames()
{
    // redactedText joins these with "|" into a pattern, so a name holding regular expression
    // characters would have to be escaped there first.
    static const QStringList names = {QStringLiteral("access_token"), QStringLiteral("refresh_token"),
                                      QStringLiteral("id_token"),     QStringLiteral("client_secret"),
                                      QStringLiteral("code"),         QStringLiteral("code_verifier"),
                                      QStringLiteral("Passwd"),       QStringLiteral("assertion"),
                                      QStringLiteral("oauth_token"),  QStringLiteral("token")};
    return names;
}

bool isSecretName(const QString &name) { return secretNames().contains(name, Qt::CaseInsensitive); }

// mkdir -p, each new folder 0700.
bool makeDirectoryUpToPath(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    // Parents are made first, by recursion that ends at the nearest folder that exists. For
    // "/a/b/c" with only "/a" present, "/a/b" is made and then "/a/b/c".
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !makeDirectoryUpToPath(parent))
        return false;
    // EEXIST counts as success because another thread or process may make the folder between the
    // isDir test and this call.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

// Writes (or appends) a file only the user can read; never through a link.
bool writePrivately(const QString &path, const QByteArray &bytes, bool append)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (fd < 0)
        return false;
    qint64 done = 0;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped: if 6 of
    // 10 bytes are taken, the next call offers the 4 from offset 6. An interrupted call is
    // repeated; any other failure ends the loop and leaves the part already written in the file.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    return done == bytes.size();
}

// Walks objects and arrays recursively and returns a changed copy. The value of a secret name is
// replaced whole, even when it is an object or array, so nothing nested under it is visited; other
// scalars come back as they are.
QJsonValue redactedJSON(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = isSecretName(it.key()) ? QJsonValue(kSnip) : redactedJSON(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = redactedJSON(*it);
        return array;
    }
    return value;
}

std::optional<QJsonDocument> jsonDocument(const QByteArray &data, const QByteArray &contentType)
{
    // The prefix test lets parameters through, as in "application/json; charset=UTF-8". Bodies of
    // up to 5 bytes, such as "{}", are not parsed, and callers then treat them as plain text.
    if (!contentType.toLower().startsWith("application/json") || data.size() <= 5)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

// "name=value; attributes" with the value snipped.
QString redactedCookie(const QString &value)
{
    // "SID=abc; Path=/; HttpOnly" becomes "SID=_snip_; Path=/; HttpOnly": the first pair is
    // snipped whatever its name, parts without "=" stay, and later pairs stay only if they carry
    // one of the listed attribute names.
    QStringList parts = value.split(u';');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf(u'=');
        // Every pair of a Cookie field is a cookie; only the first of a Set-Cookie.
        if (eq >= 0 &&
            (i == 0 ||
             !parts[i].trimmed().contains(QRegularExpression(QStringLiteral("^(?i)(path|domain|expires|max-age|samesite)=")))))
            parts[i] = parts[i].left(eq + 1) + kSnip;
    }
    return parts.join(u';');
}

QString redactedHeaderValue(const QByteArray &name, const QByteArray &value)
{
    const QString text = QString::fromLatin1(value);
    if (name.compare("Authorization", Qt::CaseInsensitive) == 0 ||
        name.compare("Proxy-Authorization", Qt::CaseInsensitive) == 0) {
        // "Bearer abc" becomes "Bearer _snip_". Without a blank there is no telling scheme from
        // credential, so the whole value goes.
        const qsizetype blank = text.indexOf(u' ');
        return blank < 0 ? kSnip : text.left(blank + 1) + kSnip;
    }
    if (name.compare("Cookie", Qt::CaseInsensitive) == 0 || name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
        return redactedCookie(text);
    // A redirect target can carry tokens in its query, so it is redacted as a URL and not as loose
    // text.
    if (name.compare("Location", Qt::CaseInsensitive) == 0)
        return GTMHTTPFetcherLogging::redactedURL(QUrl::fromEncoded(value));
    return GTMHTTPFetcherLogging::redactedText(text);
}

bool hasHeader(const HTTPHeaders &headers, const char *name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString responseFileExtension(const QByteArray &contentType)
{
    // Parameters are cut off first, so "text/xml; charset=UTF-8" still gives "xml". The Atom type
    // is named on its own because it ends in "+xml", not "/xml". An empty result means that the
    // body gets no file of its own.
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    if (type == "application/atom+xml" || type.endsWith("/xml"))
        return QStringLiteral("xml");
    if (type == "image/jpeg")
        return QStringLiteral("jpg");
    if (type == "image/gif")
        return QStringLiteral("gif");
    if (type == "image/png")
        return QStringLiteral("png");
    return {};
}

QString esc(const QString &text) { return text.toHtmlEscaped(); }

// The request body as the fetcher sent it: post data, else the captured stream.
QByteArray requestBody(const GTMHTTPFetcher &fetcher)
{
    // The test is for null, not empty: post data that was set to zero bytes still counts as the
    // body, and the stream is not consulted.
    return fetcher.postData().isNull() ? fetcher.loggedStreamData() : fetcher.postData();
}

// What logFetchWithError settles once per fetch, so that the file names, the index links and the
// date printed in both logs agree.
struct Entry {
    int number = 0;
    QString runFolder;
    QString date;
};

QString textLog(const GTMHTTPFetcher &fetcher, const std::optional<Error> &error, const QString &date)
{
    const URLRequest &request = fetcher.request();
    const QByteArray body = requestBody(fetcher);
    QString log;
    if (!fetcher.comment().isEmpty())
        log += fetcher.comment() + u'\n';
    log += date + u'\n';
    // The two-string form of arg fills both places in one pass. With chained calls, a "%20" in the
    // URL could be taken for a place marker by the next call.
    log += QStringLiteral("Request: %1 %2\n")
               .arg(QString::fromLatin1(request.httpMethod), GTMHTTPFetcherLogging::redactedURL(request.url));
    log += QStringLiteral("Request headers:\n%1\n").arg(GTMHTTPFetcherLogging::headersStringForDictionary(request.headers));
    // The body is filled in by the last arg call, so percent signs inside it are not read as place
    // markers.
    if (!body.isEmpty())
        log += QStringLiteral("Request body: (%1 bytes)\n%2\n")
                   .arg(body.size())
                   .arg(GTMHTTPFetcherLogging::stringFromStreamData(body, request.value("Content-Type")));
    if (const auto &response = fetcher.response()) {
        log += QStringLiteral("Response: status %1\n").arg(response->statusCode);
        log +=
            QStringLiteral("Response headers:\n%1\n").arg(GTMHTTPFetcherLogging::headersStringForDictionary(response->headers));
        const QByteArray &data = fetcher.downloadedData();
        // Matters only when no data is at hand although bytes were received: a length of 5000 then
        // prints as "(5000 bytes)" and "<<5000 bytes>>", since the one argument fills both places.
        const quint64 length = fetcher.downloadedLength();
        if (!data.isEmpty())
            log += QStringLiteral("Response body: (%1 bytes)\n%2\n")
                       .arg(data.size())
                       .arg(GTMHTTPFetcherLogging::stringFromStreamData(data, response->header("Content-Type")));
        else if (length > 0)
            log += QStringLiteral("Response body: (%1 bytes)\n<<%1 bytes>>\n").arg(length);
    }
    if (error)
        log += QStringLiteral("Error: %1\n").arg(error->description());
    log += QStringLiteral("-----------------------------------------------------------\n");
    return log;
}

QString indexEntry(const GTMHTTPFetcher &fetcher, const std::optional<Error> &error, const Entry &entry, const QString &savedBody)
{
    const URLRequest &request = fetcher.request();
    QString html =
        QStringLiteral("%1 &nbsp;&nbsp; <b>%2</b> &nbsp;&nbsp; <a href=\"fetch_%3.txt\">request/response log</a><br>\n")
            .arg(esc(entry.date), esc(fetcher.comment()))
            .arg(entry.number);
    html += QStringLiteral("<b>request:</b> %1 <code>%2</code><br>\n")
                .arg(esc(QString::fromLatin1(request.httpMethod)), esc(GTMHTTPFetcherLogging::redactedURL(request.url)));
    // Joined into the page without escaping, so only fixed strings may be added here.
    QStringList marks; // HTML already
    if (hasHeader(request.headers, "Authorization"))
        marks << (request.url.scheme() == QLatin1String("http") ? QStringLiteral("&#9888; authorized, non-SSL")
                                                                : QStringLiteral("authorized"));
    for (const char *name : {"Cookie", "If-Match", "If-None-Match"})
        if (hasHeader(request.headers, name))
            marks << QString::fromLatin1(name);
    html += QStringLiteral("&nbsp;&nbsp; headers: %1 %2<br>\n").arg(request.headers.size()).arg(marks.join(QStringLiteral(", ")));
    const QByteArray body = requestBody(fetcher);
    if (!body.isEmpty())
        html += QStringLiteral("&nbsp;&nbsp; body: <pre>%1</pre>\n")
                    .arg(esc(GTMHTTPFetcherLogging::stringFromStreamData(body, request.value("Content-Type"))));
    if (const auto &response = fetcher.response()) {
        const int status = response->statusCode;
        QString statusText = QString::number(status);
        if (const auto json = jsonDocument(fetcher.downloadedData(), response->header("Content-Type"));
            json && json->object().value(QStringLiteral("error")).isObject()) {
            // Read from the parsed reply before redaction, as "code" is among the secret names and
            // the error number would otherwise be snipped. A 404 whose error object has code 404
            // and message "Not Found" shows as "404 404 Not Found". Going through a variant
            // accepts the code as a number or a string.
            const QJsonObject e = json->object().value(QStringLiteral("error")).toObject();
            statusText += QStringLiteral(" %1 %2").arg(e.value(QStringLiteral("code")).toVariant().toString(),
                                                       e.value(QStringLiteral("message")).toString());
        }
        html += status >= 400
            ? QStringLiteral("<b>response:</b> <font color=\"red\">&#9873; status %1</font><br>\n").arg(esc(statusText))
            : QStringLiteral("<b>response:</b> status %1<br>\n").arg(esc(statusText));
        // Shown only when the reply's URL differs from the one requested, so ordinary entries stay
        // short.
        if (response->url != request.url)
            html += QStringLiteral("&nbsp;&nbsp; URL: <code>%1</code><br>\n")
                        .arg(esc(GTMHTTPFetcherLogging::redactedURL(response->url)));
        if (response->hasHeader("Set-Cookie"))
            html += QStringLiteral("&nbsp;&nbsp; sets cookies<br>\n");
        if (status >= 300 && status < 400 && response->hasHeader("Location"))
            html += QStringLiteral("&nbsp;&nbsp; redirects to <code>%1</code><br>\n")
                        .arg(esc(redactedHeaderValue("Location", response->header("Location"))));
    }
    if (error)
        html += QStringLiteral("<b>error:</b> %1<br>\n").arg(esc(error->description()));
    // Names come from saveResponseBody, so one that does not end in ".xml" is a jpg, gif or png
    // and can be shown as an image. The link is a bare file name because the index lies in the
    // same folder.
    if (!savedBody.isEmpty()) {
        if (savedBody.endsWith(QStringLiteral(".xml")))
            html += QStringLiteral("<a href=\"%1\">response data</a><br>\n").arg(esc(savedBody));
        else
            html += QStringLiteral("<img src=\"%1\" height=\"64\" alt=\"response image\"><br>\n").arg(esc(savedBody));
    }
    html += QStringLiteral("<br><hr><p>\n");
    return html;
}

// The reply body as a file beside the log, for XML and images.
QString saveResponseBody(const GTMHTTPFetcher &fetcher, const Entry &entry)
{
    // Returns the bare file name, or an empty string if there is no reply, no data, no known
    // extension or the write failed; indexEntry then leaves out the link.
    const auto &response = fetcher.response();
    const QByteArray &data = fetcher.downloadedData();
    if (!response || data.isEmpty())
        return {};
    const QString extension = responseFileExtension(response->header("Content-Type"));
    if (extension.isEmpty())
        return {};
    const QString name = QStringLiteral("fetch_%1_response.%2").arg(entry.number).arg(extension);
    // XML is text and gets its secret fields snipped; image bytes must go out unchanged, as a trip
    // through QString would damage them.
    const QByteArray bytes =
        extension == QLatin1String("xml") ? GTMHTTPFetcherLogging::redactedText(QString::fromUtf8(data)).toUtf8() : data;
    if (!writePrivately(entry.runFolder + u'/' + name, bytes, false)) {
        qCWarning(lcGData, "%s logging write error:%s (%s)", qPrintable(GTMHTTPFetcherLogging::loggingProcessName()),
                  qPrintable(name), strerror(errno));
        return {};
    }
    return name;
}

} // namespace

void GTMHTTPFetcherLogging::setLoggingEnabled(bool enabled) { g_enabled = enabled; }
bool GTMHTTPFetcherLogging::isLoggingEnabled() { return g_enabled; }

void GTMHTTPFetcherLogging::setLoggingToFileEnabled(bool enabled)
{
    std::lock_guard lock(settings().mutex);
    settings().toFile = enabled;
}

bool GTMHTTPFetcherLogging::isLoggingToFileEnabled()
{
    std::lock_guard lock(settings().mutex);
    return settings().toFile;
}

void GTMHTTPFetcherLogging::setLoggingDirectory(const QString &path)
{
    std::lock_guard lock(settings().mutex);
    settings().directory = path;
    settings().hasAnnouncedDirectory = false;
}

QString GTMHTTPFetcherLogging::loggingDirectory()
{
    std::lock_guard lock(settings().mutex);
    // The default is not stored, so it follows the application home and comes back when an empty
    // path is set.
    return settings().directory.isEmpty() ? AppHome::root() + QStringLiteral("/Library/Logs/GTMHTTPDebugLogs")
                                          : settings().directory;
}

void GTMHTTPFetcherLogging::setLoggingProcessName(const QString &name)
{
    std::lock_guard lock(settings().mutex);
    settings().processName = name;
}

QString GTMHTTPFetcherLogging::loggingProcessName()
{
    std::lock_guard lock(settings().mutex);
    // Blanks are replaced only in the derived name, so "My App" becomes "My_App"; a name given to
    // setLoggingProcessName is used as it stands. Setting an empty name brings the derived one
    // back at the next call.
    if (settings().processName.isEmpty()) {
        QString name = QCoreApplication::applicationName();
        if (name.isEmpty())
            name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        settings().processName = name.replace(u' ', u'_');
    }
    return settings().processName;
}

void GTMHTTPFetcherLogging::setLoggingDateStamp(const QString &stamp)
{
    std::lock_guard lock(settings().mutex);
    settings().dateStamp = stamp;
}

QString GTMHTTPFetcherLogging::loggingDateStamp()
{
    std::lock_guard lock(settings().mutex);
    // Stored at the first call, because a stamp taken anew for each fetch would give each its own
    // run folder. The hour is on the 12-hour clock: 3 July at 14:05:09 gives "7-03_02-05-09PM".
    // The C locale keeps the form the same for all users.
    if (settings().dateStamp.isEmpty())
        settings().dateStamp = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("M-dd_hh-mm-ssAP"));
    return settings().dateStamp;
}

QString GTMHTTPFetcherLogging::headersStringForDictionary(const HTTPHeaders &headers)
{
    HTTPHeaders sorted = headers;
    // The sort must be stable so that repeated fields, such as several Set-Cookie lines, keep the
    // order in which they came.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    QString text;
    for (const auto &h : sorted)
        text += QStringLiteral("  %1: %2\n").arg(QString::fromLatin1(h.first), redactedHeaderValue(h.first, h.second));
    return text;
}

// Form fields and key=value reply lines of secret names.
QString GTMHTTPFetcherLogging::redactedText(const QString &text)
{
    // A name counts only at the start or after "&", "?" or white space, and its value runs to the
    // next "&", white space or quote. "n=1&code=4/x&m=2" becomes "n=1&code=_snip_&m=2", while
    // "barcode=7" stays. The leading character and the name's spelling are captured so that the
    // replacement can put them back.
    static const QRegularExpression formField(QStringLiteral("(^|[&?\\s])(%1)=[^&\\s\"]*").arg(secretNames().join(u'|')),
                                              QRegularExpression::CaseInsensitiveOption);
    // Here the value is the whole rest of the line, and multiline mode lets "^" and "$" match at
    // each line. Unlike the form fields, these names are matched by exact case.
    static const QRegularExpression replyLine(QStringLiteral("^(Auth|SID|LSID|Token)=.*$"), QRegularExpression::MultilineOption);
    QString redacted = text;
    redacted.replace(formField, QStringLiteral("\\1\\2=") + kSnip);
    redacted.replace(replyLine, QStringLiteral("\\1=") + kSnip);
    return redacted;
}

QString GTMHTTPFetcherLogging::redactedURL(const QUrl &url)
{
    if (!url.hasQuery())
        return url.toString(QUrl::FullyEncoded);
    QUrlQuery query(url);
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
    // Only values change; names and order stay, so "?access_token=abc&alt=json" becomes
    // "?access_token=_snip_&alt=json".
    for (auto &item : items)
        if (isSecretName(item.first))
            item.second = kSnip;
    query.setQueryItems(items);
    QUrl copy = url;
    copy.setQuery(query);
    copy.setUserInfo({});
    return copy.toString(QUrl::FullyEncoded);
}

QString GTMHTTPFetcherLogging::formattedStringFromData(const QByteArray &data, const QByteArray &contentType)
{
    if (const auto document = jsonDocument(data, contentType)) {
        // redactedJSON works on values, so the document is unwrapped to its object or array and
        // wrapped again for printing.
        const QJsonValue root =
            redactedJSON(document->isObject() ? QJsonValue(document->object()) : QJsonValue(document->array()));
        const QJsonDocument out = root.isObject() ? QJsonDocument(root.toObject()) : QJsonDocument(root.toArray());
        return QString::fromUtf8(out.toJson(QJsonDocument::Indented));
    }
    return redactedText(QString::fromUtf8(data));
}

QString GTMHTTPFetcherLogging::stringFromStreamData(const QByteArray &data, const QByteArray &contentType)
{
    // Tested on the raw bytes, before the cleaning below would turn the non-ASCII letters of valid
    // JSON into underscores.
    if (jsonDocument(data, contentType))
        return formattedStringFromData(data, contentType);
    QByteArray cleaned = data;
    for (char &c : cleaned)
        if (c == 0 || static_cast<unsigned char>(c) >= 128)
            c = '_';
    if (cleaned.startsWith("--")) {
        // A multipart body: text parts shown, binary parts by their headers and size.
        const QByteArray boundary = cleaned.left(cleaned.indexOf('\n')).trimmed();
        QStringList parts;
        qsizetype start = 0;
        while (start < data.size()) {
            // The search starts past the delimiter that opens this part, so each round moves
            // forward and the loop ends. Parts are cut from the raw data and keep their delimiter
            // line, which is why joining them with nothing between restores the layout.
            qsizetype next = data.indexOf(boundary, start + boundary.size());
            if (next < 0)
                next = data.size();
            const QByteArray part = data.mid(start, next - start);
            const QString text = QString::fromUtf8(part);
            // Only valid UTF-8 survives decoding and encoding unchanged, so a mismatch marks the
            // part as binary.
            if (text.toUtf8() == part) {
                parts << redactedText(text);
            } else {
                // The blank line after the part's headers takes 4 bytes. In a part of 200 bytes
                // with it at offset 60, the first 60 bytes are shown, followed by "<<136 bytes>>".
                const qsizetype headerEnd = part.indexOf("\r\n\r\n");
                parts << QStringLiteral("%1\n<<%2 bytes>>\n")
                             .arg(QString::fromLatin1(part.left(std::max<qsizetype>(headerEnd, 0))))
                             .arg(part.size() - std::max<qsizetype>(headerEnd + 4, 0));
            }
            start = next;
        }
        return parts.join(QString());
    }
    const QString text = QString::fromUtf8(cleaned);
    return redactedText(text);
}

QString GTMHTTPFetcherLogging::logFetchWithError(const GTMHTTPFetcher &fetcher, const std::optional<Error> &error)
{
    if (!isLoggingEnabled())
        return {};
    // These three accessors lock the settings themselves, so they have to run before the lock is
    // taken below.
    const QString directory = loggingDirectory();
    const QString process = loggingProcessName();
    const QString stamp = loggingDateStamp();
    Entry entry;
    entry.runFolder = directory + QStringLiteral("/%1_log_%2").arg(process, stamp);
    entry.date = QDateTime::currentDateTime().toString(Qt::ISODate);
    bool toFile = false;
    bool announce = false;
    {
        std::lock_guard lock(settings().mutex);
        // Taken under the lock, so fetches logged at the same time on several threads get
        // different numbers and file names. The number is used up even when no file is written.
        entry.number = ++settings().counter;
        toFile = settings().toFile;
        // Worked out before the flag is set on the next line, so just one caller per directory
        // sees it true.
        announce = toFile && !settings().hasAnnouncedDirectory;
        settings().hasAnnouncedDirectory = settings().hasAnnouncedDirectory || toFile;
    }
    const QString log = textLog(fetcher, error, entry.date);
    if (!toFile)
        return log;
    // Failure to make the folder costs only the files; the caller still gets the text.
    if (!makeDirectoryUpToPath(entry.runFolder))
        return log;
    // Has to come before the index entry, which links to the saved file by the name returned here.
    const QString savedBody = saveResponseBody(fetcher, entry);
    const QString index = entry.runFolder + u'/' + QString::fromUtf8(kIndexFileName);
    // The page head goes in once, when the run's index does not exist yet; each later fetch only
    // appends its entry.
    if (!QFileInfo::exists(index)) {
        const QString head = QStringLiteral("<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">"
                                            "<title>%1 HTTP fetch log %2</title></head><body>\n")
                                 .arg(esc(process), esc(stamp));
        writePrivately(index, head.toUtf8(), true);
    }
    writePrivately(index, indexEntry(fetcher, error, entry, savedBody).toUtf8(), true);
    writePrivately(entry.runFolder + QStringLiteral("/fetch_%1.txt").arg(entry.number), log.toUtf8(), false);
    // symlink fails if the name is taken, so the link left by an earlier fetch or run is removed
    // first.
    const QString newest = directory + QStringLiteral("/%1_log_newest.html").arg(process);
    ::unlink(QFile::encodeName(newest).constData());
    // Relative to the logging directory, where the link itself lies, so the link still works if
    // that directory is moved as a whole.
    const QString target = QStringLiteral("%1_log_%2/").arg(process, stamp) + QString::fromUtf8(kIndexFileName);
    ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(newest).constData());
    if (announce)
        qCInfo(lcGData, "GTMHTTPFetcher logging to \"%s\"", qPrintable(directory));
    return log;
}

} // namespace tw
