// The notes service walked from the home menu in both idioms, against the
// python fake of the service with one account and a real gnome-keyring on
// a private session bus: Server, the Evernote row of the storage home, the
// sign-in typed into the form, a notebook, a note, and the note's HTML in
// the file viewer.
#include "EvernoteFakeAccount.h"
#include "WalkPrinter.h"
#include "WalkStorageSupport.h"

#include "cloud/CloudContentsUtillity.h"
#include "support/SessionBus.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkEvernote : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

} // namespace

TEST_P(WalkEvernote, SignInNotebookNoteIntoTheViewer)
{
    SessionBusPeer bus(SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    WalkApp app(GetParam());
    EvernoteFakeAccount fake; // after the app's first start, which clears the settings
    ASSERT_TRUE(fake.started()) << fake.error().toStdString();
    ClickDriver &person = app.person;

    turnPadToLandscape(app);
    ASSERT_TRUE(person.tap(text("Server")));
    const QString evernote = CloudContentsUtillity::titleAtStrageIndex(kCloudStrageEvernote);
    ASSERT_TRUE(person.untilSees(evernote)) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(evernote));
    ASSERT_TRUE(person.untilSees(CloudContentsUtillity::signInString()));
    ASSERT_TRUE(person.tap(CloudContentsUtillity::signInString()));
    ASSERT_TRUE(person.untilSees(CloudContentsUtillity::userNameString())) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tapNth(CloudContentsUtillity::requiredString(), 0));
    person.type("ada");
    ASSERT_TRUE(person.tapNth(CloudContentsUtillity::requiredString(), 0));
    person.type("lovelace");
    person.key(Qt::Key_Return);

    ASSERT_TRUE(person.untilSees("Travel")) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap("Travel"));
    ASSERT_TRUE(person.untilSees("Hotels")) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap("Hotels"));

    WebDAVDounloadViewController *viewer = nullptr;
    ASSERT_TRUE(person.until([&] {
        viewer = shownViewer(app);
        return viewer && viewer->dounloadController() && QUrl(viewer->urlString()).isLocalFile();
    })) << person.visibleTexts().join(" | ").toStdString();
    const QString file = viewer->dounloadController()->contentPath();
    EXPECT_EQ(QUrl(viewer->urlString()).toLocalFile(), file);
    EXPECT_TRUE(file.endsWith("/Hotels.html")) << file.toStdString();
    EXPECT_EQ(readFile(file), QByteArray("<en-note><p>Grand H\xc3\xb4tel</p></en-note>"));
}

INSTANTIATE_TEST_SUITE_P(, WalkEvernote, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
