/*
 * Shows the settings as a grouped table and writes a change to m_defaults as soon as it is made.
 * sections() maps a table position to a Section, and the data source and delegate methods go
 * through it, because the camera section is not always there. The switches and the resolution
 * control are built in loadView() and write their own keys; the other rows go through
 * didSelectRowAtIndexPath(), which stores a choice, clears the clipboard or opens another screen.
 * Notifications come back through the observers to webTopPage(), openRestrictions() or reload().
 */
#include "shell/PreferenceViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/PropertyList.h"
#include "platform/core/Timer.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ActivityBGView.h"
#include "shell/HelpViewController.h"
#include "shell/PassCodeViewContorller.h"
#include "shell/Passcode.h"
#include "shell/RestrictionsViewController.h"
#include "shell/ShellKeys.h"
#include "web/WebBookMarkManager.h"
#include "web/ui/WebBookMarkController.h"

namespace tw {

namespace {

// The position in this list is the number stored under kAddressFormatKey, so 1 means Address
// Format2. Reordering the entries would change what an existing setting selects.
const QStringList kFormats = {QStringLiteral("Address Format1"), QStringLiteral("Address Format2"),
                              QStringLiteral("Address Format3")};
const QColor kChosenText = QColor::fromRgbF(0.2f, 0.3f, 0.52f);
// The rows of the web section.
enum WebRow { BlankPage, LastPage, StartURL, HighResolution };

QStringList paperList()
{
    // A file that is missing or cannot be read ends up as an empty map, and so as a paper section
    // without rows.
    const QVariantMap info = readPropertyListFile(QStringLiteral(":/Info.xml")).value_or(QVariant()).toMap();
    QStringList out;
    for (const QVariant &paper : info.value(QStringLiteral("PaperSizeListPreference")).toList())
        out.append(paper.toString());
    return out;
}

bool hasCamera() { return ImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera); }

} // namespace

PreferenceViewController::PreferenceViewController(UserDefaults &defaults) : m_defaults(defaults)
{
    setTitle(localizedString(QStringLiteral("Setup")));
}

bool PreferenceViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void PreferenceViewController::loadView()
{
    m_papers = paperList();
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Grouped);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_segmentCtl1 = new SegmentedControl({localizedString(QStringLiteral("Draft")), localizedString(QStringLiteral("Normal")),
                                          localizedString(QStringLiteral("Fine")), localizedString(QStringLiteral("Super"))});
    m_segmentCtl1->setSegmentedControlStyle(UISegmentedControlStyle::Bar);
    // Four equal segments, wide enough for their names.
    m_segmentCtl1->setFrame(CGRectMake(0, 0, 200, 30));
    m_segmentCtl1->addTarget(
        [this](Control *) {
            m_defaults.setInteger(m_segmentCtl1->selectedSegmentIndex(), kWebHighResolutionKey);
            m_defaults.synchronize();
        },
        UIControlEventValueChanged);
    // cellForRowAtIndexPath() takes these switches from the map by key and makes none itself, so a
    // key it uses has to be in this list.
    for (const QString &key : {kSaveCameraKey, kExtensionAreaKey, kCameraDateKey, kCameraTimeKey})
        m_switches[key] = makeSwitch(key);

    m_observers.clear();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.push_back(
        center.addObserver(TidewrenWebTopPageNotification, [this](const Notification &n) { webTopPage(n.object.toString()); }));
    m_observers.push_back(
        center.addObserver(TidewrenRestrictionsNotification, [this](const Notification &) { openRestrictions(); }));
    m_observers.push_back(center.addObserver(TidewrenPreferenceReloadNotification, [this](const Notification &) { reload(); }));
    setView(m_table);
}

Switch *PreferenceViewController::makeSwitch(const QString &key)
{
    auto *control = new Switch(CGRectMake(0, 0, 94, 27));
    control->setBackgroundColor(Qt::transparent);
    control->addTarget(
        [this, key, control](Control *) {
            m_defaults.setBool(control->isOn(), key);
            m_defaults.synchronize();
        },
        UIControlEventValueChanged);
    return control;
}

TableView *PreferenceViewController::tableView()
{
    // Asking for the view makes loadView() run if it has not yet, so m_table is set when it is
    // returned.
    view();
    return m_table;
}

void PreferenceViewController::viewWillAppear(bool)
{
    // The switches get their state here and not in cellForRowAtIndexPath(), which only places
    // them; reload() alone therefore does not bring a changed default to a switch.
    for (const auto &[key, control] : m_switches)
        if (control)
            control->setOn(m_defaults.boolForKey(key));
    reload();
}

void PreferenceViewController::reload()
{
    if (m_table)
        m_table->reloadData();
}

// Without a camera the list closes up: Web is at position 4 with one and at 3 without. The
// availability is asked on every call, so a position is to be translated anew and not kept.
QList<PreferenceViewController::Section> PreferenceViewController::sections() const
{
    QList<Section> out = {Section::Paper, Section::AddressFormat, Section::Borderless};
    if (hasCamera())
        out.append(Section::Camera);
    out.append({Section::Web, Section::Restrictions, Section::Bookmarklet, Section::Clipboard});
    return out;
}

int PreferenceViewController::numberOfRowsInSection(TableView *, int section)
{
    switch (sections().value(section)) {
    case Section::Paper:
        return int(m_papers.size());
    case Section::AddressFormat:
        return int(kFormats.size());
    case Section::Camera:
        return 3;
    case Section::Web:
        return 4;
    default:
        return 1;
    }
}

QString PreferenceViewController::titleForHeaderInSection(TableView *, int section)
{
    static const char *const kHeaders[] = {"Default Paper Size:",
                                           "Address Format:",
                                           "Borderless extension area:",
                                           "Save a snapshot to Camera roll:",
                                           "Web start page:",
                                           "Restrictions:",
                                           "Safari:",
                                           "Clipboard:"};
    // Indexed by the value of the Section, not by its position in the table, so the texts have to
    // stay in the order in which the enum declares its values. Without a camera, position 3 is Web
    // and still takes the fifth text.
    return localizedString(QString::fromLatin1(kHeaders[int(sections().value(section))]));
}

QString PreferenceViewController::titleForFooterInSection(TableView *, int section)
{
    switch (sections().value(section)) {
    case Section::Web:
        return localizedString(QStringLiteral("High resolution note"));
    case Section::Clipboard:
        return localizedString(QStringLiteral("Clear clipboard note"));
    default:
        return {};
    }
}

TableViewCell *PreferenceViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const Section section = sections().value(indexPath.section);
    // Rows with a control keep their own cell: a reused cell lets go of its accessory view.
    const QString identifier = QStringLiteral("%1-%2").arg(int(section)).arg(indexPath.row);
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    // A dequeued cell still has the look of its last use, so the mark and the colour are reset
    // before the row sets its own.
    cell->setAccessoryType(UITableViewCellAccessoryType::None);
    cell->textLabel()->setTextColor(Qt::black);
    const auto choice = [cell](const QString &text, bool chosen) {
        cell->textLabel()->setText(text);
        cell->setAccessoryType(chosen ? UITableViewCellAccessoryType::Checkmark : UITableViewCellAccessoryType::None);
        cell->textLabel()->setTextColor(chosen ? kChosenText : QColor(Qt::black));
    };
    // The rows set up here are the ones willSelectRowAtIndexPath() refuses; the two have to agree,
    // or a tap on such a row would reach choose().
    const auto control = [cell](const QString &text, View *accessory) {
        cell->textLabel()->setText(text);
        cell->setAccessoryView(accessory);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    };
    const int row = indexPath.row;
    switch (section) {
    case Section::Paper:
        // The paper is stored by its untranslated name, so the mark survives a change of language
        // or of the list's order; a stored name that is no longer listed marks no row.
        choice(localizedString(m_papers.value(row)), m_papers.value(row) == m_defaults.stringForKey(kDefaultPaperSizeKey));
        break;
    case Section::AddressFormat:
        choice(localizedString(kFormats[row]), row == m_defaults.integerForKey(kAddressFormatKey));
        break;
    case Section::Borderless:
        control(localizedString(QStringLiteral("Small")), m_switches[kExtensionAreaKey]);
        break;
    case Section::Camera: {
        const QString keys[] = {kSaveCameraKey, kCameraDateKey, kCameraTimeKey};
        const char *texts[] = {"Save in the Camera Roll", "Stamp date", "Stamp time"};
        control(localizedString(QString::fromLatin1(texts[row])), m_switches[keys[row]]);
        break;
    }
    case Section::Web: {
        // A start URL that is not there any more falls back to the blank page.
        const QString url = m_defaults.stringForKey(kWebPageURLKey);
        if (m_defaults.integerForKey(kWebPageKey) == StartURL && url.isEmpty()) {
            m_defaults.setInteger(BlankPage, kWebPageKey);
            m_defaults.synchronize();
        }
        // Read after the fallback, so the first row built already shows it: a stored 2 with no
        // address becomes 0, and the mark moves to Blank page.
        const long long page = m_defaults.integerForKey(kWebPageKey);
        if (row == BlankPage)
            choice(localizedString(QStringLiteral("Blank page")), page == BlankPage);
        else if (row == LastPage)
            choice(localizedString(QStringLiteral("Last page")), page == LastPage);
        else if (row == StartURL)
            choice(url.isEmpty() ? localizedString(QStringLiteral("<Select>")) : url, page == StartURL);
        else {
            // The segment's index is the stored value itself, from 0 for Draft to 3 for Super.
            m_segmentCtl1->setSelectedSegmentIndex(int(m_defaults.integerForKey(kWebHighResolutionKey)));
            control(localizedString(QStringLiteral("High Resolution")), m_segmentCtl1);
        }
        break;
    }
    case Section::Restrictions:
        cell->textLabel()->setText(QStringLiteral("%1(%2)").arg(
            localizedString(QStringLiteral("Restrictions")),
            localizedString(isPasscodeSet(m_defaults) ? QStringLiteral("ON") : QStringLiteral("OFF"))));
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        break;
    case Section::Bookmarklet:
        cell->textLabel()->setText(localizedString(QStringLiteral("Bookmarklet")));
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        break;
    case Section::Clipboard:
        cell->textLabel()->setText(localizedString(QStringLiteral("Clear Clipboard")));
        break;
    }
    return cell;
}

std::optional<IndexPath> PreferenceViewController::willSelectRowAtIndexPath(TableView *, IndexPath indexPath)
{
    const Section section = sections().value(indexPath.section);
    // These rows work through their switch or segments. Were High Resolution selectable, choose()
    // would store its row number 3 as the start page.
    if (section == Section::Borderless || section == Section::Camera ||
        (section == Section::Web && indexPath.row == HighResolution))
        return std::nullopt;
    return indexPath;
}

void PreferenceViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const Section section = sections().value(indexPath.section);
    switch (section) {
    case Section::Restrictions:
        reload();
        tableView->deselectRowAtIndexPath(indexPath, true);
        // With a passcode set, the restrictions open only by way of the lock screen: mode 2 posts
        // TidewrenRestrictionsNotification on a match, and the observer from loadView() calls
        // openRestrictions().
        if (isPasscodeSet(m_defaults))
            PassCodeViewContorller::present(*this, 2, m_defaults);
        else
            openRestrictions();
        return;
    case Section::Bookmarklet: {
        tableView->deselectRowAtIndexPath(indexPath, true);
        auto help = std::make_shared<HelpViewController>();
        help->setTitle(localizedString(QStringLiteral("oKarun Bookmarklet")));
        help->webView()->loadRequest(HelpViewController::bundlePage(
            localizedString(Device::isPad() ? QStringLiteral("Bookmarklet_Pad") : QStringLiteral("Bookmarklet_Phone"))));
        if (NavigationController *nav = navigationController())
            nav->pushViewController(help, true);
        return;
    }
    case Section::Clipboard:
        clearClipboard(indexPath);
        break;
    default: {
        // A second tap on the chosen start URL opens the bookmarks; with no
        // address stored yet ("<Select>") the first tap does, and chooses
        // nothing until a page is picked there.
        const bool startURL = section == Section::Web && indexPath.row == StartURL;
        const bool noAddress = m_defaults.stringForKey(kWebPageURLKey).isEmpty();
        // Has to be read before choose() stores the new row, or a first tap would look like a
        // second. With an address stored and Blank page chosen, the first tap stores 2 and only
        // redraws; the next one finds 2 and opens the bookmarks.
        const bool chosenBefore = m_defaults.integerForKey(kWebPageKey) == StartURL;
        if (!startURL || !noAddress)
            choose(section, indexPath.row);
        if (startURL && (noAddress || chosenBefore)) {
            tableView->deselectRowAtIndexPath(indexPath, true);
            openBookmarks(indexPath);
            return;
        }
        break;
    }
    }
    reload();
    tableView->deselectRowAtIndexPath(indexPath, true);
}

// For the web section the row number itself is stored, so BlankPage, LastPage and StartURL are
// saved as 0, 1 and 2, and changing their order in WebRow would change the meaning of saved
// settings. Papers go by name, address formats by position.
void PreferenceViewController::choose(Section section, int row)
{
    if (section == Section::Paper)
        m_defaults.setObject(m_papers.value(row), kDefaultPaperSizeKey);
    else if (section == Section::AddressFormat)
        m_defaults.setInteger(row, kAddressFormatKey);
    else if (section == Section::Web)
        m_defaults.setInteger(row, kWebPageKey);
    m_defaults.synchronize();
}

// The bookmark list in preference mode: picking a page there makes it the start page.
void PreferenceViewController::openBookmarks(IndexPath indexPath)
{
    WebBookMarkTree &tree = WebBookMarkTree::bookmarks();
    WebBookMarkManager::initBookmark(*tree.root());
    auto list = std::make_shared<WebBookMarkController>(tree, tree.root());
    list->setTitle(localizedString(QStringLiteral("Bookmarks")));
    list->setPreferenceMode(true);
    list->setIsHistory(false);
    // On phone the list joins this screen's navigation stack; on pad it gets a stack of its own in
    // a popover, which is created once and given fresh content on later uses.
    if (!Device::isPad()) {
        if (NavigationController *nav = navigationController())
            nav->pushViewController(list, true);
        return;
    }
    auto nav = std::make_shared<NavigationController>(list);
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    if (!m_popover) {
        m_popover = std::make_unique<PopoverController>(nav);
        m_popover->setDelegate(this);
    } else {
        m_popover->setContentViewController(nav);
    }
    m_popover->setPopoverContentSize(CGSizeMake(m_popover->popoverContentSize().width, 480));
    m_popover->presentPopoverFromRect(m_table->rectForRowAtIndexPath(indexPath), m_table->contentView(),
                                      UIPopoverArrowDirectionAny, true);
}

// picked: the page chosen in the bookmark list, or empty when the list was left.
void PreferenceViewController::webTopPage(const QString &picked)
{
    // The page picked is the start page, whatever a redraw of the table wrote while the list was up.
    if (!picked.isEmpty()) {
        // Only the choice is written here, not the address. It has to be stored before reload(),
        // since the rows take their mark from the stored value.
        m_defaults.setInteger(StartURL, kWebPageKey);
        m_defaults.synchronize();
    }
    if (m_popover && m_popover->isPopoverVisible())
        m_popover->dismissPopoverAnimated(true);
    reload();
}

// Straight from the settings row without a passcode; after the passcode
// screen closed (at once on phone, after a second on pad) with one.
void PreferenceViewController::openRestrictions()
{
    if (!Device::isPad()) {
        // With a passcode set this runs while the lock screens are still up, so the push is not
        // animated; it happens underneath them before they close.
        if (NavigationController *nav = navigationController())
            nav->pushViewController(std::make_shared<RestrictionsViewController>(m_defaults), !isPasscodeSet(m_defaults));
        return;
    }
    if (!isPasscodeSet(m_defaults)) {
        showRestriction();
        return;
    }
    // The screen can be gone before the second is over; the guarded pointer turns the delayed call
    // into nothing then.
    const QPointer<QObject> alive(this);
    performAfterDelay(1.0, [this, alive] {
        if (alive)
            showRestriction();
    });
}

void PreferenceViewController::showRestriction()
{
    auto nav = std::make_shared<NavigationController>(std::make_shared<RestrictionsViewController>(m_defaults));
    nav->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    nav->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    presentViewController(nav, true);
}

// Empties the clipboard's text and says so in a panel that grows, shrinks back and fades away.
void PreferenceViewController::clearClipboard(IndexPath indexPath)
{
    Pasteboard::generalPasteboard().setValue(QStringLiteral(""), QStringLiteral("public.text"));
    const CGRect row = m_table->rectForRowAtIndexPath(indexPath);
    // The panel's lower edge sits 40 above the row, as -120 + 80 = -40, and in a table 320 wide it
    // starts at (320 - 150) / 2 = 85. It is added to the content view, so it scrolls with the
    // rows.
    const CGRect first = CGRectMake((m_table->bounds().size.width - 150) / 2, row.origin.y - 120, 150, 80);
    auto *panel = new ActivityBGView(first);
    panel->setMessage(QStringLiteral("Clear Clipboard"));
    panel->setBgColor(QColor::fromRgbF(0, 0.1f, 0.4f, 0.7f));
    m_table->contentView()->addSubview(panel);
    const CGPoint centre = CGPointMake(CGRectGetMidX(first), CGRectGetMidY(first));
    // Scales the panel about its fixed centre: 2/3 gives about 100 by 53, 4/3 about 200 by 107. It
    // starts at the small size, grows to the large one in 0.1 seconds and takes a second to return
    // to 150 by 80 while it fades.
    const auto around = [centre](float scale) {
        return CGRectMake(centre.x - 75 * scale, centre.y - 40 * scale, 150 * scale, 80 * scale);
    };
    panel->setFrame(around(2.0f / 3));
    // The table can go, and the panel with it, while an animation runs, so each step checks the
    // guard. The callbacks hold copies, because they can run after this method has returned.
    const QPointer<ActivityBGView> guard(panel);
    View::animateWithDuration(
        0.1,
        [guard, around] {
            if (guard)
                guard->setFrame(around(4.0f / 3));
        },
        [guard, first](bool) {
            if (!guard)
                return;
            View::animateWithDuration(
                1.0,
                [guard, first] {
                    if (guard) {
                        guard->setFrame(first);
                        guard->setAlpha(0);
                    }
                },
                [guard](bool) {
                    // deleteLater() leaves the deletion to the event loop, so the panel is not
                    // destroyed inside the callback of its own animation.
                    if (guard)
                        guard->deleteLater();
                });
        });
}

} // namespace tw
