// The home menu's camera entry: the print dialog is pushed while unseen, the
// camera comes over it, the shot is stamped (when the settings ask) on a
// worker behind a busy panel, stored in memory as "Camera", saved to the
// album when asked, and the dialog shows it in the camera mode.
#include "platform/core/Device.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "printdialog/PrintModes.h"
#include "printdialog/PrintViewController.h"
#include "platform/ui/ActivityBGView.h"
#include "shell/DateStamp.h"
#include "shell/PhotoAlbum.h"
#include "shell/RootViewController.h"
#include "shell/ShellKeys.h"
#include "stores/TmpFileManager.h"

#include <QThreadPool>

namespace tw {

void RootViewController::showCameraView2() { pushCameraDialog(true); }

// Under the camera that is already up.
void RootViewController::showCameraView3() { pushCameraDialog(false); }

// Once: a shot done before the timed push brings the dialog itself (the home
// menu, shown again, would drop the shot), and a cancel leaves the home menu.
void RootViewController::pushCameraDialog(bool animated)
{
    NavigationController *nav = navigationController();
    if (!m_cameraCancelled && nav && !nav->viewControllers().contains(m_printViewController))
        nav->pushViewController(m_printViewController, animated);
}

void RootViewController::showCameraView()
{
    freeImages();
    if (!ImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera))
        return;
    m_picker = std::make_shared<ImagePickerController>();
    m_picker->setDelegate(this);
    m_picker->setSourceType(UIImagePickerControllerSourceType::Camera);
    m_picker->view()->setAlpha(0);
    navigationController()->presentViewController(m_picker, false);
    const QPointer<View> shown = m_picker->view();
    View::animateWithDuration(0.5, 0, UIViewAnimationOptionCurveLinear,
                              [shown] {
                                  if (shown)
                                      shown->setAlpha(1);
                              },
                              {});
}

void RootViewController::didFinishPickingImage(ImagePickerController *picker, const UIImage &image)
{
    // One shot at a time: the camera stays up while the shot is processed.
    if (m_activityBGView || picker != m_picker.get())
        return;
    m_image = image;
    m_activityBGView = ActivityBGView::busyPanel(view()->frame());
    picker->view()->addSubview(m_activityBGView);
    m_activityBGView->raise();
    after(0, [this] { saveCamera(); });
}

// Stamping a full-size shot takes a while: it runs on a worker, the busy panel turning meanwhile.
void RootViewController::saveCamera()
{
    const StampChoice choice{m_defaults.boolForKey(kCameraDateKey), m_defaults.boolForKey(kCameraTimeKey)};
    const UIImage shot = m_image;
    m_image = UIImage();
    const QPointer<QObject> self(this);
    QThreadPool::globalInstance()->start([this, self, shot, choice, now = QDateTime::currentDateTime()] {
        const UIImage stamped = stampDate(shot, choice, now, QLocale());
        dispatchToMain(self, [this, stamped] { cameraStamped(stamped); });
    });
}

void RootViewController::cameraStamped(const UIImage &stamped)
{
    setImage(stamped);
    if (!m_defaults.boolForKey(kSaveCameraKey)) {
        finishCamera();
        return;
    }
    writeImageToSavedPhotosAlbum(stamped, this, [this](const QString &, const QString &error) { imageDidFinishSaving(error); });
}

// The dialog shows the shot either way; a failed save is told over it.
void RootViewController::imageDidFinishSaving(const QString &error)
{
    finishCamera();
    if (!error.isEmpty())
        showInformation(QStringLiteral("Camera Save Error"), error);
}

void RootViewController::finishCamera()
{
    if (m_activityBGView) {
        if (ActivityIndicatorView *spinner = m_activityBGView->indicator())
            spinner->stopAnimating();
        m_activityBGView->removeFromSuperview();
        m_activityBGView->deleteLater();
    }
    pushCameraDialog(false);
    m_printViewController->view()->setAlpha(1);
    setModeIfChanged(ModeCamera);
    m_printViewController->refresh(0);
    if (m_picker)
        m_picker->dismissViewControllerAnimated(false);
    m_picker.reset();
    if (m_containerView)
        m_containerView->setAlpha(1);
}

void RootViewController::imagePickerControllerDidCancel(ImagePickerController *picker)
{
    if (picker != m_picker.get())
        return;
    m_cameraCancelled = true;
    if (m_containerView)
        m_containerView->setAlpha(1);
    if (!m_captureView)
        makeCaputure();
    after(0, [this] { closeView(); });
    if (m_isLaunch) {
        m_isLaunch = false;
        after(2.0, [this] { showLaunchOptionURLTimer(); });
    }
    m_printViewController->view()->setAlpha(1);
    m_picker->dismissViewControllerAnimated(false);
    m_picker.reset();
    NavigationController *nav = navigationController();
    if (nav && nav->topViewController() == m_printViewController.get())
        nav->popViewControllerAnimated(false);
}

// The shot in memory under "Camera", with its preview, as the dialog's only picture.
void RootViewController::setImage(const UIImage &image)
{
    const float side = Device::isPad() ? 252 : 72;
    m_cameraImage = {m_tmpFile->addCameraImage(image, makeImage(image, side))};
    m_printViewController->setImages(m_cameraImage);
}

} // namespace tw
