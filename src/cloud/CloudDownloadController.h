#pragma once
// Fetches one item of a cloud service into a local file and tells a
// delegate, so that the file viewer shows and prints it as it shows a
// WebDAV download. Three kinds: a Google Docs document exported as PDF, a
// Dropbox file, and an Evernote note written as an HTML file.
//
// The file: each start takes a local path (made by downloadPathFor: a fresh
// private folder under tmp/ and one sanitised file name) and holds the file
// there through the base; a new path lets go of the old file, the same path
// keeps it until the new transfer replaces it, and destroying the controller
// removes it. Bytes stream to a private temporary file that replaces it only
// when the whole body has arrived: a cancel leaves no file of this start,
// and a failure lets go of the path's file too. Only files are removed,
// never a folder with anything in it.
//
// What the delegate is told, each at most once per start and never after a
// cancel or a new start:
// - finished (with the content path), queued to the next event-loop turn;
// - failed (with the client's error), queued likewise;
// - progress, at once, 0 to 1 (clamped, 64-bit counts); the bar shows it.
//   An export whose reply gives no length (or 0) shows the bar busy and
//   tells no progress; the Dropbox client reports none for such a reply.
// dlType() is back at kDownloadIdle before finished or failed is told, and
// the delegate may destroy the controller inside any call.
//
// Main thread only.
#include "platform/core/NotificationCenter.h"
#include "webdav/QMDownloadControllerBase.h"
#include "dropbox/DBRestClient.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tw {

class EvernoteManager;
class GDataEntryBase;
class GTMHTTPFetcher;

class CloudDownloadController : public QMDownloadControllerBase, private DBRestClientDelegate {
public:
    enum DownloadType : int {
        kDownloadGoogleDocs = 0,
        kDownloadDropbox = 1,
        kDownloadEvernote = 2,
        kDownloadIdle = 3, // idle, finished, failed or cancelled
    };

    // The error of an Evernote note that could not be had (code: the manager's).
    static QString evernoteErrorDomain() { return QStringLiteral("com.vorlendix.evernote.download.error"); }

    CloudDownloadController();
    ~CloudDownloadController() override;

    int dlType() const { return m_dlType; }

    // delegate: a QObject that is a QMDownloadControllerBaseDelegate, or
    // nullptr. Every start first cancels what runs.

    // Exports a Google Docs entry as PDF. paperSize: a type of
    // GoogleDocsManager::paperNameFromType; portrait: the orientation.
    // false, with nothing told, when the entry has no content address.
    template <class Delegate>
    bool downloadAtPath(const QString &path, Delegate delegate, const std::shared_ptr<GDataEntryBase> &entry,
                        std::optional<int> paperSize = {}, std::optional<bool> portrait = {})
    {
        begin(path, delegate, kDownloadGoogleDocs);
        return startGoogleDocs(entry, paperSize, portrait);
    }
    // Loads a Dropbox file (its path in the account). false, with nothing
    // told, when Dropbox is not linked.
    template <class Delegate> bool downloadAtPath(const QString &path, Delegate delegate, const QString &dropboxPath)
    {
        begin(path, delegate, kDownloadDropbox);
        return startDropbox(dropboxPath);
    }
    // Asks the manager for the note and writes its content as the file.
    // false, with nothing told, when path or guid is empty.
    template <class Delegate>
    bool downloadAtPath(const QString &path, Delegate delegate, const QString &guid,
                        std::shared_ptr<EvernoteManager> evernoteManager)
    {
        begin(path, delegate, kDownloadEvernote);
        return startEvernote(guid, std::move(evernoteManager));
    }

    // Stops what runs; tells the delegate nothing.
    void cancel() override;

    // Where a list screen downloads an item called title: a fresh private
    // folder under tmp/ and the title as one file name, with extension
    // (without its dot) appended when given. "/" and NUL become "_", leading
    // dots go, a name that is then empty is replaced by "download", and a
    // long name is cut to kMaxNameBytes of UTF-8, keeping the extension: the
    // given one, else the title's own (1 to 10 letters and digits after its
    // last dot).
    // Empty when no folder can be made.
    static QString downloadPathFor(const QString &title, const QString &extension = {});
    // The file name downloadPathFor gives title (no folder is made).
    static QString sanitizedFileName(const QString &title, const QString &extension = {});
    static constexpr int kMaxNameBytes = 200;

private:
    template <class Delegate> void begin(const QString &path, Delegate delegate, DownloadType type)
    {
        cancel();
        setDelegate(delegate);
        setContentPath(path);
        m_dlType = type;
    }

    bool startGoogleDocs(const std::shared_ptr<GDataEntryBase> &entry, std::optional<int> paperSize,
                         std::optional<bool> portrait);
    bool startDropbox(const QString &dropboxPath);
    // Defined with the Evernote kind (CloudDownloadEvernote.cpp).
    bool startEvernote(const QString &guid, std::shared_ptr<EvernoteManager> evernoteManager);
    void cancelEvernote();
    void CDC_EvernoteManagerGetNoteDidEndNotification(const Notification &notification);

    // The delegate senders: state first, then the delegate (which may
    // destroy this controller). Queued ones are dropped by cancel().
    void CDC_SendDidFinishDelegate();
    void CDC_SendDidFaildDelegate(const Error &error);
    // progress is clamped to [0, 1]; NaN reads as 0.
    void CDC_SendDownloadProgressDelegate(float progress);
    void queueFinish();
    void queueFailure(const Error &error);

    // The export's progress from its byte counts; busy when the length is unknown.
    void CDC_FetcherReceivedData(const GTMHTTPFetcher &fetcher);

    void restClientLoadedFile(DBRestClient *client, const QString &destPath) override;
    void restClientLoadProgress(DBRestClient *client, float progress, const QString &destPath) override;
    void restClientLoadFileFailedWithError(DBRestClient *client, const Error &error) override;

    int m_dlType = kDownloadIdle;
    QString m_dlFileInfo;
    std::shared_ptr<GTMHTTPFetcher> m_gDocsFetcher;
    std::unique_ptr<DBRestClient> m_restClient;
    // The Evernote kind: the manager asked for the note (held only while it
    // is awaited), the guid asked for, and the observer of its answer.
    std::shared_ptr<EvernoteManager> m_evernoteManager;
    QString m_evernoteGuid;
    NotificationCenter::Token m_evernoteObserver;
    // Queued reports go with it: cancel() replaces it, so a report queued
    // by an earlier start is never delivered.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace tw
