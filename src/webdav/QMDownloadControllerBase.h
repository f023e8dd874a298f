#pragma once
// The common base of the controllers that fetch one file to show and print
// it (a WebDAV file, a cloud service's file). It fixes where the file lies,
// how progress is shown, how the end is told and how long the file lives.
//
// The file lies alone in a fresh private folder under tmp/, named by one
// path component; a name that is no plain file name ("", ".", "..", or one
// holding "/", "\" or NUL) is refused. The file is held through a shared
// handle (DownloadedFile): the controller holds one, and a print job that
// still reads the file holds another, so the file (and its folder, once
// empty) goes when the last holder lets go. A folder is never removed with
// anything in it.
//
// The delegate and the progress bar are held by QPointer: one that is
// destroyed first is simply no longer told anything. Destroying the
// controller cancels its transfer (the subclass's destructor does) and lets
// go of the file. Main thread only.
#include "platform/core/Error.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>

namespace tw {

class QMDownloadControllerBase;

// Told how a download ends. Every method is optional.
class QMDownloadControllerBaseDelegate {
public:
    virtual ~QMDownloadControllerBaseDelegate() = default;
    // The whole file is written and closed; path is the contentPath.
    virtual void downloadControllerDonwloadDidFinish(QMDownloadControllerBase &, const QString & /*path*/) {}
    // Bytes have arrived: 0 to 1 (sent by the controllers that do not move
    // the bar themselves).
    virtual void downloadControllerDownlaodProgress(QMDownloadControllerBase &, float /*progress*/) {}
    virtual void downloadControllerDownloadFaildWithError(QMDownloadControllerBase &, const Error &) {}
};

// The bar of the waiting screen, as the controller moves it.
class QMDownloadProgressBar {
public:
    virtual ~QMDownloadProgressBar() = default;
    // 0 to 1.
    virtual void setProgress(float progress) = 0;
    // The reply announced no length: show that bytes arrive, not how many.
    virtual void setBusy() = 0;
};

// One downloaded file. Removed when the last handle goes; then its folder
// too, if it is empty. Safe to let go of on any thread.
class DownloadedFile {
public:
    explicit DownloadedFile(QString path) : m_path(std::move(path)) {}
    ~DownloadedFile();
    DownloadedFile(const DownloadedFile &) = delete;
    DownloadedFile &operator=(const DownloadedFile &) = delete;

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

class QMDownloadControllerBase {
public:
    QMDownloadControllerBase() = default;
    virtual ~QMDownloadControllerBase();
    QMDownloadControllerBase(const QMDownloadControllerBase &) = delete;
    QMDownloadControllerBase &operator=(const QMDownloadControllerBase &) = delete;

    // Where the download is written; empty until the controller chose it.
    QString contentPath() const { return m_file ? m_file->path() : QString(); }
    // Holds the file at path from now on, letting go of the previous one
    // (which is removed unless a job still holds it). The same path again
    // changes nothing; an empty path lets go of the file.
    void setContentPath(const QString &path);
    // The handle a print job keeps while it reads the file; null when no
    // file is held.
    std::shared_ptr<DownloadedFile> contentFile() const { return m_file; }

    QMDownloadProgressBar *downloadProgress() const { return m_bar.get(); }
    // bar: a QObject that is a QMDownloadProgressBar, or nullptr.
    template <class Bar> void setDownloadProgress(Bar *bar) { m_bar.reset(bar); }
    void setDownloadProgress(std::nullptr_t) { m_bar.reset(nullptr); }

    QMDownloadControllerBaseDelegate *delegate() const { return m_delegate.get(); }
    // delegate: a QObject that is a QMDownloadControllerBaseDelegate, or nullptr.
    template <class Delegate> void setDelegate(Delegate *delegate) { m_delegate.reset(delegate); }
    void setDelegate(std::nullptr_t) { m_delegate.reset(nullptr); }

    // Stops the transfer; tells the delegate nothing. The base has none.
    virtual void cancel() {}

    // A fresh folder under tmp/, readable by the user alone, and name in it;
    // empty when name is no plain file name or the folder cannot be made.
    static QString freshDownloadPath(const QString &name);
    // Removes the download folders an earlier run left under tmp/ (one that
    // ended abnormally). At start, before any download is made.
    static void removeStaleDownloadFolders();
    // Whether name can stand as one file name in a folder.
    static bool isFileName(const QString &name);

protected:
    // Tells the delegate, if it is still there.
    void reportFinish();
    void reportProgress(float progress);
    void reportFailure(const Error &error);
    // Moves the bar, if it is still there.
    void showProgress(float progress);
    void showBusy();

private:
    // An interface of a QObject, read as null once the object is gone.
    template <class Interface> class Guarded {
    public:
        template <class Object>
        requires std::derived_from<Object, QObject> && std::derived_from<Object, Interface>
        void reset(Object *object)
        {
            m_object = object;
            m_interface = object;
        }
        void reset(std::nullptr_t) { m_object = nullptr; }
        Interface *get() const { return m_object ? m_interface : nullptr; }

    private:
        QPointer<QObject> m_object;
        Interface *m_interface = nullptr;
    };

    std::shared_ptr<DownloadedFile> m_file;
    Guarded<QMDownloadProgressBar> m_bar;
    Guarded<QMDownloadControllerBaseDelegate> m_delegate;
};

} // namespace tw
