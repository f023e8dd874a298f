#pragma once
// The memo editor: a title field and a text view, "Print Settings" in the
// bar, and on pad a folder button that opens the memo list in a popover.
// Leaving it, printing and the folder button store the note shown (the
// save rule of MemoNote: untitled or unchanged notes are not stored).
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "shell/MemoNote.h"
#include "shell/RootViewController.h"

#include <QPointer>
#include <memory>

namespace tw {

class Button;
class Label;
class MemoViewController;
class TextView;

class MemoEditViewController : public ViewController, public PopoverControllerDelegate, public TextFieldDelegate {
    Q_OBJECT
public:
    MemoEditViewController();
    ~MemoEditViewController() override;

    void setRootViewController(RootViewController *root) { m_rootViewController = root; }
    // Pad: the root list the folder button shows.
    void setMemoViewController(std::shared_ptr<MemoViewController> list) { m_memoViewController = std::move(list); }
    std::shared_ptr<MemoViewController> memoViewController() const { return m_memoViewController; }

    // The note to edit: a new one in store, or the entry at row of store.
    void openNew(std::shared_ptr<TWFileManager> store);
    void openStored(std::shared_ptr<TWFileManager> store, unsigned row);
    const MemoNote &note() const { return m_note; }
    bool newMemo() const { return m_note.newMemo(); }
    // Shows title and text and takes them as the stored state.
    using ViewController::setTitle;
    void setTitle(const QString &title, const QString &text);
    // The save rule on what is shown; then titleString and memoString are what is shown.
    void setData();
    QString titleString() const { return m_note.titleString(); }
    QString memoString() const { return m_note.memoString(); }

    // "Print Settings": the text gives up the focus, and the print goes on a moment later.
    void printActionMemo();
    // Pad: stores the note, then shows the list in its popover.
    void folderAction();
    // YES: the title field takes the keyboard; NO: neither field keeps it.
    void setKeybord(bool on);

    TextField *titleField();
    TextView *textView();
    Button *folderButton() const { return m_folderButton; }
    PopoverController *popover() const { return m_popover.get(); }

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void touchesBegan(const TouchSet &touches) override;

private:
    // Return in the title goes on to the text.
    bool textFieldShouldReturn(TextField *) override;
    void printActionMemo2();
    void memoDone();
    void layoutFields();

    QPointer<RootViewController> m_rootViewController;
    std::shared_ptr<MemoViewController> m_memoViewController;
    MemoNote m_note;
    Label *m_titleLabel = nullptr;
    TextField *m_memoTitle = nullptr;
    TextView *m_memo = nullptr;
    Button *m_folderButton = nullptr;
    std::unique_ptr<PopoverController> m_popover;
    NotificationCenter::Token m_memoDone;
};

} // namespace tw
