#pragma once
// The print dialog: every content source ends here. The source sets the
// content properties and the mode, calls reload() and pushes the screen; the
// user picks a saved printer, paper, format, orientation and options, looks
// at the preview, prints, follows the job on the overlay or cancels it, and
// answers the result. The options come back next time from "Last Print
// Settings".
//
// What is printed is one value (PrintContent) that the content setters fill;
// the job's start, progress, cancel and result are PrintJobRun's, which hands
// the progress and the result back for the dialog to show. The renderer
// belongs to a running job: the preview, the memory warning and appearing
// leave it alone until the job's result has reached the main thread. Alerts
// are told apart by their id, never by their text.
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ViewController.h"
#include "printdialog/DialogRenderer.h"
#include "printdialog/LastPrintSettings.h"
#include "printdialog/PaperLists.h"
#include "printdialog/PrintContent.h"
#include "printdialog/PrintEngine.h"
#include "printdialog/PrintJobRun.h"
#include "printdialog/PreviewDecoder.h"
#include "printdialog/PrintAlerts.h"
#include "printdialog/PrintOptionPicker.h"
#include "printdialog/PrintSettingPopover.h"
#include "printdialog/PrinterQueries.h"
#include "printdialog/PrinterSettings.h"
#include "printdialog/SuppliesView.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace tw {

class Button;
class ImageView;
class Label;
class PageSelectViewController;
class PrintingOverlay;
class SelectMediaController;
class SegmentedControl;
class Switch;

// The controller keeps the screen's flow; the picker's rows, the alerts and
// the popover are its collaborators' (PrintOptionPicker, PrintAlerts,
// PrintSettingPopover), which hand what the user did back to it.
class PrintViewController : public ViewController {
    Q_OBJECT
public:
    explicit PrintViewController(std::shared_ptr<PrintEngine> engine = std::make_shared<oKarunPrintEngine>(),
                                 UserDefaults *defaults = nullptr);
    ~PrintViewController() override;

    // Content properties: each fills its field of the content; they reach
    // the renderer when the dialog appears, refreshes its preview or prints.
    void setImages(const QStringList &v) { m_content.images = v; }
    void setContacts(const QVariantList &v) { m_content.contacts = v; }
    unsigned mode() const { return m_content.mode; }
    void setMode(unsigned v) { m_content.mode = v; }
    void setMemo(const QString &v) { m_content.memo = v; }
    void setMemoTitle(const QString &v) { m_content.memoTitle = v; }
    void setTmpFile(std::shared_ptr<TmpFileManager> v) { m_content.tmpFile = std::move(v); }
    void setYear(unsigned v) { m_content.year = v; }
    void setMonth(unsigned v) { m_content.month = v; }
    void setSince(unsigned v) { m_content.since = v; }
    void setFromMonday(bool v) { m_content.fromMonday = v; }
    void setSaturdayIsBlue(bool v) { m_content.saturdayIsBlue = v; }
    // A new document also forgets the password of the one before.
    void setUrl(const QString &v) { m_content.setUrl(v); }
    void setTitleString(const QString &v) { m_content.titleString = v; }
    void setWebView(QObject *v) { m_content.webView = v; }
    void setTmpFileMode(bool v) { m_content.tmpFileMode = v; }
    void setPassword(const QString &v) { m_content.password = v; }
    // The file the content is read from, when it can go away with the screen
    // that showed it (a download): the dialog only points at it; a job holds
    // it from Print to its end, retries included.
    void setContentFile(const std::shared_ptr<void> &file) { m_content.file = file; }
    void setHeader(MailHeaderPtr v) { m_content.header = std::move(v); }
    void setHtmlText(const QString &v) { m_content.htmlText = v; }
    void setPlainText(const QString &v) { m_content.plainText = v; }
    void setAttachmentName(const QString &v) { m_content.attachmentName = v; }
    void setIsHTMLText(bool v) { m_content.isHTMLText = v; }
    const PrintContent &content() const { return m_content; }
    void setIsPageSelectDoneButton(bool v) { m_isPageSelectDoneButton = v; }

    // The chosen printer's last settings for this mode, or the defaults.
    void reload();
    // Redraws the preview (type 3 and 6: the enlarged one).
    void refresh(unsigned type);
    void applicationTerminate() {}

    // Actions.
    void printAction();
    void doPrintCancel();
    void doBack();
    void doForward();
    void doSupplies();
    void doColorSwitch();
    void doSelectPrinter();
    void doSelectDone(const QString &hostName);
    // The printer list while it is shown.
    std::shared_ptr<class SelectPrinterViewController> printerList() const { return m_printerList.lock(); }
    // The media list and the page range: in the popover on pad, modal on phone.
    void doSelectMedia();
    void doSelectMediaDone();
    std::shared_ptr<SelectMediaController> selectMediaController() const { return m_selectMediaController; }
    void doPageSelect();
    std::shared_ptr<PageSelectViewController> pageSelectController() const { return m_pageSelect.lock(); }
    // The one popover of a pad (printer list, media list or page range), while it is shown.
    PopoverController *popover() const { return m_settingPopover.visible(); }
    // Makes the saved printer of that name the chosen one (the printer list's row).
    void choosePrinter(const QString &hostName);
    // A tap on the preview at time now: opens or closes the enlarged preview.
    void previewTapped();
    bool canPrint();

    // Supplies: read off the main thread by the printer queries, shown in
    // the supplies view and stored with the printer's record.
    PrinterQueries &printerQueries() { return m_queries; }
    SuppliesView *suppliesView() const { return m_suppliesView; }
    // After a completed job, for a printer that reports its supplies.
    void updateSuppliesLevel();

    // A pad turns with the device; a phone stays upright.
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;
    // Return prints (as the Print button); Escape cancels the running job.
    bool returnKeyPressed() override;
    bool escapeKeyPressed() override;

    // State and views (tests and the gallery).
    bool isPreparingContent() const { return m_preparing; }
    const QString &printerAddress() const { return m_printerAddress; }
    const PrinterSettings &printer() const { return m_printer; }
    DialogRenderer &renderer() { return m_draw; }
    const QList<PaperRow> &papers() const { return m_papers; }
    const QStringList &formats() const { return m_formats; }
    const QStringList &orientations() const { return m_orientation; }
    unsigned currentFormat() const { return m_currentFormat; }
    int currentPaper() const { return m_currentPaper; }
    int page() const { return m_page; }
    int startPage() const { return m_startPage; }
    int endPage() const { return m_endPage; }
    int copies() const { return m_copies; }
    void setPageRange(int start, int end, int copies);
    bool isLargeView() const { return m_largeView; }
    int previewDrawCount() const { return m_previewDrawCount; }
    // The enlarged preview's photos are decoded by it, off the main thread.
    PreviewDecoder &previewDecoder() { return *m_decoder; }
    PrintAlert shownAlert() const { return m_alerts.shown(); }
    AlertView *alertView() const { return m_alerts.view(); }
    const QVariantMap &lastParameters() const { return m_run.parameters(); }
    PickerView *pickerView() const { return m_pickerView; }
    ImageView *previewView() const { return m_imageView; }
    ImageView *largePreviewView() const { return m_imageLargeView; }
    View *printingView() const;
    Label *printStatus() const;
    Label *pageNumberLabel() const;
    Button *cancelButton() const;
    Button *printerButton() const { return m_printerButton; }
    Button *mediaButton() const { return m_mediaButton; }
    Button *pageButton() const { return m_pageButton; }
    Switch *colorButton() const { return m_colorButton; }
    Switch *sepiaButton() const { return m_sepiaButton; }
    Switch *duplexButton() const { return m_duplexButton; }
    SegmentedControl *qualityControl() const { return m_qualityControl; }
    SegmentedControl *trayControl() const { return m_trayControll; }
    BarButtonItemPtr printButton() const { return m_printButton; }
    BarButtonItemPtr suppliesButton() const { return m_suppliesButton; }

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;

private:
    // Options.
    void choosePrinterOnAppear();
    void setupOptions(const QVariantMap &record);
    QVariantMap recordNamed(const QString &hostName) const;
    void setFormatList();
    void setPapers();
    void setFormatDictionary();
    void updatePaper();
    void selectPickerRows();
    void retitleMediaButton();
    void layoutControls();
    static CGRect viewBounds(UIInterfaceOrientation orientation);
    CGSize sizeIn(UIInterfaceOrientation orientation);
    void placeViews(CGSize size);
    void changeOrientation(UIInterfaceOrientation orientation);
    void presentChild(std::shared_ptr<ViewController> content, View *from, float popoverHeight);
    void dismissChild();
    // The user's answers, from the collaborators.
    void optionSelected(PickerView *picker, int component);
    void settingScreenClosed(ViewController *top);
    void alertAnswered(PrintAlert id, int index);
    void pageSelectDone(PageSelectViewController &screen);
    PrintOptionRows optionRows() const;
    // Content.
    void showFirstPage();
    void prepareContent();
    void contentPrepared(const QString &error);
    // Preview.
    void configureRenderer(bool preview);
    void drawPreview(bool large);
    void updatePageLabels();
    void adjustButtons();
    void closeLargeView();
    void pictureDecoded(const PreviewDecoder::PictureDecode &decode, const UIImage &image);
    // Printing.
    void printActionSub();
    void showPrintingView();
    void showBusyView();
    void hidePrintingView();
    void showProgress(const PrintJobProgress &progress);
    void printComplete(int result);
    QString failureMessage(const char *key) const;
    void refreshPrintEnabled();

    UserDefaults &m_defaults;
    DialogRenderer m_draw;
    PrintJobRun m_run;
    QVariantMap m_info, m_mainFormat, m_formatDictionary;

    // Content.
    PrintContent m_content;
    bool m_isPageSelectDoneButton = false; // a mail's page range was chosen by hand
    int m_addressFormat = 0;
    bool m_preparing = false; // a web page or document is being downloaded or captured

    // Printer and options.
    QString m_printerAddress, m_lastPrinter;
    QVariantList m_lastSizeList;
    PrinterSettings m_printer;
    QList<PaperRow> m_papers;
    QStringList m_formats, m_orientation;
    QList<unsigned> m_formatNumbers;
    int m_currentPaper = 0, m_currentFormatPicker = 0, m_currentOrientation = 0;
    unsigned m_currentFormat = 0;
    int m_selectMedia = 0;
    int m_copies = 1, m_page = 0, m_startPage = 1, m_endPage = 1;
    unsigned m_lastPageTotal = 0;

    // Supplies.
    PrinterQueries m_queries;
    QPointer<SuppliesView> m_suppliesView;
    NotificationCenter::Token m_pageSelectObserver, m_suppliesEndObserver;
    void querySupplies(bool afterJob);
    void showSupplies(const QString &hostName, const QVariantList &supplies, bool afterJob);

    bool m_mediaDone = false; // a sub-screen is closing: its return is no new appearance
    std::weak_ptr<class SelectPrinterViewController> m_printerList;
    std::shared_ptr<SelectMediaController> m_selectMediaController;
    std::weak_ptr<PageSelectViewController> m_pageSelect;

    // Collaborators.
    PrintOptionPicker m_optionPicker{m_papers, m_formats, m_orientation,
                                     [this](PickerView *picker, int component) { optionSelected(picker, component); }};
    PrintAlerts m_alerts{[this](PrintAlert id, int index) { alertAnswered(id, index); }};
    PrintSettingPopover m_settingPopover{[this](ViewController *top) { settingScreenClosed(top); }};

    // Preview.
    bool m_largeView = false;
    qint64 m_lastTapMs = -1;
    int m_previewDrawCount = 0;
    std::unique_ptr<PreviewDecoder> m_decoder;

    // Views.
    PickerView *m_pickerView = nullptr;
    ImageView *m_imageView = nullptr;
    ImageView *m_imageLargeView = nullptr;
    Button *m_backButton = nullptr, *m_forwardButton = nullptr, *m_pageButton = nullptr;
    Label *m_previewPage = nullptr, *m_previewTotalPage = nullptr;
    Button *m_printerButton = nullptr, *m_mediaButton = nullptr;
    Switch *m_colorButton = nullptr, *m_sepiaButton = nullptr, *m_duplexButton = nullptr;
    Label *m_colorLabel = nullptr, *m_sepiaLabel = nullptr, *m_duplexLabel = nullptr;
    SegmentedControl *m_qualityControl = nullptr, *m_trayControll = nullptr;
    PrintingOverlay *m_printingView = nullptr;
    BarButtonItemPtr m_printButton, m_suppliesButton;
};

} // namespace tw
