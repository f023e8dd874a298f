/*
 * Edits one memo's title and text and stores them through m_note, which holds the file's identity
 * and the last loaded or saved strings. A list hands over a note with openNew or openStored and
 * then setTitle; setData later reads the fields back and lets m_note decide whether to write. On
 * pad the list sits in a popover, and folderAction stores the current note before the list can put
 * another in its place. The fields exist only once the view is loaded, so text set earlier waits
 * in m_note.
 */
#include "shell/MemoEditViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "shell/MemoViewController.h"
#include "shell/PopoverNavigationController.h"
#include "shell/RootViewController.h"
#include "shell/ShellKeys.h"
#include "webdav/ui/WebImages.h"

namespace tw {

namespace {
// Where the title field starts on pad, beside the folder button and the label.
constexpr float kPadFieldX = 103;
// The label ends 4 before the field, so it is 103 - 50 - 4 = 49 wide on pad and 58 - 8 - 4 = 46 on
// phone.
constexpr float kPadLabelX = 50;
constexpr float kPhoneLabelX = 8;
constexpr float kPhoneFieldX = 58;
constexpr float kFieldTop = 8, kFieldHeight = 31;
// Comes to 8 + 31 + 8 = 47, which leaves the same gap of 8 above and below the title field.
constexpr float kTextTop = kFieldTop + kFieldHeight + 8;
} // namespace

MemoEditViewController::MemoEditViewController()
{
    // Only pad has a popover to close, so only there does the editor listen for the list's
    // notification.
    if (Device::isPad()) {
        m_memoDone = NotificationCenter::defaultCenter().addObserver(TidewrenMemoDoneNotification,
                                                                     [this](const Notification &) { memoDone(); });
    }
}

MemoEditViewController::~MemoEditViewController() = default;

bool MemoEditViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void MemoEditViewController::loadView()
{
    auto *memoView = new View(Device::applicationFrame());
    memoView->setBackgroundColor(QColor(236, 236, 236));
    memoView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_titleLabel = new Label;
    m_titleLabel->setText(localizedString(QStringLiteral("Memo Title:")));
    m_titleLabel->setBackgroundColor(Qt::transparent);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_memoTitle = new TextField;
    m_memoTitle->setBorderStyle(UITextBorderStyle::RoundedRect);
    m_memoTitle->setPlaceholder(localizedString(QStringLiteral("Memo Title")));
    m_memoTitle->setReturnKeyType(UIReturnKeyType::Next);
    m_memoTitle->setDelegate(this);
    m_memo = new TextView;
    memoView->addSubview(m_titleLabel);
    memoView->addSubview(m_memoTitle);
    memoView->addSubview(m_memo);
    if (Device::isPad()) {
        m_folderButton = new Button(UIButtonType::Custom, CGRectMake(1, 1, 49, 31));
        m_folderButton->setImage(webImage(QStringLiteral("folder_24.png")), UIControlStateNormal);
        m_folderButton->setAccessibleName(localizedString(QStringLiteral("Memo Folders")));
        m_folderButton->addTarget([this](Control *) { folderAction(); }, UIControlEventTouchUpInside);
        memoView->addSubview(m_folderButton);
    }
    setView(memoView);
    // Must follow setView, because layoutFields takes its sizes from view().
    layoutFields();
    // A note handed over before the view existed is held only in m_note; this brings it into the
    // new fields.
    m_memoTitle->setText(m_note.titleString());
    m_memo->setText(m_note.memoString());
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        localizedString(QStringLiteral("Print Settings")), UIBarButtonItemStyle::Bordered, [this] { printActionMemo(); }));
}

// Sets the starting frames from the current bounds; the resizing masks keep them fitting
// afterwards. In a phone view 320 wide the title field gets 320 - 58 - 8 = 254.
void MemoEditViewController::layoutFields()
{
    const float w = view()->bounds().size.width, h = view()->bounds().size.height;
    const bool pad = Device::isPad();
    const float labelX = pad ? kPadLabelX : kPhoneLabelX, fieldX = pad ? kPadFieldX : kPhoneFieldX;
    m_titleLabel->setFrame(CGRectMake(labelX, kFieldTop, fieldX - labelX - 4, kFieldHeight));
    m_memoTitle->setFrame(CGRectMake(fieldX, kFieldTop, w - fieldX - 8, kFieldHeight));
    m_memo->setFrame(CGRectMake(0, kTextTop, w, h - kTextTop));
    m_memo->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_memoTitle->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

TextField *MemoEditViewController::titleField()
{
    // Asking for view() loads it when needed, and loadView sets m_memoTitle; without this the
    // first caller would get null. textView() relies on the same step.
    view();
    return m_memoTitle;
}

TextView *MemoEditViewController::textView()
{
    view();
    return m_memo;
}

// Changes only the note's store and file name. The fields and the compared strings keep the former
// note until setTitle is called, so callers call both.
void MemoEditViewController::openNew(std::shared_ptr<TWFileManager> store) { m_note.openNew(std::move(store)); }

void MemoEditViewController::openStored(std::shared_ptr<TWFileManager> store, unsigned row)
{
    m_note.openStored(std::move(store), row);
}

void MemoEditViewController::setTitle(const QString &title, const QString &text)
{
    // Makes these strings the state that later saves compare with, so merely showing a note does
    // not count as a change.
    m_note.load(title, text);
    if (!isViewLoaded())
        return;
    m_memoTitle->setText(title);
    m_memo->setText(text);
    // Brings a long text back to its beginning, since the view is reused from note to note.
    if (!text.isEmpty())
        m_memo->scrollRangeToVisible(0);
}

// The fields, not m_note, hold what the user typed, so without a loaded view there is nothing to
// save. A store the note already has is kept; the list's store is used only when it has none.
void MemoEditViewController::setData()
{
    // On pad a note written before any list was opened goes to the root folder.
    if (!m_note.fileManager() && m_memoViewController)
        m_note.setFileManager(m_memoViewController->fileManager());
    if (isViewLoaded())
        m_note.save(m_memoTitle->text(), m_memo->text());
}

void MemoEditViewController::viewDidAppear(bool)
{
    if (NavigationController *nav = navigationController())
        nav->setToolbarHidden(true);
    // A new note opens ready for typing its title, while a stored one opens without the keyboard.
    setKeybord(m_note.newMemo());
}

void MemoEditViewController::viewWillDisappear(bool) { setData(); }

bool MemoEditViewController::textFieldShouldReturn(TextField *)
{
    m_memo->becomeFirstResponder();
    // The key press is fully handled by moving the focus, so the field is told not to act on it.
    return false;
}

// A touch that reaches the view itself, outside the fields, puts the keyboard away.
void MemoEditViewController::touchesBegan(const TouchSet &) { setKeybord(false); }

void MemoEditViewController::setKeybord(bool on)
{
    if (on) {
        m_memoTitle->becomeFirstResponder();
        return;
    }
    m_memoTitle->resignFirstResponder();
    m_memo->resignFirstResponder();
}

void MemoEditViewController::printActionMemo()
{
    m_memo->resignFirstResponder();
    // The controller may be gone when the 0.1 second delay ends; the guarded pointer then is null
    // and nothing is printed.
    const QPointer<MemoEditViewController> alive(this);
    performAfterDelay(0.1, [alive] {
        if (alive)
            alive->printActionMemo2();
    });
}

void MemoEditViewController::printActionMemo2()
{
    if (!m_rootViewController)
        return;
    // Saving first makes titleString and memoString equal to the fields even when nothing is
    // written, so an untitled memo still prints as shown.
    setData();
    m_rootViewController->printActionMemo(titleString(), memoString());
}

void MemoEditViewController::folderAction()
{
    // Runs before the check below, so the note is stored even when no list has been set.
    setData();
    if (!m_memoViewController)
        return;
    // Built at the first press and kept, so later presses bring back the same navigation stack, at
    // the folder level it was left on.
    if (!m_popover) {
        auto nav = std::make_shared<PopoverNavigationController>(m_memoViewController);
        nav->setContentSizeForViewInPopover(CGSizeMake(320, 480));
        m_popover = std::make_unique<PopoverController>(nav);
        m_popover->setDelegate(this);
    }
    m_popover->presentPopoverFromRect(m_folderButton->frame(), view(), UIPopoverArrowDirectionUp, true);
}

void MemoEditViewController::memoDone()
{
    if (isViewLoaded())
        view()->update();
    // The list can announce a note before the folder button was ever pressed, and then no popover
    // exists.
    if (m_popover)
        m_popover->dismissPopoverAnimated(true);
}

} // namespace tw
