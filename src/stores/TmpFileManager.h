#pragma once
// The picked photos of a print job: each picture is written once as a JPEG
// file under Library/Preferences/Images and known by a short key ("0", "1",
// ...), with a small preview kept in memory. A camera photo stays in memory
// under the key "Camera". A picture that already is a file (printjob's) may
// be kept as that file instead, which the store then never changes.
//
// The screens change the store on the main thread while a job reads pictures
// on the print thread, so every member is safe to call from any thread.
#include "platform/graphics/UIImage.h"

#include <QString>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <vector>

namespace tw {

class TmpFileManager {
public:
    TmpFileManager() = default;

    // Delete every stored file and forget the entries; the counter goes on.
    void prepare();
    void end();

    // Writes the picture as a JPEG file at quality 1.0 (its orientation
    // kept) and answers its key. A failed write still answers the key; the
    // picture then reads as nothing.
    QString addImage(const UIImage &image, const UIImage &preview);
    // Keeps the picture file as it is (the store never writes, moves or
    // deletes it) and answers its key: nothing is decoded or written until
    // a page draws it.
    QString addImageFile(const QString &path, const UIImage &preview);
    // Keeps the camera photo in memory; answers "Camera".
    QString addCameraImage(const UIImage &image, const UIImage &preview);
    void releaseCameraImage();

    // The picture of a key, decoded from its file each time, or its preview
    // when preview() is on; a null image for an unknown key.
    UIImage imageForName(const QString &key) const { return imageForName(key, preview()); }
    UIImage imageForName(const QString &key, bool preview) const;
    // The file of a stored photo; empty for the camera picture and unknown keys.
    QString pathForName(const QString &key) const;

    // Starts decoding the picture of a key, no larger than needed to cover
    // atLeast (stored pixels), on a thread of its own, so that it is ready
    // when the page is drawn (while the job connects, say).
    void prefetch(const QString &key, QSize atLeast);
    // A picture file decoded no larger than needed to cover atLeast: the
    // one prefetched from it when that covers atLeast, else decoded now. A
    // null image when it does not decode.
    UIImage imageForFile(const QString &path, QSize atLeast);

    void removeImage(const QString &key);
    // Drops the previews to save memory; setPreviewIcons() rebuilds them.
    void removePreviewImages();
    void setPreviewIcons();
    void deleteFiles();

    bool preview() const { return m_preview; }
    void setPreview(bool on) { m_preview = on; }

    // Preview side: 188 on a pad-class device, 78 otherwise.
    void setPadDevice(bool pad) { m_pad = pad; }
    float previewSide() const { return m_pad ? 188 : 78; }

    static QString directory(); // Library/Preferences/Images
    unsigned fileIndex() const;
    bool isRelease() const;
    int count() const;

private:
    struct Entry {
        QString path;
        UIImage preview; // null while the previews are released
        bool owned = true; // written by the store, which deletes it
    };
    struct Prefetch {
        QString path;
        QSize atLeast;
        std::shared_future<UIImage> image;
    };

    mutable std::mutex m_mutex;
    std::map<QString, Entry> m_fileDict;
    unsigned m_fileIndex = 0;
    UIImage m_cameraImage, m_cameraPreview;
    bool m_isRelease = false;
    std::atomic<bool> m_preview{false};
    std::atomic<bool> m_pad{false};
    std::vector<Prefetch> m_prefetched;
};

} // namespace tw
