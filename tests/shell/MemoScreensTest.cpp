// The memo screens from the home menu's Note entry, in both idioms, on the
// real memo store: a note typed, listed and saved again as one note; folders
// made (not with an empty name), opened under their title and deleted with
// what they hold; the open note's row deleted clears the editor; an
// untitled note prints and is not stored. Every step is a click or typing.
#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "printdialog/PrintModes.h"
#include "shell/MemoEditViewController.h"
#include "shell/MemoViewController.h"
#include "ShellTestSupport.h"
#include "support/ClickDriver.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class MemoScreens : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        QDir(AppHome::libraryPreferences()).removeRecursively();
        QDir().mkpath(AppHome::libraryPreferences());
        home = std::make_unique<HomeScreens>(GetParam(), QStringLiteral("memo-%1.plist").arg(++counter));
        person = std::make_unique<ClickDriver>(&home->ui->clock.clock());
        const int i = indexOfEntry(home->root->entries(), QStringLiteral("Note"));
        ASSERT_GE(i, 0);
        ASSERT_TRUE(person->tap(home->root->iconViews()[i]->subviews().first()));
        ASSERT_TRUE(person->until([&] { return editor() || list(); }));
        person->settle();
    }
    void TearDown() override
    {
        person.reset();
        home.reset();
    }
    ViewController *top() const { return home->nav->topViewController(); }
    MemoEditViewController *editor() const { return qobject_cast<MemoEditViewController *>(top()); }
    // The list on screen: the top screen on phone, the popover's on pad.
    MemoViewController *list() const
    {
        if (auto *l = qobject_cast<MemoViewController *>(top()))
            return l;
        for (PopoverController *p : PopoverController::visiblePopovers()) {
            if (auto *nav = dynamic_cast<NavigationController *>(p->contentViewController().get()))
                return qobject_cast<MemoViewController *>(nav->topViewController());
        }
        return nullptr;
    }
    // Pad: the folder button opens the list; phone: back from the editor.
    void showList()
    {
        if (Device::isPad()) {
            ASSERT_TRUE(person->tap(text("Memo Folders")));
        } else if (editor()) {
            back(*home->nav);
        }
        ASSERT_TRUE(person->until([&] { return list() && !list()->isEditing(); }));
        person->settle();
    }
    // Phone: the list's New Note; pad: the editor is there already, or comes from the list.
    void newNote()
    {
        if (!Device::isPad() || list()) {
            ASSERT_TRUE(person->tap(text("Create Note")));
        }
        ASSERT_TRUE(person->until([&] { return editor() && !list(); }));
        person->settle();
    }
    void write(const QString &title, const QString &body)
    {
        MemoEditViewController *e = editor();
        ASSERT_TRUE(e);
        ASSERT_TRUE(person->tap(e->titleField()));
        e->titleField()->lineEdit()->selectAll();
        person->type(title);
        ASSERT_TRUE(person->tap(e->textView()->textEdit()));
        e->textView()->textEdit()->selectAll();
        person->type(body);
    }
    // The back button, titled after the screen below the top one.
    void back(NavigationController &nav)
    {
        const auto screens = nav.viewControllers();
        ASSERT_GE(screens.size(), 2);
        ASSERT_TRUE(person->tap(QStringLiteral("\u2039 ") + screens[screens.size() - 2]->title()));
    }
    QStringList rows() const
    {
        QStringList out;
        MemoViewController *l = list();
        for (unsigned i = 0; l && i < l->fileManager()->count(); ++i)
            out << l->fileManager()->title(i);
        return out;
    }
    // Every note file under the store's root, at any depth.
    int noteFiles() const
    {
        int n = 0;
        QDirIterator it(AppHome::libraryPreferences(), {QStringLiteral("F*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }
    void deleteRow(int row)
    {
        MemoViewController *l = list();
        if (!l->isEditing()) {
            ASSERT_TRUE(person->tap(QStringLiteral("Edit")));
            ASSERT_TRUE(person->until([&] { return l->isEditing(); }));
        }
        person->settle();
        TableViewCell *cell = l->tableView()->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(cell->editingControl());
        ASSERT_TRUE(person->tap(cell->editingControl()));
        ASSERT_TRUE(person->until([&] { return cell->isShowingDeleteConfirmation(); }));
        ASSERT_TRUE(cell->deleteConfirmationButton());
        ASSERT_TRUE(person->tap(cell->deleteConfirmationButton()));
        person->settle();
    }
    // The list's Edit button (Done while editing) takes a click.
    bool editEnabled() const
    {
        const Spot edit = person->find(list() && list()->isEditing() ? text("Done") : QStringLiteral("Edit"));
        return edit && person->whyNotClickable(edit).isEmpty();
    }

    static inline int counter = 0;
    std::unique_ptr<HomeScreens> home;
    std::unique_ptr<ClickDriver> person;
};

} // namespace

TEST_P(MemoScreens, ANoteSavedAgainStaysOneNote)
{
    if (!Device::isPad()) {
        EXPECT_FALSE(editEnabled()); // an empty folder
    }
    newNote();
    write(QStringLiteral("Groceries"), QStringLiteral("eggs"));
    showList();
    EXPECT_EQ(rows(), QStringList({"Groceries"}));
    EXPECT_TRUE(editEnabled());
    // Opened again, changed, left again: the same note.
    ASSERT_TRUE(person->tap(QStringLiteral("Groceries")));
    ASSERT_TRUE(person->until([&] { return editor() && !list(); }));
    EXPECT_EQ(editor()->titleField()->text(), QStringLiteral("Groceries"));
    EXPECT_EQ(editor()->textView()->text(), QStringLiteral("eggs"));
    write(QStringLiteral("Groceries"), QStringLiteral("eggs and milk"));
    showList();
    EXPECT_EQ(rows(), QStringList({"Groceries"}));
    EXPECT_EQ(list()->fileManager()->body(0), QStringLiteral("eggs and milk"));
    EXPECT_EQ(noteFiles(), 1);
}

TEST_P(MemoScreens, FoldersAreNamedOpenedAndDeletedWithWhatTheyHold)
{
    showList();
    const auto makeFolder = [&](const QString &name) {
        ASSERT_TRUE(person->tap(text("Create Folder")));
        ASSERT_TRUE(person->untilSees(text("Input Folder Name")));
        person->settle();
        person->type(name);
        ASSERT_TRUE(person->tap(text("OK")));
        ASSERT_TRUE(person->untilGone(text("Input Folder Name")));
        person->settle();
    };
    makeFolder(QString());
    EXPECT_TRUE(rows().isEmpty());
    makeFolder(QStringLiteral("Trips"));
    makeFolder(QStringLiteral("Trips"));
    EXPECT_EQ(rows(), QStringList({"Trips", "Trips"}));

    // Into the first: its title above it, a note inside.
    MemoViewController *rootList = list();
    ASSERT_TRUE(person->tapRow(rootList->tableView(), IndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(person->until([&] { return list() && list() != rootList; }));
    EXPECT_EQ(list()->title(), QStringLiteral("Trips"));
    EXPECT_FALSE(editEnabled());
    newNote();
    write(QStringLiteral("Packing"), QStringLiteral("boots"));
    showList();
    EXPECT_EQ(rows(), QStringList({"Packing"}));
    EXPECT_EQ(noteFiles(), 1);

    // Back at the root, the folder goes with its note.
    NavigationController *listNav = Device::isPad()
        ? dynamic_cast<NavigationController *>(PopoverController::visiblePopovers().value(0)->contentViewController().get())
        : home->nav.get();
    ASSERT_TRUE(listNav);
    back(*listNav);
    ASSERT_TRUE(person->until([&] { return list() == rootList; }));
    person->settle();
    deleteRow(0);
    EXPECT_EQ(rows(), QStringList({"Trips"}));
    EXPECT_EQ(noteFiles(), 0);
    deleteRow(0);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(editEnabled());
}

TEST_P(MemoScreens, DeletingTheOpenNotesRowClearsTheEditor)
{
    newNote();
    write(QStringLiteral("Draft"), QStringLiteral("to be deleted"));
    showList();
    ASSERT_TRUE(person->tap(QStringLiteral("Draft")));
    ASSERT_TRUE(person->until([&] { return editor() && !list(); }));
    MemoEditViewController *e = editor();
    showList();
    deleteRow(0);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(e->newMemo());
    EXPECT_EQ(e->titleField()->text(), QString());
    EXPECT_EQ(e->textView()->text(), QString());
    EXPECT_EQ(noteFiles(), 0);
}

TEST_P(MemoScreens, AnUntitledNotePrintsAndIsNotStored)
{
    newNote();
    write(QString(), QStringLiteral("Only a text"));
    ASSERT_TRUE(person->tap(text("Print Settings")));
    ASSERT_TRUE(person->until([&] { return top() == home->dialog.get(); }));
    EXPECT_EQ(home->dialog->renderer().mode(), unsigned(ModeMemo));
    EXPECT_EQ(home->dialog->renderer().memo(), QStringLiteral("Only a text"));
    EXPECT_EQ(home->dialog->renderer().memoTitle(), QStringLiteral(""));
    EXPECT_EQ(noteFiles(), 0);
}

// A new note's title has the keys; Return there goes on to the text, so the
// first line of the text does not join the title.
TEST_P(MemoScreens, ReturnInTheTitleGoesOnToTheText)
{
    newNote();
    MemoEditViewController *e = editor();
    ASSERT_TRUE(person->until([&] { return e->titleField()->lineEdit()->hasFocus(); }));
    person->type(QStringLiteral("Shopping list"));
    person->key(Qt::Key_Return);
    person->type(QStringLiteral("Milk, bread."));
    EXPECT_EQ(e->titleField()->text(), QStringLiteral("Shopping list"));
    EXPECT_EQ(e->textView()->text(), QStringLiteral("Milk, bread."));
}

INSTANTIATE_TEST_SUITE_P(Idioms, MemoScreens, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
