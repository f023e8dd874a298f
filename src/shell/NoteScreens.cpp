#include "shell/NoteScreens.h"

#include "shell/CalendarViewController.h"
#include "shell/MemoEditViewController.h"
#include "shell/MemoViewController.h"
#include "shell/TidewrenNavigationController.h"

namespace tw {

namespace {

// A root folder with a sub-folder and two notes (made once per home).
std::shared_ptr<MemoViewController> memoList()
{
    auto list = std::make_shared<MemoViewController>();
    list->setPath(list->documentDirectory());
    TWFileManager &store = *list->fileManager();
    if (store.count() == 0) {
        store.addFolder(QStringLiteral("Harbour trips"));
        store.saveFile(QStringLiteral("Groceries"), QStringLiteral("Eggs, milk, bread"));
        store.saveFile(QStringLiteral("Tide tables for the whole of next week"), QStringLiteral("High water at 6:12"));
    }
    list->setTitle(QStringLiteral("Note"));
    return list;
}

} // namespace

void registerNoteScreens(ScreenGallery &gallery)
{
    gallery.add(QStringLiteral("memo-list"), [] { return std::make_shared<TidewrenNavigationController>(memoList()); });
    gallery.add(QStringLiteral("memo-editor"), [] {
        auto list = memoList();
        auto editor = std::make_shared<MemoEditViewController>();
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
}

} // namespace tw
