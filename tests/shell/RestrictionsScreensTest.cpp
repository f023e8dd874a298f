// The restrictions lock as a person uses it, in both idioms: the switches
// fixed while no passcode is set, the passcode typed key by key (deletion
// clears, pastes and letters do nothing, a mismatch stays), and a settings
// file that never holds the code.
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/UiTestSupport.h"
#include "shell/PassCodeViewContorller.h"
#include "shell/RestrictionsViewController.h"
#include "shell/ShellKeys.h"
#include "shell/ShellScreens.h"
#include "support/ClickDriver.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

const QString kDot = QStringLiteral("●");

class RestrictionsScreens : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        static int counter = 0;
        settingsFile = QDir(tidewrenHome()).filePath(QStringLiteral("restrictions-%1.plist").arg(++counter));
        ui = std::make_unique<UiFixture>(GetParam());
        defaults = std::make_unique<UserDefaults>(settingsFile);
        for (const QString &key :
             {kRestrictionWebKey, kRestrictionServerKey, kRestrictionCameraKey, kRestrictionDocumentsKey, kRestrictionMailKey})
            defaults->setBool(true, key);
        installStandInCamera(false);
        screen = std::make_shared<RestrictionsViewController>(*defaults);
        nav = std::make_shared<NavigationController>(screen);
        ui->window->setRootViewController(nav);
        ui->window->makeKeyAndVisible();
        person = std::make_unique<ClickDriver>(&ui->clock.clock());
        person->settle();
    }
    void TearDown() override
    {
        person.reset();
        nav.reset();
        screen.reset();
        ui.reset();
        ImagePickerController::setImageSource(UIImagePickerControllerSourceType::Camera, nullptr);
    }
    // Boxes that show a dot.
    int dots() const { return int(person->findAll(kDot).size()); }
    QString stored() const { return defaults->stringForKey(kPasscodeKey); }
    // Sets a passcode as a person does: the lock row, the code, the code again.
    void enable(const QString &code)
    {
        ASSERT_TRUE(person->tap(text("Enable restrictions")));
        ASSERT_TRUE(person->untilSees(text("Enter New Passcode")));
        person->type(code);
        ASSERT_TRUE(person->untilSees(text("Verify Passcode")));
        person->type(code);
        ASSERT_TRUE(person->untilSees(text("Disable restrictions"))) << person->visibleTexts().join(" | ").toStdString();
    }

    QString settingsFile;
    std::unique_ptr<UiFixture> ui;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<RestrictionsViewController> screen;
    std::shared_ptr<NavigationController> nav;
    std::unique_ptr<ClickDriver> person;
};

} // namespace

TEST_P(RestrictionsScreens, SwitchesAreFixedUntilAPasscodeIsSetAndKeepTheirValues)
{
    // No camera here: Web, Server, Mail and Documents.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 4);
    EXPECT_FALSE(person->find(text("Camera")));
    EXPECT_TRUE(person->sees(text("Documents_iTunes")));
    Switch *web = screen->switchFor(kRestrictionWebKey);
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->isOn());
    EXPECT_EQ(person->whyNotClickable(person->spotOf(web)), "disabled");

    enable(QStringLiteral("2580"));
    ASSERT_TRUE(person->tap(web));
    ASSERT_TRUE(person->until([&] { return !web->isOn(); }));
    EXPECT_FALSE(UserDefaults(settingsFile).boolForKey(kRestrictionWebKey)); // written at once

    // Off again: the switch keeps its value in the store, greyed.
    ASSERT_TRUE(person->tap(text("Disable restrictions")));
    ASSERT_TRUE(person->untilSees(text("Turn off Passcode")));
    person->type(QStringLiteral("2580"));
    ASSERT_TRUE(person->untilSees(text("Enable restrictions")));
    EXPECT_EQ(stored(), QStringLiteral(""));
    EXPECT_FALSE(defaults->boolForKey(kRestrictionWebKey));
    EXPECT_EQ(person->whyNotClickable(person->spotOf(screen->switchFor(kRestrictionWebKey))), "disabled");

    // With a camera the Camera row comes before Documents.
    installStandInCamera(true);
    screen->tableView()->reloadData();
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 5);
    EXPECT_TRUE(person->sees(text("Camera")));
}

TEST_P(RestrictionsScreens, KeystrokesFillBoxesOneDigitAtATime)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("9999"));
    // Each step: keys typed (or a key pressed), then the dots shown and the screen's title.
    struct Step {
        QString type;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int dots;
        const char *title;
    };
    const Step steps[] = {
        {QStringLiteral("12"), Qt::Key_unknown, {}, 2, "Enter New Passcode"},
        {{}, Qt::Key_Backspace, {}, 0, "Enter New Passcode"}, // a deletion clears every box
        {QStringLiteral("7ab"), Qt::Key_unknown, {}, 1, "Enter New Passcode"}, // letters do nothing
        {{}, Qt::Key_V, Qt::ControlModifier, 1, "Enter New Passcode"}, // nor does a paste
        {{}, Qt::Key_Insert, Qt::ShiftModifier, 1, "Enter New Passcode"},
        {QStringLiteral("35"), Qt::Key_unknown, {}, 3, "Enter New Passcode"},
        {QStringLiteral("8"), Qt::Key_unknown, {}, 0, "Verify Passcode"}, // 7358: on to verify
        {QStringLiteral("7359"), Qt::Key_unknown, {}, 0, "Verify Passcode"}, // a mismatch stays
        {QStringLiteral("73"), Qt::Key_unknown, {}, 2, "Verify Passcode"},
        {{}, Qt::Key_Delete, {}, 0, "Verify Passcode"},
    };
    ASSERT_TRUE(person->tap(text("Enable restrictions")));
    ASSERT_TRUE(person->untilSees(text("Enter New Passcode")));
    for (const Step &s : steps) {
        const std::string what = (s.type.isEmpty() ? QStringLiteral("key %1").arg(int(s.key)) : s.type).toStdString();
        if (s.type.isEmpty())
            person->key(s.key, s.modifiers);
        else
            person->type(s.type);
        ASSERT_TRUE(person->untilSees(text(s.title))) << what;
        person->settle();
        EXPECT_EQ(dots(), s.dots) << what;
        EXPECT_TRUE(stored().isEmpty()) << what;
    }
    EXPECT_TRUE(person->sees(text("Failed Passcode Attempt")));

    // Back to the first screen and start anew; then the right code twice.
    person->type(QStringLiteral("7358"));
    ASSERT_TRUE(person->untilSees(text("Disable restrictions")));
    EXPECT_TRUE(passcodeMatches(stored(), QStringLiteral("7358")));
}

TEST_P(RestrictionsScreens, EnteringThePasscodeOpensTheRestrictionsAndCancelChangesNothing)
{
    enable(QStringLiteral("4321"));
    const QString record = stored();
    int opened = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(TidewrenRestrictionsNotification,
                                                                       [&](const Notification &) { ++opened; });
    // Mode 2 as the settings screen opens it: a wrong code, then the right one.
    PassCodeViewContorller::present(*screen, 2, *defaults);
    ASSERT_TRUE(person->untilSees(text("Enter Passcode")));
    person->type(QStringLiteral("1234"));
    ASSERT_TRUE(person->untilSees(text("Failed Passcode Attempt")));
    EXPECT_EQ(opened, 0);
    person->type(QStringLiteral("4321"));
    ASSERT_TRUE(person->untilGone(text("Enter Passcode")));
    EXPECT_EQ(opened, 1);

    // Cancel on the turn-off screen leaves the passcode.
    ASSERT_TRUE(person->tap(text("Disable restrictions")));
    ASSERT_TRUE(person->untilSees(text("Turn off Passcode")));
    person->type(QStringLiteral("43"));
    ASSERT_TRUE(person->tap(text("Cancel")));
    ASSERT_TRUE(person->untilGone(text("Turn off Passcode")));
    EXPECT_EQ(stored(), record);
    EXPECT_TRUE(person->sees(text("Disable restrictions")));
}

TEST_P(RestrictionsScreens, TheSettingsFileNeverHoldsTheCode)
{
    enable(QStringLiteral("6048"));
    const char *script = "import plistlib, sys\n"
                         "values = plistlib.load(open(sys.argv[1], 'rb'))\n"
                         "text = repr(values)\n"
                         "sys.exit(0 if values['Passcode'].startswith('pbkdf2-sha256$') and '6048' not in text else 1)\n";
    EXPECT_EQ(run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), settingsFile}), 0);
}

INSTANTIATE_TEST_SUITE_P(Idioms, RestrictionsScreens, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });
