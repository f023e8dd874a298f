/*
 * Registers four gallery screens, each as a lambda that builds its controller from scratch, so
 * building is left to the gallery. Both memo screens start from memoList(), which points a list at
 * its document directory and fills the store there only while it is empty. The memo and calendar
 * screens are wrapped in a navigation controller; the splash is not, and puts itself on the key
 * window once its own view has appeared.
 */
#include "shell/NoteScreens.h"

#include "platform/ui/Window.h"
#include "shell/CalendarViewController.h"
#include "shell/MemoEditViewController.h"
#include "shell/MemoViewController.h"
#include "shell/SplashViewController.h"
#include "shell/TidewrenNavigationController.h"

namespace tw {

namespace {

// A root folder with a sub-folder and two notes (made once per home).
std::shared_ptr<MemoViewController> memoList()
{
    auto list = std::make_shared<MemoViewController>();
    list->setPath(list->documentDirectory());
    TWFileManager &store = *list->fileManager();
    // Both memo screens open the same store, so without this check the second one built would add
    // the folder and the notes again.
    if (store.count() == 0) {
        store.addFolder(QStringLiteral("Harbour trips"));
        store.saveFile(QStringLiteral("Groceries"), QStringLiteral("Eggs, milk, bread"));
        store.saveFile(QStringLiteral("Tide tables for the whole of next week"), QStringLiteral("High water at 6:12"));
    }
    list->setTitle(QStringLiteral("Note"));
    return list;
}

// The splash, held in capture mode so that it stays, over an empty screen
// (the home menu under it would count as covered text).
class SplashScreen : public ViewController {
protected:
    void loadView() override
    {
        auto *root = new View(Device::applicationFrame());
        root->setBackgroundColor(Qt::black);
        setView(root);
    }
    void viewDidAppear(bool) override
    {
        Window *window = Window::keyWindow();
        // The view can appear more than once, and m_splash keeps it to one splash. With no key
        // window yet nothing is created, so the next appearance tries again.
        if (m_splash || !window)
            return;
        m_splash = std::make_shared<SplashViewController>();
        m_splash->setDataWindow(window, QStringLiteral("icon_200.png"), QStringLiteral("Tidewren"), nullptr, true);
    }

private:
    std::shared_ptr<SplashViewController> m_splash;
};

} // namespace

void registerNoteScreens(ScreenGallery &gallery)
{
    gallery.add(QStringLiteral("memo-list"), [] { return std::make_shared<TidewrenNavigationController>(memoList()); });
    gallery.add(QStringLiteral("memo-editor"), [] {
        auto list = memoList();
        auto editor = std::make_shared<MemoEditViewController>();
        // The two are linked both ways before a note is opened; the list gets a bare pointer, so
        // it takes no share in owning the editor.
        editor->setMemoViewController(list);
        list->setMemoEditViewController(editor.get());
        editor->openStored(list->fileManager(), 1);
        editor->setTitle(list->fileManager()->title(1), list->fileManager()->body(1));
        editor->setTitle(QStringLiteral("Groceries"));
        return std::make_shared<TidewrenNavigationController>(editor);
    });
    gallery.add(QStringLiteral("calendar-options"), [] {
        auto calendar = std::make_shared<CalendarViewController>();
        calendar->setImageCount(4);
        return std::make_shared<TidewrenNavigationController>(calendar);
    });
    gallery.add(QStringLiteral("splash"), [] { return std::make_shared<SplashScreen>(); });
}

} // namespace tw
