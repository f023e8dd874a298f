// What reaches the home menu from outside the ring: URLs and files handed
// to the application (the command line, the desktop's scheme handler, the
// file manager, a second launch) and the clipboard. Each ends in the photo
// picker, the browser, the file viewer, the print dialog or an alert.
#include "platform/contacts/AddressBook.h"
#include "platform/core/AppHome.h"
#include "platform/core/FileRead.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/Timer.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/net/URLFetch.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/ui/NavigationController.h"
#include "printdialog/PrintModes.h"
#include "printdialog/PrintViewController.h"
#include "platform/ui/ActivityBGView.h"
#include "shell/ContactGroupViewController.h"
#include "shell/ImageViewController.h"
#include "shell/LaunchURL.h"
#include "shell/RootViewController.h"
#include "stores/TmpFileManager.h"
#include "stores/WebFileManager.h"
#include "web/DocumentsImport.h"
#include "files_ui/WebDAVDounloadViewController.h"

#include <QFileInfo>
#include <QLocale>
#include <QUrl>

namespace tw {

namespace {

// The launch options' URL, as the platform names it.
const QString kLaunchOptionsURLKey = QStringLiteral("UIApplicationLaunchOptionsURLKey");

// Gives a hand-off's address as text. A QUrl is written fully encoded, so a space stays %20 and
// the later parsing sees the same address; any other value goes through its plain string form, and
// an absent one becomes empty text.
QString urlText(const QVariant &object)
{
    if (object.canConvert<QUrl>() && object.userType() == QMetaType::QUrl)
        return object.toUrl().toString(QUrl::FullyEncoded);
    return object.toString();
}

// A PDF that is locked against the empty password or forbids printing goes
// to the file viewer; everything else to the browser.
bool needsFileViewer(const std::unique_ptr<PDFDocument> &pdf)
{
    // No document object means the data did not open as a PDF; that case is left to the browser.
    if (!pdf)
        return false;
    // The empty password is tried just on a locked document. One it opens still has to pass the
    // printing check below.
    if (pdf->isLocked() && !pdf->unlockWithPassword(QString()))
        return true;
    return !pdf->allowsPrinting();
}

// Goes by the last suffix alone, in any case: "People.VCF" is a contact file, "people.vcf.zip" is
// not.
bool isContactFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard");
}

// One file's line of the import's answer: what it added, what the store
// held already, and the cards it could not read, with the first one's line.
QString importSummary(const QString &name, const AddressBook::ImportResult &imported)
{
    const QLocale locale;
    const QString added = locale.toString(qlonglong(imported.added.size()));
    QString line;
    // Cards already there are tested first, so a file that adds none but repeats five reads "0
    // contacts added, 5 already there" and not "no contacts added". The texts go into one arg()
    // call, which fills all places in a single pass, so a "%2" inside a file name is left alone.
    if (imported.alreadyThere > 0)
        line = localizedString(QStringLiteral("%1: %2 contacts added, %3 already there"))
                   .arg(name, added, locale.toString(imported.alreadyThere));
    else if (!imported.added.empty())
        line = localizedString(QStringLiteral("%1: %2 contacts added")).arg(name, added);
    else
        line = localizedString(QStringLiteral("%1: no contacts added"))
                   .arg(name, imported.error.isEmpty() ? QStringLiteral("no cards") : imported.error);
    if (!imported.skipped.empty()) {
        const VCardError &first = imported.skipped.front();
        line += localizedString(QStringLiteral("; %1 left out (line %2: %3)"))
                    .arg(locale.toString(qlonglong(imported.skipped.size())), locale.toString(first.line), first.message);
    }
    return line;
}

// What a launch URL names, a local file or a web address, read without blocking.
void fetchLaunchURL(const QString &url, QObject *context, std::function<void(const URLFetchResult &)> done)
{
    constexpr int timeoutMs = 30000;
    fetchURL(QUrl(url, QUrl::TolerantMode), context, std::move(done), WebFileManager::kMaxDownloadBytes, timeoutMs,
             LocalFiles::Read);
}

} // namespace

// Takes either the launch options map or a bare address. m_isLaunch is raised first, and each path
// that opens nothing later lowers it again; it stays up just while an accepted address waits
// behind another screen.
void RootViewController::launchOptions(const QVariant &object)
{
    m_isLaunch = true;
    // Cleared before any check, so a refused hand-off cannot leave the previous address behind to
    // be opened.
    m_launchOptionURL.clear();
    const QString text =
        object.userType() == QMetaType::QVariantMap ? urlText(object.toMap().value(kLaunchOptionsURLKey)) : urlText(object);
    const LaunchTarget target = launchTargetForURL(text);
    if (target.kind == LaunchTarget::Kind::None) {
        m_isLaunch = false;
        return;
    }
    if (target.kind == LaunchTarget::Kind::Refused) {
        m_isLaunch = false;
        showInformation(QStringLiteral("The address cannot be opened."), text);
        return;
    }
    // Only a regular file is opened: a FIFO would hold whatever reads it
    // until something writes into it; a device or a folder is no content.
    QString notAFile;
    // The check fills notAFile with the reason, which becomes the alert's text; the title depends
    // on whether the address looks like a picture.
    if (target.kind == LaunchTarget::Kind::File && !regularFileStamp(QUrl(target.url).toLocalFile(), &notAFile)) {
        m_isLaunch = false;
        showInformation(isLaunchImage(target.url) ? QStringLiteral("The picture cannot be read.")
                                                  : QStringLiteral("The document cannot be read."),
                        notAFile);
        return;
    }
    // Contact cards need no screen of their own, so they are imported at once, even over another
    // screen, and never become the pending address.
    if (target.kind == LaunchTarget::Kind::File && isContactFile(QUrl(target.url).toLocalFile())) {
        m_isLaunch = false;
        importContactFiles({QUrl(target.url).toLocalFile()});
        return;
    }
    m_launchOptionURL = target.url;
    NavigationController *nav = navigationController();
    // With another screen up the address is kept and m_isLaunch stays set. Cancelling the camera
    // looks at that flag and then opens the address two seconds later.
    if (nav && nav->visibleViewController() != this) {
        after(1.0, [this] { showReturnAlert(); });
        return;
    }
    m_isLaunch = false;
    after(1.0, [this] { showLaunchOptionURLTimer(); });
}

// Sorts the files three ways: contact cards and other documents are gathered and handled as one
// batch each, while a picture or PDF goes through launchOptions on its own.
void RootViewController::handOffFiles(const QStringList &paths)
{
    QStringList contacts, documents;
    for (const QString &path : paths) {
        // The launch tests work on addresses, not paths. Encoding turns a "#" in a file name into
        // %23, so it is not read as the start of a fragment.
        const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        if (isContactFile(path))
            contacts << path;
        else if (isLaunchImage(url) || launchExtension(url) == QLatin1String("pdf"))
            launchOptions(url);
        else
            documents << path;
    }
    // Contacts come before the restriction check below, which concerns the documents alone.
    if (!contacts.isEmpty())
        importContactFiles(contacts);
    if (documents.isEmpty())
        return;
    if (!m_allowed.documents) {
        showInformation(QStringLiteral("Functional restriction."));
        return;
    }
    // Runs when the copying is over. Added files are listed first and failed ones after them; a
    // single failure is enough to change the title.
    importIntoDocuments(documents, AppHome::documents(), this, [this](const DocumentsImportResult &result) {
        QStringList lines = result.added;
        lines << result.failed;
        showInformation(result.failed.isEmpty() ? QStringLiteral("Documents_iTunes")
                                                : QStringLiteral("Files could not be added."),
                        lines.join(u'\n'));
    });
}

// Shows a progress panel over the whole navigation view while the files are read. Both callbacks
// hold the panel through a QPointer, since it may be gone before they run.
void RootViewController::importContactFiles(const QStringList &paths)
{
    View *host = navigationController() ? navigationController()->view() : view();
    QPointer<ProgressPanel> panel = new ProgressPanel(host->bounds(), localizedString(QStringLiteral("Adding Contacts")));
    host->addSubview(panel);
    const auto progress = [panel](qint64 done, qint64 total) {
        if (panel)
            panel->setProgress(done, total);
    };
    AddressBook::importFiles(
        paths, this,
        [this, paths, panel](const std::vector<AddressBook::ImportResult> &results) {
            if (panel)
                panel->deleteLater();
            QStringList lines;
            // Results are matched to paths by position, so importFiles has to answer with one
            // result per path, in the same order.
            for (size_t i = 0; i < results.size(); ++i)
                lines << importSummary(QFileInfo(paths[int(i)]).fileName(), results[i]);
            // The group list exists only after the contacts screen has been opened once; before
            // that there is nothing to refresh.
            if (m_contactGroupViewController)
                m_contactGroupViewController->reloadContacts(true);
            showInformation(QStringLiteral("Contacts Imported"), lines.join(u'\n'));
        },
        progress);
}

// Opens nothing itself: the address stays in m_launchOptionURL.
void RootViewController::showReturnAlert()
{
    showInformation(QStringLiteral("Return Alert1"), localizedString(QStringLiteral("Return Alert2")));
}

void RootViewController::showLaunchOptionURLTimer()
{
    // The address "clipboard" is a plain word that selects the clipboard entry; any other text
    // selects the launch entry. A negative index means the menu lacks that entry, and the request
    // ends here.
    const int index =
        indexOfEntry(m_entries, m_launchOptionURL == QLatin1String("clipboard") ? kClipboardEntry : kLaunchOptionEntry);
    if (index < 0)
        return;
    // showFunction is not told which entry to open, so the index is stored before the delayed
    // call.
    m_funcButton = index;
    // Nobody clicked the entry's icon: it opens without the cover growing out of it.
    after(0.1, [this] { showFunction(false); });
}

void RootViewController::showLaunchOptionURL(bool animated)
{
    // The address is being opened now, so a later camera cancel must not open it again.
    m_isLaunch = false;
    // Pictures are opened whatever the web restriction says; every other address, a local PDF
    // included, needs web access.
    if (isLaunchImage(m_launchOptionURL))
        openPickerWith([this] { setImageLaunchOption(); }, animated);
    else if (m_allowed.web)
        openLaunchDocument(m_launchOptionURL, animated);
    else
        alertAndClose(QStringLiteral("Functional restriction."));
}

// The photo picker emptied, in photo mode, with fill run once it is on screen.
void RootViewController::openPickerWith(std::function<void()> fill, bool animated)
{
    // The old choice and its temporary files go before the preview icons are set again, so the new
    // pictures start from an empty picker.
    m_photos->clear();
    m_imageViewController->removeImages();
    m_tmpFile->end();
    m_imageViewController->nextButton(false);
    m_tmpFile->setPreviewIcons();
    m_imageViewController->setImageView();
    m_imageViewController->thumnbailViewAlpha(1);
    m_imageViewController->largeIcon();
    // Dialog and picker are both told the mode, because printAction later decides by the dialog's.
    setModeIfChanged(ModePhotos);
    m_imageViewController->setMode(ModePhotos);
    push(m_imageViewController, animated);
    after(1.0, std::move(fill));
}

void RootViewController::setImageLaunchOption()
{
    // The callback holds this shared pointer, so the picker lives until the read has ended. Both
    // ways out of the callback take the busy view away again.
    std::shared_ptr<ImageViewController> picker = m_imageViewController;
    picker->setActivityView();
    fetchLaunchURL(m_launchOptionURL, picker.get(), [this, picker](const URLFetchResult &read) {
        // A failed read and data that is no picture both end as a null image. The alert then gives
        // the read error, or the file's title when the read itself went well.
        const UIImage image = read.ok() ? UIImage::imageWithData(read.body) : UIImage();
        if (image.isNull()) {
            picker->resetActivityView();
            showInformation(QStringLiteral("The picture cannot be read."),
                            read.ok() ? launchTitle(m_launchOptionURL) : read.error);
            return;
        }
        picker->setImageFromPastebord(image);
        picker->resetActivityView();
    });
}

void RootViewController::openLaunchDocument(const QString &url, bool animated)
{
    const QString title = launchTitle(url);
    m_printViewController->setTmpFileMode(true);
    // Captures copies, not references, because for a web address it runs after this method has
    // returned.
    const auto show = [this, url, title, animated](bool fileViewer) {
        if (fileViewer) {
            auto viewer = std::make_shared<WebDAVDounloadViewController>();
            viewer->setRootViewController(this);
            viewer->setUrlString(url);
            viewer->setTitleString(title);
            viewer->setLaunchOptionMode(true);
            push(viewer, false);
        } else
            pushBrowser(url, true, true, animated);
    };
    // Only a PDF has to be looked into before its screen is known; the rest goes to the browser
    // without being read here.
    if (launchExtension(url) != QLatin1String("pdf")) {
        show(false);
        return;
    }
    const QUrl parsed(url, QUrl::TolerantMode);
    if (parsed.isLocalFile()) {
        show(needsFileViewer(PDFDocument::open(parsed.toLocalFile())));
        return;
    }
    // A web address is read without blocking; the screen comes once it is known.
    fetchLaunchURL(url, this, [show, title, this](const URLFetchResult &read) {
        // On failure no screen is pushed. On success the bytes just read decide the screen, by the
        // same test as for a local file.
        if (!read.ok())
            showInformation(QStringLiteral("The document cannot be read."), title + QStringLiteral(": ") + read.error);
        else
            show(needsFileViewer(PDFDocument::openData(read.body)));
    });
}

// Clipboard -----------------------------------------------------------------------------

namespace {

// The order is a preference: doImageView tries the types from the top and keeps the first that
// gives a picture.
const QStringList kPasteboardImageTypes = {
    QStringLiteral("public.jpeg"), QStringLiteral("public.jpeg-2000"),   QStringLiteral("public.png"),
    QStringLiteral("public.tiff"), QStringLiteral("com.compuserve.gif"), QStringLiteral("com.microsoft.bmp"),
};

} // namespace

void RootViewController::showClipBoard(bool animated)
{
    Pasteboard &pasteboard = Pasteboard::generalPasteboard();
    const QList<int> items = pasteboard.itemSetWithPasteboardTypes(kPasteboardImageTypes);
    const QString text = pasteboard.string();
    switch (classifyClipboard(!items.isEmpty(), text)) {
    case ClipboardContent::Web:
        if (!m_allowed.web) {
            alertAndClose(QStringLiteral("Functional restriction."));
            return;
        }
        // The same browser opening as for a launch address, but with temporary file mode and the
        // launch flag both off.
        m_printViewController->setTmpFileMode(false);
        pushBrowser(escapedClipboardAddress(text), true, false, animated);
        return;
    case ClipboardContent::Memo:
        // Text and title are set before the mode, so that a reload caused by the mode change
        // already finds them.
        m_printViewController->setMemo(text);
        m_printViewController->setMemoTitle(localizedString(QStringLiteral("Clipboard")));
        setModeIfChanged(ModeMemo);
        showPrintView();
        return;
    case ClipboardContent::Empty:
        alertAndClose(QStringLiteral("Clipboard is empty!"));
        return;
    case ClipboardContent::Images:
        // The pictures are not passed on: doImageView reads the clipboard afresh about a second
        // later and takes what it holds then.
        openPickerWith([this] { doImageView(); }, animated);
        return;
    }
}

void RootViewController::doImageView()
{
    Pasteboard &pasteboard = Pasteboard::generalPasteboard();
    m_imageViewController->setActivityView();
    for (int item : pasteboard.itemSetWithPasteboardTypes(kPasteboardImageTypes)) {
        // An item often offers one picture in several formats. The break below takes the first
        // that decodes, so an item with both JPEG and PNG data adds one picture, not two.
        for (const QString &type : kPasteboardImageTypes) {
            const QVariant value = pasteboard.valuesForPasteboardType(type, {item}).value(0);
            UIImage image;
            // A value may be a ready image or encoded bytes. Anything else, or no value at all,
            // leaves the image null and the next type is tried.
            if (value.userType() == QMetaType::QImage)
                image = UIImage(value.value<QImage>());
            else if (value.userType() == QMetaType::QByteArray)
                image = UIImage::imageWithData(value.toByteArray());
            if (!image.isNull()) {
                m_imageViewController->setImageFromPastebord(image);
                break;
            }
        }
    }
    m_imageViewController->resetActivityView();
}

} // namespace tw
