/*
 * Brings pictures into the app from a file dialog or a camera and hands them one at a time to a
 * delegate. The controller picks an ImageSource by source type through makeSource(), starts it
 * from viewDidAppear() or beginPicking(), and stops it when the view goes or the controller is
 * destroyed. Installed factories sit in one process-wide map and come before the built-in sources.
 * The sources report through two callbacks, which the controller guards against its own
 * destruction.
 */
#include "platform/ui/ImagePicker.h"

#include "platform/ui/Button.h"
#include "platform/ui/FileDialog.h"

#include <QCamera>
#include <QDir>
#include <QFileDialog>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QStandardPaths>
#include <QVideoWidget>
#include <map>

namespace tw {

namespace {

std::map<UIImagePickerControllerSourceType, std::function<std::unique_ptr<ImageSource>()>> &installedSources()
{
    static std::map<UIImagePickerControllerSourceType, std::function<std::unique_ptr<ImageSource>()>> sources;
    return sources;
}

std::unique_ptr<ImageSource> makeSource(UIImagePickerControllerSourceType type)
{
    // An entry holding an empty function counts as none, which is how setting nullptr brings the
    // built-in source back. SavedPhotosAlbum shares the file dialog with PhotoLibrary.
    if (auto it = installedSources().find(type); it != installedSources().end() && it->second)
        return it->second();
    return type == UIImagePickerControllerSourceType::Camera ? makeCameraImageSource() : makeFileDialogImageSource();
}

// A file dialog on the Pictures folder; several pictures at once.
class FileDialogSource : public ImageSource {
public:
    bool isAvailable() const override { return true; }
    bool drawsInView() const override { return false; }

    void start(View *view, std::function<void(const UIImage &)> picked, std::function<void()> cancelled) override
    {
        stop();
        m_dialog = chooseFiles(
            view, QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("Pictures (*.jpg *.jpeg *.png *.gif *.bmp *.tif *.tiff)"),
            [picked](const QStringList &files) {
                // One call per readable picture, in the dialog's order: three files of which one
                // fails to load give two calls.
                for (const QString &file : files) {
                    const UIImage image = UIImage::imageWithContentsOfFile(file);
                    if (!image.isNull())
                        picked(image);
                }
            },
            [cancelled] { cancelled(); });
    }

    void stop() override
    {
        if (m_dialog) {
            // Closing a dialog rejects it, so the signals are cut first; otherwise stop() would be
            // reported as a cancel.
            m_dialog->disconnect();
            m_dialog->close();
        }
    }

private:
    QPointer<QFileDialog> m_dialog;
};

// The first video input, a viewfinder filling the picker's view, a shutter and a cancel button.
class CameraSource : public ImageSource {
public:
    // A look at the video device nodes: asking Qt Multimedia would load it and its
    // back end at start-up, when the home menu asks whether there is a camera.
    bool isAvailable() const override
    {
        // The System filter is what lets device nodes into the list, since they are not regular
        // files.
        return !QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty();
    }

    void start(View *view, std::function<void(const UIImage &)> picked, std::function<void()> cancelled) override
    {
        stop();
        // A device node may exist without Qt Multimedia finding an input. The cancel is then
        // reported before start() returns.
        if (QMediaDevices::videoInputs().isEmpty()) {
            cancelled();
            return;
        }
        m_camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
        m_capture = std::make_unique<QImageCapture>();
        m_session = std::make_unique<QMediaCaptureSession>();
        m_session->setCamera(m_camera.get());
        m_session->setImageCapture(m_capture.get());
        m_viewfinder = new QVideoWidget(view);
        // The bottom 60 pixels are kept for the buttons. In a view of 320 by 480 the viewfinder
        // ends at 420 and the buttons run from 428 to 472; Cancel spans 10 to 100 across and the
        // shutter 100 to 220.
        m_viewfinder->setGeometry(view->rect().adjusted(0, 0, 0, -60));
        m_viewfinder->show();
        m_session->setVideoOutput(m_viewfinder);
        m_shutter = new Button(UIButtonType::RoundedRect, CGRectMake(view->width() / 2.0f - 60, view->height() - 52.0f, 120, 44));
        m_shutter->setTitle(QStringLiteral("Take"), UIControlStateNormal);
        // capture() returns before the picture exists; it arrives later through imageCaptured.
        m_shutter->addTarget([this](Control *) { m_capture->capture(); }, UIControlEventTouchUpInside);
        view->addSubview(m_shutter);
        m_cancel = new Button(UIButtonType::RoundedRect, CGRectMake(10, view->height() - 52.0f, 90, 44));
        m_cancel->setTitle(QStringLiteral("Cancel"), UIControlStateNormal);
        // Queued: the answer takes the picker, and this button with it, away.
        m_cancel->addTarget(
            [this, cancelled](Control *) {
                // The button is also the context of the queued call, so if stop() deletes it first
                // the call is dropped.
                QMetaObject::invokeMethod(
                    m_cancel.data(), [cancelled] { cancelled(); }, Qt::QueuedConnection);
            },
            UIControlEventTouchUpInside);
        view->addSubview(m_cancel);
        // The connection ends with m_capture in stop(). The camera runs on after a shot, so
        // several pictures can be taken.
        QObject::connect(m_capture.get(), &QImageCapture::imageCaptured, m_capture.get(),
                         [picked](int, const QImage &image) { picked(UIImage(image)); });
        m_camera->start();
    }

    // May be called again or before start(), as each pointer is null by then. The session goes
    // before the capture and the camera it refers to.
    void stop() override
    {
        if (m_camera)
            m_camera->stop();
        delete m_viewfinder.data();
        delete m_shutter.data();
        delete m_cancel.data();
        m_session.reset();
        m_capture.reset();
        m_camera.reset();
    }

    ~CameraSource() override { stop(); }

private:
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_capture;
    std::unique_ptr<QMediaCaptureSession> m_session;
    // A child of the picker's view, which may be destroyed first; the pointer then reads null and
    // stop() does not delete it twice.
    QPointer<QVideoWidget> m_viewfinder;
    QPointer<Button> m_shutter, m_cancel;
};

} // namespace

std::unique_ptr<ImageSource> makeFileDialogImageSource() { return std::make_unique<FileDialogSource>(); }
std::unique_ptr<ImageSource> makeCameraImageSource() { return std::make_unique<CameraSource>(); }

ImagePickerController::ImagePickerController() { setContentSizeForViewInPopover(CGSizeMake(320, 480)); }

ImagePickerController::~ImagePickerController()
{
    // FileDialogSource does not close its dialog when destroyed, so it has to be stopped here.
    if (m_source)
        m_source->stop();
}

bool ImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type)
{
    // Builds a source just to ask it, as drawsInView() does, so constructing one should be cheap
    // and open no device.
    return makeSource(type)->isAvailable();
}

void ImagePickerController::setImageSource(UIImagePickerControllerSourceType type,
                                           std::function<std::unique_ptr<ImageSource>()> factory)
{
    // Read at each makeSource() call: a source already running stays as it is until the picker
    // next starts.
    installedSources()[type] = std::move(factory);
}

bool ImagePickerController::drawsInView() const { return makeSource(m_sourceType)->drawsInView(); }

void ImagePickerController::beginPicking()
{
    view();
    startSource();
}

void ImagePickerController::viewDidAppear(bool) { startSource(); }

void ImagePickerController::startSource()
{
    m_source = makeSource(m_sourceType);
    // The delegate may destroy the picker while several files are being delivered; the remaining
    // pictures then find self null and are dropped. The delegate is read at each call, so one set
    // after the start is used too.
    const QPointer<ImagePickerController> self = this;
    m_source->start(
        view(),
        [self](const UIImage &image) {
            if (self && self->m_delegate)
                self->m_delegate->didFinishPickingImage(self, image);
        },
        [self] {
            if (self && self->m_delegate)
                self->m_delegate->imagePickerControllerDidCancel(self);
        });
}

void ImagePickerController::viewWillDisappear(bool)
{
    if (m_source)
        m_source->stop();
}

} // namespace tw
