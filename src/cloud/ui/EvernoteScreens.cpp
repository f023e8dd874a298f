/*
 * Builds the notes screens with made-up content so that the gallery can show them without an
 * account. Each factory creates the real controller, fills it through its public setters before
 * its view loads, and wraps it in a navigation controller so that its title and bar buttons have a
 * bar to appear in. Registration hands the gallery factories, not finished screens.
 */
#include "cloud/ui/EvernoteScreens.h"

#include "cloud/EvernoteManager.h"
#include "cloud/ui/EvernoteNoteListTableViewController.h"
#include "cloud/ui/EvernoteNotebookTableViewController.h"
#include "cloud/ui/EvernoteUserAuthTableViewController.h"
#include "evernote/EDAMRecords.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenGallery.h"

namespace tw {

namespace {

ViewControllerPtr inNavigation(ViewControllerPtr screen) { return std::make_shared<NavigationController>(std::move(screen)); }

std::shared_ptr<EDAMNotebook> notebook(const char *guid, const char *name)
{
    auto book = std::make_shared<EDAMNotebook>();
    book->setGuid(QString::fromLatin1(guid));
    // Names are read as UTF-8 because one of them holds an en dash, which Latin-1 lacks; the guids
    // are plain ASCII.
    book->setName(QString::fromUtf8(name));
    return book;
}

std::shared_ptr<EDAMNoteList> noteList()
{
    QList<std::shared_ptr<EDAMNote>> notes;
    for (const char *title : {"Packing list", "Hotels and trains", "Museum tickets (Friday)", "Walk along the river"}) {
        auto note = std::make_shared<EDAMNote>();
        // The first eight characters serve as the guid: "Packing list" gives "Packing " and
        // "Museum tickets (Friday)" gives "Museum t". A new title needs a different beginning to
        // keep the guids distinct.
        note->setGuid(QString::fromLatin1(title).left(8));
        note->setTitle(QString::fromLatin1(title));
        notes.append(note);
    }
    auto list = std::make_shared<EDAMNoteList>();
    list->setNotes(notes);
    return list;
}

ViewControllerPtr notebooks(bool filled)
{
    auto list = std::make_shared<EvernoteNotebookTableViewController>(UITableViewStyle::Plain);
    if (filled)
        list->setListNotebooks(
            {notebook("nb-1", "Travel"), notebook("nb-2", "Recipes"), notebook("nb-3", "Work \u2013 meetings and minutes")});
    return inNavigation(list);
}

ViewControllerPtr signInForm()
{
    auto manager = std::make_shared<EvernoteManager>();
    // The form reads the name from its manager when it builds the row, so setting it here is what
    // fills the field.
    manager->setUserName(QStringLiteral("ada"));
    auto form = std::make_shared<EvernoteUserAuthTableViewController>(UITableViewStyle::Grouped);
    form->setEvernoteManager(manager);
    return inNavigation(form);
}

ViewControllerPtr notes()
{
    auto list = std::make_shared<EvernoteNoteListTableViewController>(UITableViewStyle::Plain);
    list->setNotebook(notebook("nb-1", "Travel"));
    list->setNoteList(noteList());
    return inNavigation(list);
}

} // namespace

void registerEvernoteScreens(ScreenGallery &gallery)
{
    gallery.add("evernote-notebooks", [] { return notebooks(true); });
    gallery.add("evernote-notebooks-empty", [] { return notebooks(false); });
    gallery.add("evernote-sign-in", signInForm);
    gallery.add("evernote-notes", notes);
}

} // namespace tw
