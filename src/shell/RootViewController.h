#pragma once
// The home menu: every source and tool on a ring of icons (the entries the
// device and the restrictions lock allow), opened with a zoom and closed
// with a shrinking snapshot; the owner of the long-lived screens (print
// dialog, photo picker, printer list) and the picked photos; the print
// entry points through which every source reaches the print dialog
// (RootPrintEntries.cpp); and the hand-offs of launch URLs, files and the
// clipboard (RootHandOffs.cpp).
//
// Everything runs on the main thread. Steps that must let a busy panel show
// first repaint it and go on from a zero-delay timer that checks the screens
// it touches are still there; nothing spins a nested event loop.
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/ViewController.h"
#include "mail/ui/MailPrintHost.h"
#include "render/MailHeader.h"
#include "shell/HomeMenu.h"
#include "web/ui/WebBrowserHost.h"

#include <QPointer>
#include <functional>
#include <map>
#include <memory>

namespace tw {

class ActivityBGView;
class AddPrinterViewController;
class ContactGroupViewController;
class ContactViewController;

class CalendarViewController;
class ImageView;
class ImageViewController;
class InformationView;
class Label;
class MemoEditViewController;
class MemoViewController;
class PreferenceViewController;
class PrintViewController;
class TmpFileManager;
class WebDAVDounloadViewController;
class WebDAVSplitBaseViewController;
struct PickedPhotos;

// What the calendar options hand to calendarAction.
struct CalendarChoice {
    unsigned year = 0, month = 0, since = 0;
    bool fromMonday = false, saturdayIsBlue = false;
};

class RootViewController : public ViewController,
                           public AlertViewDelegate,
                           public MailPrintHost,
                           public WebBrowserHost,
                           public ImagePickerControllerDelegate {
    Q_OBJECT
public:
    // The alerts of the home menu, told apart by tag.
    enum AlertTag { ReleaseImagesAlert = 1, OpenWebSiteAlert = 2, InformationAlert = 3 };

    explicit RootViewController(std::shared_ptr<PrintViewController> printView = nullptr,
                                UserDefaults &defaults = UserDefaults::standard());
    ~RootViewController() override;

    // From the application delegate. At launch: old printer records
    // upgraded, the mail reader's stale folders removed, and the Documents
    // folder tidied 0.1 s later.
    void applicationLaunched();
    void didEnterBackground();
    void applicationTerminate();

    // The ring.
    void loadRestrictions();
    void setupMenu();
    void setupIcons();
    void resetIcons();
    void moveIconNew(UIInterfaceOrientation orientation);
    void iconClicked(int tag);
    // Opens the entry m_funcButton names; with zoom, a pale cover grows over
    // Main first.
    void showFunction(bool zoom = true);
    // Opens the entry at once, as the list form does (no zoom).
    void openEntry(const QString &name, bool animated);

    // Openers of the entries.
    void showContents(bool animated);
    void showCamera(bool animated);
    void showPhotoAlbum(bool animated);
    void showWeb(bool animated);
    void showMail(bool animated);
    void showIDisk(bool animated);
    void showDocuments(bool animated);
    void showClipBoard(bool animated);
    void showMemo(bool animated);
    void showCalendar(bool animated);
    void showCard(bool animated);
    void showAddPrinter(bool animated);
    void showSetup(bool animated);
    void showLaunchOptionURL(bool animated);

    // The camera entry (RootCamera.cpp): the dialog pushed unseen, the camera
    // over it, the shot stamped on a worker behind a busy panel, saved to the
    // album when asked, and the dialog shown with it.
    void showCameraView();
    void showCameraView2();
    void showCameraView3();
    void didFinishPickingImage(ImagePickerController *picker, const UIImage &image) override;
    void imagePickerControllerDidCancel(ImagePickerController *picker) override;
    void saveCamera();
    void setImage(const UIImage &image);
    std::shared_ptr<ImagePickerController> cameraPicker() const { return m_picker; }

    // The contact pickers, one pair for the whole run (made when first opened).
    std::shared_ptr<ContactGroupViewController> contactGroupViewController() const { return m_contactGroupViewController; }
    std::shared_ptr<ContactViewController> contactViewController() const { return m_contactViewController; }

    // Print entry points (RootPrintEntries.cpp).
    void printActionContacts(const QVariantList &contacts);
    void printAction();
    void printActionMemo(const QString &title, const QString &memo);
    void calendarAction(const CalendarChoice &choice);
    void printActionWeb(const QString &url, const QString &title, QObject *webView, View *browserView) override;
    void printActionWebDAV(const QString &url, const QString &title, QObject *webView, const QString &password,
                           std::shared_ptr<DownloadedFile> file = nullptr) override;
    void userManualPrint(const QString &url, const QString &title);
    void printActionMail(MailHeaderPtr header, const QString &htmlText, const QString &plainText, QObject *webView) override;
    void printActionMailAttachment(const QString &name, QObject *webView) override;
    // Keeps the reader that started a mail print, whose web view the print dialog prints from.
    void setMailBodyViewController(std::shared_ptr<MailBodyViewController> reader) override
    {
        m_mailBodyViewController = std::move(reader);
    }
    void showPrintView();
    // The print dialog frees and rebuilds the picker's thumbnails around a job.
    void freeImages();
    void setupImages();

    // The browser's login prompt, in the text-entry alert.
    void askForWebLogin(const QString &host, const QString &realm, const QString &user, LoginAnswer answer) override;
    // The file viewer's password prompts, in the same alert with one hidden field.
    void askForPassword(const QString &title, const QString &message, PasswordAnswer answer) override;

    // Hand-offs (RootHandOffs.cpp): a URL (QUrl or its text) or launch options (QVariantMap).
    // A local .vcf file goes into the contact store instead.
    void launchOptions(const QVariant &object);
    // Local files brought in at once (dropped on the window): pictures and
    // PDF files go where a launch URL goes, vCard files into the contact
    // store, everything else into the Documents folder.
    void handOffFiles(const QStringList &paths);
    // vCard files into the contact store, read and written on a worker
    // thread under a panel that shows how far it is; then the contact lists
    // show them (all contacts, where no group was chosen yet) and an alert
    // tells how many people each file added and how many it held already.
    // Quitting stops the import (applicationTerminate).
    void importContactFiles(const QStringList &paths);
    void showLaunchOptionURLTimer();
    void doImageView();
    void showReturnAlert();

    // The home's buttons: the maker's information and the setup manual.
    void doInformationAction();
    void showUserManual();

    // Alerts.
    void showAlert();
    void clickedButtonAtIndex(AlertView *alert, int index) override;

    // State (tests and the gallery).
    const QList<MenuEntry> &entries() const { return m_entries; }
    const QList<View *> &iconViews() const { return m_iconArray; }
    // The names under the icons, parallel to iconViews().
    const QList<Label *> &iconLabels() const { return m_iconLabels; }
    int currentMainIcon() const { return m_currentMainIcon; }
    void setCurrentMainIcon(int offset) { m_currentMainIcon = offset; }
    bool isIconClick() const { return m_iconClick; }
    Label *currentLabel() const { return m_currentLabel; }
    QString launchOptionURL() const { return m_launchOptionURL; }
    bool isLaunch() const { return m_isLaunch; }
    unsigned currentMode() const { return m_mode; }
    const Restrictions &restrictions() const { return m_allowed; }
    std::shared_ptr<PrintViewController> printViewController() const { return m_printViewController; }
    std::shared_ptr<ImageViewController> imageViewController() const { return m_imageViewController; }
    std::shared_ptr<AddPrinterViewController> addPrinterViewController() const { return m_addPrinterViewController; }
    std::shared_ptr<PreferenceViewController> preferenceViewController() const { return m_preferenceViewController; }
    std::shared_ptr<TmpFileManager> tmpFile() const { return m_tmpFile; }
    std::shared_ptr<PickedPhotos> pickedPhotos() const { return m_photos; }
    // Pad: the file viewer of the storage and documents container.
    std::shared_ptr<WebDAVDounloadViewController> webDAVDounloadViewController() const
    {
        return m_webDAVDounloadViewController.lock();
    }
    View *captureView() const { return m_captureView.data(); }

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation to, double duration) override;
    void touchesBegan(const TouchSet &touches) override;
    void touchesMoved(const TouchSet &touches) override;
    void touchesEnded(const TouchSet &touches) override;

private:
    void touchMove(const TouchSet &touches, bool ended);
    UIInterfaceOrientation ringOrientation() const;
    RingFit ringFitFor(UIInterfaceOrientation orientation) const;
    void placeIconLabel(Label *label, CGRect iconFrame, const QList<QRect> &others);
    QRectF layOutIconLabel(Label *label, CGRect iconFrame, int lines);
    void addMakerViews();
    // Runs step after seconds on the main thread, unless the home menu has gone by then.
    void after(double seconds, std::function<void()> step);
    void push(ViewControllerPtr screen, bool animated);
    // Pad: a new file viewer with list beside it in the file container, titled
    // by titleKey; answers the container.
    ViewControllerPtr showFileContainer(ViewControllerPtr list, const QString &titleKey, bool animated);
    // Pad: what a side list hands the viewer (a file to show, a download to follow).
    void webDAVBookmarkDone(const QVariant &object);
    void webDAVDone(const QVariant &object);
    // The browser on address (the start page when empty), given by the clipboard or a launch when handedIn.
    void pushBrowser(const QString &address, bool handedIn, bool launched, bool animated);
    void alertAndClose(const QString &titleKey);
    void setModeIfChanged(unsigned mode);
    void setModeAndReload(unsigned mode);
    void preparePickerFor(unsigned mode);
    void openPickerWith(std::function<void()> fill, bool animated);
    // The memo list of the root folder (phone) or the editor (pad), made on first use.
    void showMemoScreens(bool animated);
    // The calendar options for the photos picked: presented on pad, pushed on phone.
    void showCalendarOptions(unsigned imageCount);
    void showCaptureOverlay(View *host, const QString &url, const QString &title, std::function<void()> then);
    void openLaunchDocument(const QString &url, bool animated);
    void setImageLaunchOption();
    void makeCaputure();
    void captureNotification();
    void closeView();
    void closeView2();
    void changeOrientation(UIInterfaceOrientation orientation);
    void showInformation(const QString &titleKey, const QString &message = {});
    void pushCameraDialog(bool animated);
    void cameraStamped(const UIImage &stamped);
    void imageDidFinishSaving(const QString &error);
    void finishCamera();
    void openURLAlert();

    UserDefaults &m_defaults;
    std::vector<NotificationCenter::Token> m_observers;

    // Menu and ring.
    QList<MenuEntry> m_entries;
    QList<View *> m_iconArray;
    QList<Label *> m_iconLabels;
    std::map<QString, std::function<void(bool)>> m_operations;
    int m_currentMainIcon = kInitialRingOffset;
    int m_lastMainIcon = -1;
    int m_funcButton = 0;
    bool m_iconClick = false;
    CGPoint m_touchPoint = CGPointZero;
    double m_touchInterval = 0;
    Restrictions m_allowed;
    bool m_isPreference = false;

    // Views.
    View *m_containerView = nullptr;
    ImageView *m_bgView = nullptr;
    ImageView *m_fukidashi = nullptr; // pad: the speech balloon around the preview
    ImageView *m_preview = nullptr;
    Label *m_currentLabel = nullptr;
    ImageView *m_logoView = nullptr;
    Label *m_versionLabel = nullptr;
    QPointer<InformationView> m_informationView; // over the logo: leads to the maker's web site
    QPointer<View> m_popView;
    QPointer<View> m_captureView;

    // Shared screens and content.
    std::shared_ptr<PrintViewController> m_printViewController;
    std::shared_ptr<MailBodyViewController> m_mailBodyViewController;
    std::shared_ptr<ImageViewController> m_imageViewController;
    std::shared_ptr<AddPrinterViewController> m_addPrinterViewController;
    std::shared_ptr<PreferenceViewController> m_preferenceViewController;
    std::shared_ptr<TmpFileManager> m_tmpFile;
    std::shared_ptr<PickedPhotos> m_photos;
    // The pad's file viewer, which its container owns: it goes, with the file it holds, when the container does.
    std::weak_ptr<WebDAVDounloadViewController> m_webDAVDounloadViewController;
    std::weak_ptr<WebDAVSplitBaseViewController> m_fileContainer; // the pad's, while it is shown
    unsigned m_mode = 0;
    std::shared_ptr<MemoViewController> m_memoViewController;
    std::shared_ptr<MemoEditViewController> m_memoEditViewController;
    bool m_editorHoldsCard = false; // the editor was last opened for a card's text
    std::shared_ptr<CalendarViewController> m_calendarViewController;

    // The camera flow and the contact pickers.
    std::shared_ptr<ImagePickerController> m_picker;
    UIImage m_image;
    QPointer<ActivityBGView> m_activityBGView;
    QStringList m_cameraImage;
    bool m_cameraCancelled = false;
    std::shared_ptr<ContactGroupViewController> m_contactGroupViewController;
    std::shared_ptr<ContactViewController> m_contactViewController;

    // Hand-off state.
    QString m_launchOptionURL;
    bool m_isLaunch = false;
};

} // namespace tw
