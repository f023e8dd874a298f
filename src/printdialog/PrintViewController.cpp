/*
 * Runs the print dialog: it takes a printer and its options, shows a page preview, and hands the
 * chosen settings to a print run. One renderer, m_draw, serves both the preview and the job, so
 * the handlers that would change it return early while m_draw.inJob() holds. A changed option goes
 * through refresh(), which configures the renderer, counts the pages, draws the current one and
 * then updates range, labels and the Print button. Printing runs from printAction() to
 * m_run.start() and comes back through showProgress() and printComplete(); two of its outcomes
 * wait for alertAnswered(). Printer records and the last used rows are kept in m_defaults.
 */
#include "printdialog/PrintViewController.h"

#include "engine/job/PrintResult.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/Values.h"
#include "platform/core/WebLoadFailure.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/NavigationController.h"
#include "printdialog/FormControls.h"
#include "printdialog/PageSelectViewController.h"
#include "printdialog/PrinterRecord.h"
#include "printdialog/PrinterSetupNotifications.h"
#include "printdialog/PrinterStore.h"
#include "printdialog/PrintJobParameters.h"
#include "printdialog/PrintModes.h"
#include "printdialog/PrintPreview.h"
#include "printdialog/PrintingOverlay.h"
#include "printdialog/SelectMediaController.h"
#include "printdialog/SelectPrinterViewController.h"
#include "printdialog/SuppliesView.h"
#include "render/PaperArea.h"
#include "render/WebCapture.h"
#include "stores/WebFileManager.h"

#include <QLocale>
#include <QThreadPool>
#include <QWebEngineView>

#include <algorithm>

namespace tw {

namespace {

QString text(const char *key) { return localizedString(QString::fromLatin1(key)); }

// Smallest gap between two accepted preview taps: after one at 1000 ms, a tap at 1799 ms is
// ignored and one at 1800 ms counts.
constexpr qint64 kTapIntervalMs = 800;
constexpr unsigned kPaperCodeOfLabels = 13; // a paper the address labels are not laid out for

// A supplies reading's date as the dialog shows it: date and time, local.
QString suppliesDate(const QDateTime &when)
{
    const QLocale locale;
    return locale.toString(when.date(), QLocale::ShortFormat) + u' ' + locale.toString(when.time(), QLocale::ShortFormat);
}

// The preview: a tap on it opens or closes the enlarged page.
// The page preview: a tap enlarges it or brings it back (pictures take no touches by default).
class PreviewImageView : public ImageView {
public:
    PreviewImageView()
    {
        setUserInteractionEnabled(true);
        setAccessibleName(localizedString(QStringLiteral("PrintView_Preview")));
        // A picture drawn for another size keeps the paper's proportions.
        setContentMode(UIViewContentMode::ScaleAspectFit);
    }
    std::function<void()> onTap;
    void touchesBegan(const TouchSet &) override
    {
        if (onTap)
            onTap();
    }
};

// The dialog's root view: lays the dialog out again whenever its size changes
// (the bars above and below it come and go, a pad turns).
class DialogRootView : public View {
public:
    using View::View;
    std::function<void()> onLayout;

protected:
    void layoutSubviews() override
    {
        if (onLayout)
            onLayout();
    }
};

Label *optionLabel(const QString &title)
{
    auto *label = new Label(CGRectMake(0, 0, 70, 21));
    label->setText(title);
    label->setTextColor(Qt::white);
    label->setBackgroundColor(Qt::transparent);
    return label;
}

void place(View *view, float x, float y, float w, float h) { view->setFrame(CGRectMake(x, y, w, h)); }

// Both states get the same text, so the title does not change while the button is held down.
void setButtonTitle(Button *button, const QString &title)
{
    button->setTitle(title, UIControlStateNormal);
    button->setTitle(title, UIControlStateHighlighted);
}

} // namespace

// m_run receives the preview's renderer and two callbacks into this object, one for progress and
// one for the job's result. A null defaults falls back to the standard store.
PrintViewController::PrintViewController(std::shared_ptr<PrintEngine> engine, UserDefaults *defaults)
    : m_defaults(defaults ? *defaults : UserDefaults::standard()),
      m_run(std::move(engine), m_draw,
            {[this](const PrintJobProgress &p) { showProgress(p); }, [this](int result) { printComplete(result); }})
{
    // Decoder and renderer form a loop: the renderer asks for a picture through
    // setDecodeRequest(), and the finished one arrives in pictureDecoded(), which stores it back
    // in the renderer and redraws.
    m_decoder = std::make_unique<PreviewDecoder>(
        [this](const PreviewDecoder::PictureDecode &decode, const UIImage &image) { pictureDecoded(decode, image); });
    m_draw.setDecodeRequest([this](const PreviewDecoder::PictureDecode &decode) { m_decoder->request(decode); });
    m_info = infoResource();
    m_mainFormat = mapForKey(m_info, QStringLiteral("Main Format"));
    m_formatDictionary = mapForKey(m_mainFormat, QStringLiteral("Format List Contacts"));
    m_draw.beginJob();
    // The localized word for none doubles as the marker for having no printer. The tests for a
    // missing printer compare m_printerAddress with this same text.
    m_printerAddress = text("PrintView_none");
    // The screen is held weakly, so the sender is compared with a live pointer. A notification
    // from a page screen that this dialog did not open is ignored.
    m_pageSelectObserver = NotificationCenter::defaultCenter().addObserver(TidewrenPageSelectDone, [this](const Notification &n) {
        const auto screen = m_pageSelect.lock();
        if (screen && n.sender == screen.get())
            pageSelectDone(*screen);
    });
    // The pad's supplies sheet closing by itself.
    m_suppliesEndObserver =
        NotificationCenter::defaultCenter().addObserver(TidewrenEndSuppliesNotification, [this](const Notification &) {
            if (m_suppliesView && m_suppliesView->isEnding() && presentedViewController())
                dismissViewControllerAnimated(true);
        });
    m_printButton = std::make_shared<BarButtonItem>(text("Print"), UIBarButtonItemStyle::Bordered, [this] { printAction(); });
    navigationItem().setRightBarButtonItem(m_printButton);
    m_suppliesButton =
        std::make_shared<BarButtonItem>(text("PrintView_Supplies"), UIBarButtonItemStyle::Bordered, [this] { doSupplies(); });
    // Stays disabled until setupOptions() learns whether the chosen printer can report its
    // supplies.
    m_suppliesButton->setEnabled(false);
    setToolbarItems({m_suppliesButton});
    setTitle(text("Print Settings"));
}

PrintViewController::~PrintViewController()
{
    // Both observers capture this, so they are removed before the popover is taken down.
    m_pageSelectObserver.reset();
    m_suppliesEndObserver.reset();
    m_settingPopover.dismiss(false);
}

// ---- Views and layout ----

void PrintViewController::loadView()
{
    auto *root = new DialogRootView(viewBounds(Device::orientation()));
    root->setBackgroundColor(QColor(34, 34, 38));
    setView(root);

    m_pickerView = new PickerView;
    m_pickerView->setDataSource(&m_optionPicker);
    m_pickerView->setDelegate(&m_optionPicker);
    root->addSubview(m_pickerView);

    // The small and the enlarged picture share one tap handler, which decides by m_largeView
    // whether to open or close.
    auto *preview = new PreviewImageView;
    preview->onTap = [this] { previewTapped(); };
    m_imageView = preview;
    root->addSubview(m_imageView);
    auto *large = new PreviewImageView;
    large->onTap = [this] { previewTapped(); };
    large->setHidden(true);
    setMeantToCover(large);
    m_imageLargeView = large;

    m_backButton = new Button(UIButtonType::RoundedRect);
    setButtonTitle(m_backButton, QStringLiteral("<"));
    m_backButton->addTarget([this](Control *) { doBack(); }, UIControlEventTouchUpInside);
    m_pageButton = new Button(UIButtonType::RoundedRect);
    m_pageButton->addTarget([this](Control *) { doPageSelect(); }, UIControlEventTouchUpInside);
    m_forwardButton = new Button(UIButtonType::RoundedRect);
    setButtonTitle(m_forwardButton, QStringLiteral(">"));
    m_forwardButton->addTarget([this](Control *) { doForward(); }, UIControlEventTouchUpInside);
    m_previewPage = new Label;
    m_previewTotalPage = new Label;
    for (View *v : std::initializer_list<View *>{m_backButton, m_pageButton, m_forwardButton})
        root->addSubview(v);
    for (Label *l : {m_previewPage, m_previewTotalPage}) {
        l->setTextColor(Qt::white);
        l->setBackgroundColor(Qt::transparent);
        l->setHidden(true); // the page button shows the page and the total
        root->addSubview(l);
    }

    m_printerButton = new Button(UIButtonType::RoundedRect, CGRectMake(8, 11, 150, 30));
    m_printerButton->addTarget([this](Control *) { doSelectPrinter(); }, UIControlEventTouchUpInside);
    m_colorButton = new Switch;
    m_colorButton->addTarget([this](Control *) { doColorSwitch(); }, UIControlEventValueChanged);
    m_sepiaButton = new Switch;
    m_sepiaButton->addTarget([this](Control *) { refresh(0); }, UIControlEventValueChanged);
    // Duplex, quality and tray have no handler: the preview does not depend on them, and they are
    // read when a job starts.
    m_duplexButton = new Switch;
    m_colorLabel = optionLabel(text("PrintView_Color"));
    m_sepiaLabel = optionLabel(text("PrintView_Sepia"));
    m_duplexLabel = optionLabel(text("PrintView_Duplex"));
    m_mediaButton = new Button(UIButtonType::RoundedRect);
    m_mediaButton->addTarget([this](Control *) { doSelectMedia(); }, UIControlEventTouchUpInside);
    m_qualityControl =
        new SegmentedControl({text("PrintView_Quality_Draft"), text("PrintView_Quality_Normal"), text("PrintView_Quality_High")});
    m_qualityControl->setSelectedSegmentIndex(1);
    m_qualityControl->setWidth(60, 1); // the longest name, legible on a desktop screen
    m_trayControll =
        new SegmentedControl({text("PrintView_Tray_Upper"), text("PrintView_Tray_Lower"), text("PrintView_Tray_Photo")});
    m_trayControll->setSelectedSegmentIndex(0);
    for (View *v : std::initializer_list<View *>{m_printerButton, m_colorButton, m_colorLabel, m_sepiaButton, m_sepiaLabel,
                                                 m_duplexButton, m_duplexLabel, m_mediaButton, m_qualityControl, m_trayControll})
        root->addSubview(v);
    // Added after the options, so the enlarged page lies above them. The overlay added next lies
    // above both.
    root->addSubview(m_imageLargeView);

    // The printing overlay covers every control while a job runs.
    m_printingView = new PrintingOverlay([this] { doPrintCancel(); });
    root->addSubview(m_printingView);

    m_copies = 1;
    placeViews(root->bounds().size);
    // Hooked up after the views exist, because placeViews() dereferences the picker, the buttons
    // and the overlay. A layout pass before this finds no handler and does nothing.
    root->onLayout = [this] { placeViews(view()->bounds().size); };
    layoutControls();
    m_pickerView->reloadAllComponents();
    reload();
}

View *PrintViewController::printingView() const { return m_printingView; }
// The overlay's parts are null until loadView() has made the overlay, so a caller has to allow for
// that.
Label *PrintViewController::printStatus() const { return m_printingView ? m_printingView->status() : nullptr; }
Label *PrintViewController::pageNumberLabel() const { return m_printingView ? m_printingView->pageNumber() : nullptr; }
Button *PrintViewController::cancelButton() const { return m_printingView ? m_printingView->cancelButton() : nullptr; }

// The dialog's first size. A phone gets a fixed 320 by 416; a pad gets the screen less 64 points
// of height, so a portrait screen of 768 by 1024 gives 768 by 960.
CGRect PrintViewController::viewBounds(UIInterfaceOrientation orientation)
{
    if (!Device::isPad())
        return CGRectMake(0, 0, 320, 416);
    const CGRect screen = Device::screenBoundsInOrientation(UIUserInterfaceIdiom::Pad, orientation);
    return CGRectMake(0, 0, screen.size.width, screen.size.height - 64); // less the status and navigation bars
}

// The dialog's size once a pad has turned to orientation: the bars above and
// below it keep their heights, and the screen (or the desktop window's
// canvas) turns with it.
CGSize PrintViewController::sizeIn(UIInterfaceOrientation orientation)
{
    // The height of the bars is the difference between the screen and the present view. With a
    // screen of 768 by 1024 and a view of 768 by 960 they take 64, so a turn to landscape gives
    // 1024 by 704. Passing the present orientation, as viewWillAppear() does, keeps the height.
    const CGSize now = view()->bounds().size;
    const CGSize screenNow = Device::screenBounds().size;
    const bool turns = UIInterfaceOrientationIsLandscape(orientation) != UIInterfaceOrientationIsLandscape(Device::orientation());
    const CGSize screen = turns ? CGSizeMake(screenNow.height, screenNow.width) : screenNow;
    return CGSizeMake(screen.width, screen.height - (screenNow.height - now.height));
}

// A pad shows the picker at the bottom right with the preview beside it, in
// landscape beside the picker, in portrait above it. A phone shows the
// picker below the options and the preview, down to the tool bar.
void PrintViewController::placeViews(CGSize size)
{
    const bool pad = Device::isPad();
    const bool landscape = size.width > size.height;
    // A phone's picker starts at 200 and takes the remaining height, 216 of 416, but not less than
    // 88 points on a short view.
    m_pickerView->setFrame(pad ? CGRectMake(size.width - 380, size.height - 216, 380, 216)
                               : CGRectMake(0, 200, size.width, std::max(size.height - 200, 88.0f)));
    // The numbers keep preview and picker apart. At 1024 by 704 the preview ends at x 634 and the
    // picker starts at 644. At 768 by 960 the preview ends at y 682, its page buttons at 720, and
    // the picker starts at 744. On a phone the page buttons end at 196, just above the picker.
    const CGRect previewFrame = !pad ? CGRectMake(164, 8, 148, 150)
        : landscape                  ? CGRectMake(180, 8, size.width - 180 - 390, size.height - 70)
                                     : CGRectMake(180, 8, size.width - 190, size.height - 216 - 70);
    // Taken before the frame changes, because the end of this method compares the two sizes. An
    // empty image is not redrawn there, so the first call from loadView(), made before papers and
    // formats are set up, draws nothing.
    const CGSize drawnFor = m_imageView->frame().size;
    m_imageView->setFrame(previewFrame);
    m_imageLargeView->setFrame(CGRectMake(0, 0, size.width, size.height));

    const float pageY = CGRectGetMaxY(previewFrame) + 8;
    // The three page buttons span 148 points, which fills the width under a phone's preview and
    // sits about centred under a pad's.
    const float pageX = pad ? CGRectGetMidX(previewFrame) - 75 : 164;
    place(m_backButton, pageX, pageY, 30, 30);
    place(m_pageButton, pageX + 32, pageY, 84, 30);
    place(m_forwardButton, pageX + 118, pageY, 30, 30);
    place(m_previewPage, pageX + 150, pageY, 40, 30);
    place(m_previewTotalPage, pageX + 190, pageY, 40, 30);

    m_printingView->place(size);
    // A preview drawn for another size is drawn again for this one.
    if (!m_imageView->image().isNull() &&
        (drawnFor.width != previewFrame.size.width || drawnFor.height != previewFrame.size.height))
        refresh(0);
}

bool PrintViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void PrintViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double)
{
    if (!Device::isPad())
        return;
    // placeViews() redraws by itself when the preview changes size, and drawPreview() counts the
    // draw. Comparing the counts avoids drawing the same page twice in one turn.
    const int drawn = m_previewDrawCount;
    changeOrientation(orientation);
    if (m_previewDrawCount == drawn) // the new layout has not drawn it again
        refresh(0);
}

void PrintViewController::changeOrientation(UIInterfaceOrientation orientation)
{
    if (!isViewLoaded() || !Device::isPad())
        return;
    // The enlarged picture belongs to the old size, so a turn goes back to the small preview
    // before the views are placed.
    if (m_largeView)
        closeLargeView();
    placeViews(sizeIn(orientation));
}

// Decides both visibility and position of the option controls. Call it after m_printer,
// m_printerAddress or m_largeView has changed, since it reads those three.
void PrintViewController::layoutControls()
{
    if (!isViewLoaded())
        return;
    const bool none = m_printerAddress == text("PrintView_none");
    // Without a printer a fixed set of controls is shown instead of one derived from the printer's
    // kind. An open enlarged page hides these controls in either case.
    const OptionControls shown = none ? OptionControls{true, true, false, false} : optionControls(m_printer.kind);
    for (View *v : std::initializer_list<View *>{m_colorButton, m_colorLabel, m_sepiaButton, m_sepiaLabel})
        v->setHidden(!shown.color || m_largeView);
    m_duplexButton->setHidden(!shown.duplex || m_largeView);
    m_duplexLabel->setHidden(!shown.duplex || m_largeView);
    m_mediaButton->setHidden(!shown.media || m_largeView);
    m_qualityControl->setHidden(!shown.media || m_largeView);
    m_trayControll->setHidden(!shown.tray || m_largeView);

    // A pad lays its column out as for kind 0 whatever the printer; a phone's rows move with the
    // kind.
    const PhoneOptionLayout y = phoneOptionLayout(Device::isPad() ? 0 : m_printer.kind);
    const float x = 8;
    place(m_printerButton, x, float(y.printerButton), 150, 30);
    place(m_colorButton, x, float(y.colorSwitch), 79, 27);
    place(m_colorLabel, x + 84, float(y.colorLabel), 70, 21);
    place(m_sepiaButton, x, float(y.sepiaSwitch), 79, 27);
    place(m_sepiaLabel, x + 84, float(y.sepiaLabel), 70, 21);
    // The duplex switch and the media button get the same row, so optionControls() decides which
    // is seen there.
    place(m_duplexButton, x, float(y.mediaButton), 79, 27);
    place(m_duplexLabel, x + 84, float(y.mediaButton + 3), 70, 21);
    place(m_mediaButton, x, float(y.mediaButton), 150, 30);
    place(m_qualityControl, x, float(y.qualityControl), 150, 30);
    // On a phone a negative y.tray leaves the tray control's frame as it was.
    if (Device::isPad())
        place(m_trayControll, x, float(y.qualityControl + 38), 150, 28); // the column's foot, clear of the preview
    else if (y.tray >= 0)
        place(m_trayControll, x, float(y.tray), 150, 28);
}

// ---- Printer and options ----

QVariantMap PrintViewController::recordNamed(const QString &hostName) const
{
    // The first record with this name wins, and an empty map means there is none. Callers test
    // isEmpty() to tell.
    for (const QVariant &v : m_defaults.arrayForKey(kPrintersKey))
        if (stringForKey(v.toMap(), QStringLiteral("Host Name")) == hostName)
            return v.toMap();
    return {};
}

void PrintViewController::choosePrinterOnAppear()
{
    const QVariantList printers = m_defaults.arrayForKey(kPrintersKey);
    if (printers.isEmpty()) {
        m_printerAddress = text("PrintView_none");
        m_printer = {};
    } else {
        // The stored default may name a printer that has since been removed; the first record then
        // takes its place.
        QVariantMap record = recordNamed(m_defaults.stringForKey(kDefaultPrinterKey));
        if (record.isEmpty())
            record = printers.first().toMap();
        const PrinterSettings chosen = printerSettingsFromRecord(record);
        // The switches are reset only when the printer differs in name, kind, colour or duplex
        // from the one in use. Coming back to the dialog with the same printer therefore keeps
        // what the user has set.
        const bool same = chosen.hostName == m_printerAddress && chosen.kind == m_printer.kind &&
            chosen.isColor == m_printer.isColor && chosen.isDuplex == m_printer.isDuplex;
        m_printerAddress = chosen.hostName;
        if (!same)
            setupOptions(record);
        // Writing the name back turns a fallback to the first record into the stored default.
        m_defaults.setObject(m_printerAddress, kDefaultPrinterKey);
    }
    layoutControls();
    setButtonTitle(m_printerButton, m_printerAddress);
    refreshPrintEnabled();
}

void PrintViewController::choosePrinter(const QString &hostName)
{
    // An unknown name or a running job leaves the present printer and its options untouched.
    const QVariantMap record = recordNamed(hostName);
    if (record.isEmpty() || m_draw.inJob())
        return;
    // Choosing the same printer again keeps its options. For another one setupOptions() has to run
    // before reload(): it sets the printer's defaults, and reload() then puts the stored rows over
    // them.
    if (hostName != m_printerAddress) {
        m_printerAddress = hostName;
        setupOptions(record);
        m_defaults.setObject(m_printerAddress, kDefaultPrinterKey);
        reload();
    }
    // Recorded here so that the next viewWillAppear() sees no change of printer and does not
    // reload over the rows the user has picked.
    m_lastPrinter = hostName;
    m_lastSizeList = m_printer.sizeList;
    setButtonTitle(m_printerButton, m_printerAddress);
    refresh(0);
    adjustButtons();
}

// Takes the printer's settings and puts the switches to its defaults: colour on where the printer
// has it, duplex and sepia off. Before the view is loaded just m_printer changes, because the
// controls do not exist yet.
void PrintViewController::setupOptions(const QVariantMap &record)
{
    m_printer = printerSettingsFromRecord(record);
    if (!isViewLoaded())
        return;
    m_duplexButton->setEnabled(m_printer.isDuplex);
    m_duplexButton->setOn(false);
    m_colorButton->setEnabled(m_printer.isColor);
    m_colorButton->setOn(m_printer.isColor);
    m_sepiaButton->setEnabled(m_printer.isColor && modeAllowsSepia(m_content.mode));
    m_sepiaButton->setOn(false);
    m_suppliesButton->setEnabled(m_printer.canSuppliesStatus);
    layoutControls();
    if (!m_printer.mediaList.isEmpty()) {
        m_selectMedia = 0;
        retitleMediaButton();
    }
}

void PrintViewController::retitleMediaButton()
{
    if (m_printer.mediaList.isEmpty())
        return;
    // The row may come from stored settings and lie outside this printer's list, so it is fitted
    // to the list before it is used as an index.
    m_selectMedia = rowOrZero(m_selectMedia, m_printer.mediaList.size());
    setButtonTitle(m_mediaButton, localizedString(mediaNameKey(m_printer.kind, m_printer.mediaList[m_selectMedia])));
}

void PrintViewController::setFormatList()
{
    const std::optional<QString> key = formatListKey({m_content.mode, m_printer.kind, m_content.isHTMLText, m_content.tmpFileMode,
                                                      m_content.mode == ModeWeb && WebFileManager::isImage(m_content.url)});
    // When no key fits the content and printer, the dictionary chosen before stays in use.
    if (key)
        m_formatDictionary = mapForKey(m_mainFormat, *key);
}

// Reads m_formatDictionary, so after a change of printer or content setFormatList() has to come
// first.
void PrintViewController::setPapers() { m_papers = paperRows(m_info, m_printer.kind, m_printer.sizeList, m_formatDictionary); }

// Derives the lists one from another: the paper gives the formats, and the format gives the
// orientations. Each row is fitted to its new list before the next list is looked up, so the order
// of these steps matters. m_currentFormatPicker is a row, while m_currentFormat is the format's
// number used by the renderer and the job.
void PrintViewController::setFormatDictionary()
{
    setPapers();
    m_currentPaper = rowOrZero(m_currentPaper, m_papers.size());
    const PaperFormats entry = paperFormats(m_formatDictionary, m_papers.value(m_currentPaper).name);
    m_formats = entry.formats;
    m_formatNumbers = entry.formatNumbers;
    m_currentFormatPicker = rowOrZero(m_currentFormatPicker, m_formats.size());
    m_currentFormat = entry.formatNumber(m_currentFormatPicker);
    m_orientation = entry.orientationsFor(m_currentFormat);
    m_currentOrientation = rowOrZero(m_currentOrientation, m_orientation.size());
}

void PrintViewController::updatePaper()
{
    // The papers are needed already here, because defaultPaperRow() searches them;
    // setFormatDictionary() then derives formats and orientations for the row found.
    setPapers();
    m_currentPaper = defaultPaperRow(m_papers, m_defaults.stringForKey(QStringLiteral("Default PaperSize")));
    setFormatDictionary();
}

void PrintViewController::selectPickerRows()
{
    // The components are reloaded first, since the rows selected next may exist only in the new
    // lists. Component 0 is the paper, 1 the format and 2 the orientation.
    m_pickerView->reloadAllComponents();
    m_pickerView->selectRow(m_currentPaper, 0);
    m_pickerView->selectRow(m_currentFormatPicker, 1);
    m_pickerView->selectRow(m_currentOrientation, 2);
}

void PrintViewController::reload()
{
    if (!isViewLoaded()) {
        view(); // loading ends with reload()
        return;
    }
    if (m_draw.inJob())
        return;
    setFormatList();
    // The last rows are looked up by printer, content mode and whether the text is HTML, so one
    // printer can have different settings for different content.
    const std::optional<PrintOptionRows> stored =
        LastPrintSettings(m_defaults).load(m_printerAddress, m_content.mode, m_content.isHTMLText);
    if (stored) {
        // The stored rows go in unchecked, and setFormatDictionary() below fits them to the lists
        // this printer and content have now.
        m_currentFormatPicker = stored->formatRow;
        m_currentOrientation = stored->orientationRow;
        m_currentPaper = stored->paperRow;
        m_selectMedia = stored->media;
        m_qualityControl->setSelectedSegmentIndex(rowOrZero(stored->quality, m_qualityControl->numberOfSegments()));
        m_trayControll->setSelectedSegmentIndex(rowOrZero(stored->tray, m_trayControll->numberOfSegments()));
        // A stored switch is honoured only if the printer still has the feature.
        m_duplexButton->setOn(m_printer.isDuplex && stored->duplex);
        m_colorButton->setOn(m_printer.isColor && stored->color);
        setFormatDictionary();
        retitleMediaButton();
    } else {
        m_colorButton->setOn(m_printer.isColor);
        m_currentFormatPicker = 0;
        m_currentOrientation = 0;
        updatePaper();
    }
    // Comes after both branches because it reads the colour switch they have just set.
    m_sepiaButton->setEnabled(m_colorButton->isOn() && modeAllowsSepia(m_content.mode));
    selectPickerRows();
    m_page = 0;
    m_startPage = 1;
    m_draw.setStartPage(0);
}

PrintOptionRows PrintViewController::optionRows() const
{
    // Filled by position, so the order has to match the fields of PrintOptionRows. Two
    // neighbouring rows swapped here would compile and be saved under the wrong option.
    return {m_currentFormatPicker,
            m_currentOrientation,
            m_currentPaper,
            m_selectMedia,
            m_qualityControl->selectedSegmentIndex(),
            m_trayControll->selectedSegmentIndex(),
            m_duplexButton->isOn(),
            m_colorButton->isOn()};
}

void PrintViewController::optionSelected(PickerView *picker, int component)
{
    // The picker is left without effect while the overlay is up or a job runs, because a change
    // would reconfigure the renderer in use.
    if (!m_printingView->isHidden() || m_draw.inJob())
        return;
    const int selected = picker->selectedRowInComponent(component);
    if (component == 0 && selected != m_currentPaper) {
        // Another paper can bring other formats and orientations, so the whole chain is derived
        // again and the picker shows the fitted rows.
        m_currentPaper = selected;
        setFormatDictionary();
        selectPickerRows();
    } else if (component == 1 && selected != m_currentFormatPicker) {
        // The old format number is kept for the comparison below: the orientations are rebuilt
        // only when the change from one number to the other calls for it.
        const unsigned from = m_currentFormat;
        m_currentFormatPicker = selected;
        m_currentFormat = m_formatNumbers.value(rowOrZero(selected, m_formatNumbers.size()));
        if (formatChangeRebuildsOrientations(from, m_currentFormat)) {
            m_orientation =
                paperFormats(m_formatDictionary, m_papers.value(m_currentPaper).name).orientationsFor(m_currentFormat);
            m_currentOrientation = rowOrZero(m_currentOrientation, m_orientation.size());
            selectPickerRows();
        }
    } else if (component == 2) {
        m_currentOrientation = selected;
    }
    // A new layout can divide a plain text mail into other pages, so a range chosen earlier is
    // given up and refresh() goes back to the full one.
    if (m_content.mode == ModeMail && !m_content.isHTMLText)
        m_isPageSelectDoneButton = false;
    if (!m_largeView) {
        refresh(0);
        if (m_content.mode == ModeMail)
            refresh(5);
    }
    adjustButtons();
    // Contacts can end up with no page in the chosen format; the user is told why, and Print is
    // disabled.
    if (m_content.mode == ModeContacts && m_draw.pageNumberTotal() == 0) {
        m_alerts.show(PrintAlert::NoAddress, text("PrintView_NoAddress"), text("PrintView_NoAddress1"), text("OK"));
        m_printButton->setEnabled(false);
    }
}

void PrintViewController::doColorSwitch()
{
    m_sepiaButton->setEnabled(m_colorButton->isOn() && modeAllowsSepia(m_content.mode));
    refresh(0);
}

void PrintViewController::doSelectPrinter()
{
    if (m_draw.inJob())
        return;
    // The list holds this callback and may outlive the dialog, so it checks a guarded pointer
    // instead of using this directly.
    QPointer<PrintViewController> self(this);
    auto list = std::make_shared<SelectPrinterViewController>(m_defaults.arrayForKey(kPrintersKey), m_printerAddress,
                                                              [self](const QString &name) {
                                                                  if (self)
                                                                      self->doSelectDone(name);
                                                              });
    m_printerList = list;
    presentChild(list, m_printerButton, kSettingPopoverHeight);
}

void PrintViewController::doSelectDone(const QString &name)
{
    dismissChild();
    choosePrinter(name);
}

void PrintViewController::doSelectMedia()
{
    if (m_printer.mediaList.isEmpty() || m_draw.inJob())
        return;
    // The controller is made once and kept, so its list, selection and name prefix are set again
    // on each opening, in case the printer has changed since.
    if (!m_selectMediaController) {
        m_selectMediaController = std::make_shared<SelectMediaController>();
        m_selectMediaController->navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>(text("Done"), UIBarButtonItemStyle::Done, [this] { doSelectMediaDone(); }));
    }
    m_selectMediaController->setMediaList(m_printer.mediaList);
    m_selectMediaController->setSelect(m_selectMedia);
    m_selectMediaController->setMediaName(mediaNamePrefix(m_printer.kind));
    m_selectMediaController->reload();
    presentChild(m_selectMediaController, m_mediaButton, 720);
}

void PrintViewController::doSelectMediaDone()
{
    if (!m_printer.mediaList.isEmpty()) {
        m_selectMedia = m_selectMediaController->select();
        retitleMediaButton();
    }
    dismissChild();
    refresh(0);
}

void PrintViewController::doPageSelect()
{
    // Without pages there is no range to choose: a total of 0 leaves the start at 1 and the end at
    // 0.
    if (m_endPage < m_startPage || m_draw.inJob())
        return;
    auto screen = std::make_shared<PageSelectViewController>();
    screen->setStartPage(m_startPage);
    screen->setEndPage(m_endPage);
    screen->setPageNumber(std::max(1, int(m_lastPageTotal)));
    screen->setCopies(m_copies);
    m_pageSelect = screen;
    presentChild(screen, m_pageButton, kSettingPopoverHeight);
}

void PrintViewController::pageSelectDone(PageSelectViewController &screen)
{
    // On a phone the screen dismisses itself; the dialog's next appearance is that return.
    if (Device::isPad())
        dismissChild();
    else
        m_mediaDone = true;
    setPageRange(screen.startPage(), screen.endPage(), screen.copies());
}

void PrintViewController::presentChild(std::shared_ptr<ViewController> content, View *from, float popoverHeight)
{
    m_settingPopover.present(*this, std::move(content), from, popoverHeight);
}

void PrintViewController::dismissChild()
{
    // A pad shows these screens in a popover, which needs no m_mediaDone; the flag belongs to the
    // phone's full screen way back.
    if (Device::isPad()) {
        m_settingPopover.dismiss(true);
        return;
    }
    if (!presentedViewController())
        return;
    // Coming back from the screen is not a new appearance: the options stay.
    m_mediaDone = true;
    // The flag is also cleared once the dismissal has finished. If viewWillAppear() had not used
    // it up, the next real appearance would be mistaken for a return and skip its setup.
    QPointer<PrintViewController> self(this);
    dismissViewControllerAnimated(true, [self] {
        if (self)
            self->m_mediaDone = false;
    });
}

// Closing one of the dialog's own screens counts as accepting it: the screen is recognised by its
// pointer and sent down the same path as its own completion. A screen that is none of the three is
// ignored.
void PrintViewController::settingScreenClosed(ViewController *top)
{
    if (const auto list = m_printerList.lock(); list && top == list.get())
        doSelectDone(list->chosen());
    else if (m_selectMediaController && top == m_selectMediaController.get())
        doSelectMediaDone();
    else if (const auto screen = m_pageSelect.lock(); screen && top == screen.get())
        NotificationCenter::defaultCenter().post(TidewrenPageSelectDone, screen.get());
}

// Corrects the values before use: start 3, end 2 and 0 copies become pages 3 to 3, one copy.
void PrintViewController::setPageRange(int start, int end, int copies)
{
    m_startPage = std::max(1, start);
    m_endPage = std::max(m_startPage, end);
    m_copies = std::max(1, copies);
    // Marks the range as the user's own, so that refresh() does not widen it to the whole mail
    // again.
    if (m_content.mode == ModeMail)
        m_isPageSelectDoneButton = true;
    // m_page counts from 0 and the range from 1. For pages 3 to 5 it may be 2 to 4; anything else
    // moves to 2, the first page of the range.
    if (m_page < m_startPage - 1 || m_page > m_endPage - 1)
        m_page = m_startPage - 1;
    refresh(0);
    adjustButtons();
}

void PrintViewController::doSupplies()
{
    if (m_printerAddress != text("PrintView_none"))
        querySupplies(false);
}

void PrintViewController::updateSuppliesLevel()
{
    if (m_printer.canSuppliesStatus)
        querySupplies(true);
}

void PrintViewController::querySupplies(bool afterJob)
{
    // The sheet opens at once, empty, and showSupplies() fills it when the printer answers.
    m_suppliesView = SuppliesViewController::present(*this);
    PrinterTarget target;
    if (m_printer.bonjourMode)
        target.service = m_printer.bonjourDict;
    else
        target.address = m_printer.ipAddress;
    // Copied into the callback, so that the answer is stored under the printer that was asked even
    // if another has been chosen meanwhile.
    const QString hostName = m_printer.hostName;
    m_queries.printerSupplies(
        target, [this, hostName, afterJob](const QVariantList &supplies) { showSupplies(hostName, supplies, afterJob); });
    m_queries.cancelWith(m_suppliesView); // the levels closed: nobody waits for them
}

void PrintViewController::showSupplies(const QString &hostName, const QVariantList &supplies, bool afterJob)
{
    QString date;
    // The record is updated before the sheet is looked at, so levels that arrive after it has
    // closed are still kept.
    if (!supplies.isEmpty()) {
        date = suppliesDate(QDateTime::currentDateTime());
        PrinterStore(m_defaults).updateSupplies(hostName, supplies, date);
    }
    SuppliesView *view = m_suppliesView;
    if (!view)
        return; // closed before the printer answered
    view->setIsNew(afterJob || !supplies.isEmpty());
    // After a job the time is 5.0 with levels and 3.0 without; a sheet opened by the button gets
    // 0.0.
    view->setContinuousTime(!afterJob ? 0.0 : supplies.isEmpty() ? 3.0 : 5.0);
    // After a job with no answer the sheet shows an empty list and no date. The stored levels
    // predate that job and are not shown.
    if (!supplies.isEmpty() || afterJob) {
        view->setSupplies(supplies);
        view->setDate(supplies.isEmpty() ? QLatin1String("") : date);
        return;
    }
    // The button's query failed: the last known levels, when there are any.
    const QVariantMap record = recordNamed(hostName);
    // The stored date tells whether levels were ever recorded. Without it no levels are set and
    // the date stays blank.
    if (record.contains(PrinterKey::SuppliesLevelDate))
        view->setSupplies(listForKey(record, PrinterKey::SuppliesLevel));
    view->setDate(record.contains(PrinterKey::SuppliesLevelDate) ? stringForKey(record, PrinterKey::SuppliesLevelDate)
                                                                 : QLatin1String(""));
}

// ---- Appearing ----

void PrintViewController::viewWillAppear(bool)
{
    // The toolbar holds Ink Levels: shown with the dialog, hidden again when it goes.
    if (NavigationController *nav = navigationController())
        nav->setToolbarHidden(false);
    if (m_mediaDone) {
        m_mediaDone = false; // back from one of the dialog's own screens
        return;
    }
    if (m_draw.inJob())
        return;
    // Catches up with a turn made while the dialog was not shown, before anything is drawn.
    changeOrientation(Device::orientation());
    // Has to come before the media title and the reload test, which both read m_printer.
    choosePrinterOnAppear();
    m_addressFormat = int(m_defaults.integerForKey(QStringLiteral("Address Format")));
    retitleMediaButton();
    // Rows are loaded again when the printer or its list of sizes has changed; otherwise the
    // present choice stays.
    if (m_printerAddress != m_lastPrinter || m_printer.sizeList != m_lastSizeList)
        reload();
    m_lastPrinter = m_printerAddress;
    m_lastSizeList = m_printer.sizeList;
    m_page = 0;
    m_startPage = 1;
    m_endPage = 1;
    m_copies = 1;
    // With the old total gone, the next refresh() that finds pages sees a changed count and sets
    // the range anew.
    m_lastPageTotal = 0;
    if (m_content.mode == ModeWeb)
        prepareContent();
    else
        showFirstPage();
}

void PrintViewController::showFirstPage()
{
    refresh(0);
    m_draw.beginJob();
    // 0: nothing to print, no page range.
    const int total = int(m_draw.pageNumberTotal());
    // Content whose pages are not counted by its mode gets at least one page: a total of 0 gives
    // an end of 1. Where the mode does count them the 0 stays, and doPageSelect() then offers no
    // range.
    m_endPage = modeCountsItsPages(m_content.mode, m_content.isHTMLText) ? total : std::max(1, total);
    m_draw.setEndPageNumber(m_endPage - 1);
    updatePageLabels();
    adjustButtons();
}

// The page or document is downloaded and captured into the capture store
// before its pages are counted, behind the busy overlay; the dialog's thread
// keeps running meanwhile.
void PrintViewController::prepareContent()
{
    // A second call while a capture is under way is dropped; contentPrepared() ends that state.
    if (m_preparing)
        return;
    m_preparing = true;
    // The capture is handed m_draw, so the current paper, format and orientation have to be in it
    // first.
    configureRenderer(true);
    showBusyView();
    refreshPrintEnabled();
    prepareWebContent(m_draw, this, qobject_cast<QWebEngineView *>(m_content.webView.data()), QUrl(), QSize(),
                      [this](const QString &error, unsigned) { contentPrepared(error); });
}

void PrintViewController::contentPrepared(const QString &error)
{
    // Cleared first, because the calls below evaluate the Print button again and canPrint()
    // refuses while content is being prepared.
    m_preparing = false;
    hidePrintingView();
    // Also drawn after an error, so that empty paper stands behind the alert.
    showFirstPage();
    if (!error.isEmpty())
        m_alerts.show(PrintAlert::ContentError, text("PrintView_ContentError"), joinedAfterSchemes(error), text("OK"));
}

void PrintViewController::viewWillDisappear(bool)
{
    // The toolbar stays when the dialog is merely covered by a screen it presented itself.
    if (NavigationController *nav = navigationController(); nav && !presentedViewController())
        nav->setToolbarHidden(true);
}

void PrintViewController::viewDidAppear(bool)
{
    if (m_draw.inJob() || m_printerAddress == text("PrintView_none"))
        return;
    // The label paper is tested first, and one alert at most is shown per appearance.
    if (m_content.mode == ModeContacts && m_draw.paperCode() == kPaperCodeOfLabels) {
        m_alerts.show(PrintAlert::UnsupportedPaper, text("PrintView_UnsupportPaperSize"), text("PrintView_UnsupportPaperSize1"),
                      text("OK"));
    } else if (!m_run.engine().canPrintKind(m_printer.kind, m_printer.isColor)) {
        m_alerts.show(PrintAlert::NoEncoder, text("PrintView_NoEncoder"), text("PrintView_NoEncoderMsg"), text("OK"));
    }
    refreshPrintEnabled();
}

void PrintViewController::viewDidDisappear(bool)
{
    // Dropping both pictures frees them while the dialog is out of sight. With no image
    // placeViews() skips its redraw, so a resize in the meantime draws nothing.
    if (m_largeView)
        closeLargeView();
    m_imageView->setImage({});
}

// Content without a page (a web page that could not be read, contacts
// without the data a layout shows) offers no Print: a job of it would send
// an empty sheet.
bool PrintViewController::canPrint()
{
    if (m_printerAddress == text("PrintView_none") || m_preparing)
        return false;
    // These modes go by the total of the last refresh(). Content whose mode does not count its
    // pages may be printed even when that total is 0.
    if (m_content.mode != ModeContacts)
        return m_lastPageTotal != 0 || !modeCountsItsPages(m_content.mode, m_content.isHTMLText);
    // Contacts ask the renderer itself, which is not done while a job is using it.
    return !m_draw.inJob() && m_draw.pageNumberTotal() != 0;
}

// Brings the Print button in line with the printer, the content and the overlay; call it after a
// change to one of them. The view test guards m_printingView, which does not exist before
// loadView().
void PrintViewController::refreshPrintEnabled()
{
    const bool unsupportedPaper = m_content.mode == ModeContacts && m_draw.paperCode() == kPaperCodeOfLabels;
    m_printButton->setEnabled(canPrint() && !unsupportedPaper && m_run.engine().canPrintKind(m_printer.kind, m_printer.isColor) &&
                              (!isViewLoaded() || m_printingView->isHidden()));
}

// ---- Preview ----

void PrintViewController::configureRenderer(bool preview)
{
    // Copies the dialog's whole state into the renderer without counting or drawing. Both callers
    // that draw follow it with beginJob().
    const PaperRow paper = m_papers.value(rowOrZero(m_currentPaper, m_papers.size()));
    m_content.applyTo(m_draw);
    m_draw.setWebHighResolution(int(m_defaults.integerForKey(QStringLiteral("Web High Resolution"))));
    m_draw.setPaperCode(paper.code);
    m_draw.setFormat(m_currentFormat);
    m_draw.setOrientation(unsigned(m_currentOrientation));
    m_draw.setPage(unsigned(m_page));
    // The dialog's range counts from 1 and most of the renderer's values from 0. Pages 2 to 4 give
    // a start page of 1, a start page number of 2 and an end page number of 3.
    m_draw.setStartPage(m_startPage - 1);
    m_draw.setStartPageNumber(m_startPage);
    m_draw.setEndPageNumber(m_endPage - 1);
    m_draw.setAddressFormat(m_addressFormat);
    m_draw.setIsPreview(preview);
    m_draw.setPrinterKind(m_printer.kind);
    m_draw.setColor(m_colorButton->isOn());
}

// Configures the renderer, counts the pages, corrects page and range, and draws. Of the types
// passed in, 3 and 6 draw the enlarged page; the others are handled alike and draw the small one.
void PrintViewController::refresh(unsigned type)
{
    if (!isViewLoaded() || m_draw.inJob())
        return;
    if ((m_content.mode == ModeCamera || m_content.mode == ModePhotos) && m_content.images.isEmpty())
        return;
    const bool large = type == 3 || type == 6;
    // The enlarged page reads the temporary file with the same setting as a real job, the small
    // one with the preview setting.
    if (m_content.tmpFile)
        m_content.tmpFile->setPreview(!large);
    configureRenderer(true);
    // Replaces the end page that an earlier job left in the renderer through printActionSub().
    m_draw.setJobEndPage(-1);
    m_draw.beginJob();
    const unsigned total = m_draw.pageNumberTotal();
    // A new total makes the old page and range meaningless. Going from 5 pages to 3 moves to the
    // first page with the range 1 to 3; with an unchanged total a chosen range survives the
    // redraw.
    if (unsigned(m_page) >= total || total != m_lastPageTotal) {
        m_page = 0;
        m_startPage = 1;
        m_endPage = int(total);
        m_draw.setStartPage(0);
        m_draw.setEndPageNumber(int(total) - 1);
    }
    m_draw.setPage(unsigned(m_page));
    // Begun a second time because the first pass served to count the pages, and page and range may
    // have been corrected since.
    m_draw.beginJob();
    drawPreview(large);
    m_draw.endJob();
    m_lastPageTotal = m_draw.pageNumberTotal();
    if (m_content.mode == ModeContacts || m_content.mode == ModeMemo) {
        m_endPage = int(m_lastPageTotal);
        m_draw.setEndPageNumber(int(m_lastPageTotal) - 1);
    }
    // A plain text mail covers its full range on every redraw until the user has chosen one on the
    // page screen.
    if (m_content.mode == ModeMail && !m_content.isHTMLText && !m_isPageSelectDoneButton) {
        m_startPage = 1;
        m_endPage = int(m_lastPageTotal);
        m_draw.setEndPageNumber(m_endPage - 1);
    }
    // A page past the mail's end is moved to the last one and drawn again. With 3 pages and m_page
    // at 4 it becomes 2, which no longer meets this condition while the total stays at 3.
    if (m_content.mode == ModeMail && m_lastPageTotal >= 1 && unsigned(m_page) + 1 > m_lastPageTotal) {
        m_page = int(m_lastPageTotal) - 1;
        refresh(5);
    }
    updatePageLabels();
    refreshPrintEnabled();
}

void PrintViewController::drawPreview(bool large)
{
    // Content without a page (a web page that could not be loaded) shows
    // the empty paper, as no contacts and no photos do.
    const bool noPage = m_draw.pageNumberTotal() == 0 && modeCountsItsPages(m_content.mode, m_content.isHTMLText);
    const bool drawPage = !noPage && !(m_content.mode == ModeContacts && m_content.contacts.isEmpty()) &&
        !(m_content.mode == ModePhotos && m_content.images.isEmpty());
    ImageView *target = large ? m_imageLargeView : m_imageView;
    const QSize size(int(target->frame().size.width), int(target->frame().size.height));
    // A view without an area has nothing to draw into, and its old picture stays.
    if (size.isEmpty())
        return;
    // The sepia switch can still be on after colour was switched off, since doColorSwitch() merely
    // disables it; hence all three conditions.
    const bool sepia = m_colorButton->isOn() && m_sepiaButton->isOn() && modeAllowsSepia(m_content.mode);
    const QImage image = drawPreviewPage(m_draw, {size, drawPage, m_colorButton->isOn(), sepia});
    // Read by willRotateToInterfaceOrientation() to see whether a redraw has already happened.
    ++m_previewDrawCount;
    target->setImage(UIImage(image));
}

// m_page counts from 0 and is shown from 1: m_page 1 of 5 pages reads 2 / 5, and content without
// pages reads 0 / 0.
void PrintViewController::updatePageLabels()
{
    const bool none = m_lastPageTotal == 0;
    m_previewPage->setText(none ? QStringLiteral("0") : QString::number(m_page + 1));
    m_previewTotalPage->setText(none ? QStringLiteral("0") : QString::number(m_lastPageTotal));
    setButtonTitle(m_pageButton, QStringLiteral("%1 / %2").arg(none ? 0 : m_page + 1).arg(m_lastPageTotal));
}

void PrintViewController::adjustButtons()
{
    if (!isViewLoaded())
        return;
    // m_page counts from 0 and m_startPage from 1, so this holds from the second page of the range
    // on. For pages 3 to 5, Back is off at m_page 2 and on at 3, while Forward goes off at 4.
    m_backButton->setEnabled(m_page >= m_startPage);
    m_forwardButton->setEnabled(m_page < m_endPage - 1);
    m_pageButton->setHidden(false);
}

void PrintViewController::doBack()
{
    if (m_page > 0) {
        --m_page;
        refresh(2);
    }
    adjustButtons();
}

void PrintViewController::doForward()
{
    // Bounded by the real number of pages as well as the chosen range, so m_page stays a valid
    // page even if the range reaches further.
    if (m_page + 1 < int(m_lastPageTotal) && m_page + 1 < m_endPage) {
        ++m_page;
        refresh(1);
    }
    adjustButtons();
}

void PrintViewController::previewTapped()
{
    if (!m_printingView->isHidden() || m_draw.inJob())
        return;
    const qint64 now = Clock::current().nowMs();
    // m_lastTapMs is negative until the first tap, which is therefore accepted whatever the clock
    // says. A tap that is refused does not restart the interval.
    if (m_lastTapMs >= 0 && now - m_lastTapMs < kTapIntervalMs)
        return;
    m_lastTapMs = now;
    if (m_largeView) {
        closeLargeView();
        // The temporary file goes back to its preview setting and the small picture is drawn
        // again.
        refresh(5);
        return;
    }
    // Set before layoutControls(), which reads it to hide the printer's options. The views it does
    // not manage are hidden by the loop below.
    m_largeView = true;
    layoutControls();
    for (View *v : std::initializer_list<View *>{m_pickerView, m_backButton, m_forwardButton, m_printerButton, m_pageButton})
        v->setHidden(true);
    m_imageLargeView->setHidden(false);
    refresh(3);
}

// A sharp photo of the enlarged preview: drawn in once every photo of the page has come.
void PrintViewController::pictureDecoded(const PreviewDecoder::PictureDecode &decode, const UIImage &image)
{
    // A picture that comes after the enlarged page was closed, or during a job, is discarded;
    // storing it would change the renderer that the job is drawing with.
    if (!m_largeView || m_draw.inJob())
        return;
    m_draw.storeDecodedPicture(decode, image);
    if (m_decoder->pending() == 0)
        refresh(6);
}

// Undoes what previewTapped() set up, without redrawing the small preview; a caller that needs it
// drawn refreshes afterwards.
void PrintViewController::closeLargeView()
{
    m_largeView = false;
    // Requests still waiting are dropped before the pictures already decoded are released.
    m_decoder->drop();
    m_imageLargeView->setHidden(true);
    m_imageLargeView->setImage({});
    // During a job the renderer is in use, so its pictures are left alone.
    if (!m_draw.inJob())
        m_draw.releaseDecodedPictures();
    for (View *v : std::initializer_list<View *>{m_pickerView, m_backButton, m_forwardButton, m_printerButton, m_pageButton})
        v->setHidden(false);
    // Needs m_largeView cleared above, and shows just those options the printer offers, which a
    // plain loop could not decide.
    layoutControls();
}

// ---- Printing ----

void PrintViewController::printAction()
{
    // Tested here too, because alertAnswered() calls this directly without regard to the button's
    // enabled state.
    if (m_printerAddress == text("PrintView_none") || !canPrint() || m_draw.inJob())
        return;
    printActionSub();
}

void PrintViewController::printActionSub()
{
    NotificationCenter::defaultCenter().post(TidewrenPrintStartNotification);
    m_defaults.setObject(m_printerAddress, kDefaultPrinterKey);
    // Saved before the job starts, so the choice is remembered even if the job fails or is
    // cancelled.
    LastPrintSettings(m_defaults).save(m_printerAddress, m_content.mode, m_content.isHTMLText, optionRows());
    // Done before the job is configured, while the decoded pictures can still be released.
    if (m_largeView)
        closeLargeView();
    showPrintingView();

    // The paper is taken within its list before the renderer hears of it,
    // so that the renderer and the printer agree.
    m_currentPaper = rowOrZero(m_currentPaper, m_papers.size());
    if (m_content.tmpFile)
        m_content.tmpFile->setPreview(false);
    configureRenderer(false);
    // The job begins at the first page of the range, whichever page the preview was showing. Start
    // and end are handed over counted from 0.
    m_draw.setPage(unsigned(m_startPage - 1));
    m_draw.setResolution(m_printer.resolution);
    m_draw.setJobEndPage(m_endPage - 1);
    m_draw.beginJob();

    // Read from the same members and switches as configureRenderer(), with no change in between,
    // so that the pages drawn and the parameters sent describe the same job.
    PrintJobOptions o;
    o.printerName = m_printerAddress;
    o.format = m_currentFormat;
    o.orientation = unsigned(m_currentOrientation);
    o.paper = m_papers.value(m_currentPaper);
    o.color = m_colorButton->isOn();
    o.sepia = m_sepiaButton->isOn();
    o.duplex = m_duplexButton->isOn();
    o.quality = m_qualityControl->selectedSegmentIndex();
    o.tray = m_trayControll->selectedSegmentIndex();
    o.selectMedia = m_selectMedia;
    o.connectionCheck = m_run.connectionCheck();
    o.copies = m_copies;

    // Keeps the device awake for the length of the job. It is undone either by the failed start
    // below or by printComplete().
    Application::sharedApplication().setIdleTimerDisabled(true);
    // Pages 2 to 4 in 3 copies make 9. An end before the start counts as 0 pages rather than a
    // negative number.
    const int pages = std::max(0, m_endPage - m_startPage + 1) * m_copies;
    if (!m_run.start(printJobParameters(m_printer, m_content, o), pages, m_content.file.lock())) {
        Application::sharedApplication().setIdleTimerDisabled(false);
        hidePrintingView();
        m_alerts.show(PrintAlert::PrintError, text("PrintView_PrintError"), text("PrintView_PrintErrorMsg"), text("OK"));
    }
}

void PrintViewController::showPrintingView()
{
    m_printingView->showJob(view()->bounds());
    m_printButton->setEnabled(false);
    m_suppliesButton->setEnabled(false); // its sheet would cover the progress and Cancel
    // The dialog cannot be left by the back button while a job is running.
    navigationItem().setHidesBackButton(true);
}

// The overlay without the job's parts: a message and the turning wheel.
void PrintViewController::showBusyView()
{
    showPrintingView();
    m_printingView->showBusy(view()->bounds(), text("Processing..."));
    // Has to follow showPrintingView(), which hides the back button: unlike a job, a capture may
    // be left.
    navigationItem().setHidesBackButton(false);
}

void PrintViewController::hidePrintingView()
{
    // The overlay is hidden first, because refreshPrintEnabled() below keeps Print disabled while
    // it is visible.
    m_printingView->hideOverlay();
    navigationItem().setHidesBackButton(false);
    m_suppliesButton->setEnabled(m_printer.canSuppliesStatus);
    refreshPrintEnabled();
}

void PrintViewController::showProgress(const PrintJobProgress &p)
{
    m_printingView->showProgress(p);
    // The badge shows the pages left, counting the one in progress: with 9 pages and 3 begun it
    // reads 7. It is left alone while still connecting.
    if (!p.connecting)
        Application::sharedApplication().setApplicationIconBadgeNumber(p.pages - p.pagesBegun + 1);
}

bool PrintViewController::returnKeyPressed()
{
    // The button's enabled state decides, so the key can do no more than a tap could. False tells
    // the caller that the key was not used.
    if (!m_printButton->isEnabled())
        return false;
    m_printButton->trigger();
    return true;
}

bool PrintViewController::escapeKeyPressed()
{
    if (!isViewLoaded() || m_printingView->isHidden() || !m_printingView->cancelButton()->isEnabled())
        return false;
    doPrintCancel();
    return true;
}

void PrintViewController::doPrintCancel()
{
    // The overlay stays up in its cancelling state; printComplete() hides it when the run reports
    // the result.
    m_run.cancel();
    m_printingView->showCancelling();
}

// A failed job's message, followed by the engine's reason when it gives one.
QString PrintViewController::failureMessage(const char *key) const
{
    QString reason = m_run.engine().failureReason();
    // Tested before reason[0] is touched, as an empty string has no first character. A reason such
    // as "paper jam" is added after a blank line as "Paper jam."
    if (reason.isEmpty())
        return text(key);
    reason[0] = reason[0].toUpper();
    return text(key) + QStringLiteral("\n\n") + reason + u'.';
}

// Ends the job's hold on the dialog. The two results that offer to go on, a stopped printer and an
// unreachable one, leave the overlay up until alertAnswered() has the user's choice; the others
// hide it at once.
void PrintViewController::printComplete(int result)
{
    Application::sharedApplication().setIdleTimerDisabled(false);
    switch (result) {
    case PrintResult::PrinterStopped:
        m_alerts.show(PrintAlert::PrinterStopped, text("PrintView_SharingError"), failureMessage("PrintView_SharingErrorMsg"),
                      text("Cancel"), {text("Continue")});
        break;
    case PrintResult::CommunicationError:
        hidePrintingView();
        m_alerts.show(PrintAlert::CommunicationError, text("PrintView_CommunicationError"),
                      failureMessage("PrintView_CommunicationErrorMsg"), text("OK"));
        break;
    case PrintResult::Unreachable:
        m_alerts.show(PrintAlert::ConnectError, text("PrintView_ConnectError"), failureMessage("PrintView_ConnectErrorMsg"),
                      text("Cancel"), {text("Retry")});
        break;
    case PrintResult::Cancelled:
        hidePrintingView();
        break;
    case PrintResult::Completed:
        hidePrintingView();
        // Opens the supplies sheet without being asked, if the printer can report its levels, so
        // the overlay has to be gone first.
        updateSuppliesLevel();
        break;
    default:
        hidePrintingView();
        m_alerts.show(PrintAlert::PrintError, text("PrintView_PrintError"), failureMessage("PrintView_PrintErrorMsg"),
                      text("OK"));
        break;
    }
    Application::sharedApplication().setApplicationIconBadgeNumber(0);
}

void PrintViewController::alertAnswered(PrintAlert id, int index)
{
    // The other alerts offer no choice to act on.
    if (id != PrintAlert::PrinterStopped && id != PrintAlert::ConnectError)
        return;
    // Taken down for both answers; going on shows the overlay again through printActionSub().
    hidePrintingView();
    // Index 1 goes on with the job, which is Continue or Retry. Any other answer ends it, and the
    // run gives up the content it was holding.
    if (index != 1) {
        m_run.releaseContent();
        return;
    }
    // The user has chosen to go on in spite of the stopped printer, so the check is skipped.
    // printActionSub() reads this back through connectionCheck() when it fills the new job's
    // options.
    if (id == PrintAlert::PrinterStopped)
        m_run.skipConnectionCheck();
    printAction();
}

} // namespace tw
