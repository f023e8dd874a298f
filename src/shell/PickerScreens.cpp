// The gallery's contact pickers and camera, as the ring opens them.
#include "platform/ui/Button.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/ImageView.h"
#include "shell/ContactGroupViewController.h"
#include "shell/ContactViewController.h"
#include "shell/RootViewController.h"
#include "shell/ShellScreens.h"
#include "shell/TidewrenNavigationController.h"

#include <QDir>
#include <QPainter>

namespace tw {

namespace {

const char kGalleryCards[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Archer;Ann;;;\r\nFN:Ann Archer\r\nCATEGORIES:Family,Work\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Baker;Bob;;;\r\nFN:Bob Baker\r\nCATEGORIES:Work\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cole;Cid;;;\r\nFN:Cid Cole\r\nCATEGORIES:Family\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dunn;Dee;;;\r\nFN:Dee Dunn\r\nEND:VCARD\r\n";

// A viewfinder showing a fixed scene, with the shutter and cancel buttons.
class GalleryCamera : public ImageSource {
public:
    bool isAvailable() const override { return true; }
    void start(View *view, std::function<void(const UIImage &)>, std::function<void()>) override
    {
        QImage scene(int(view->width()), int(view->height()) - 60, QImage::Format_RGB32);
        scene.fill(QColor(90, 140, 190));
        QPainter p(&scene);
        p.fillRect(QRect(0, scene.height() * 2 / 3, scene.width(), scene.height() / 3), QColor(70, 110, 60));
        p.end();
        auto *finder = new ImageView(UIImage(scene));
        finder->setFrame(CGRectMake(0, 0, scene.width(), scene.height()));
        view->addSubview(finder);
        // Where the desktop camera puts its buttons.
        const CGRect cancel = CGRectMake(10, view->height() - 52.0f, 90, 44);
        const CGRect take = CGRectMake(view->width() / 2.0f - 60, view->height() - 52.0f, 120, 44);
        for (const auto &[title, frame] : {std::pair{"Cancel", cancel}, std::pair{"Take", take}}) {
            auto *b = new Button(UIButtonType::RoundedRect, frame);
            b->setTitle(QString::fromLatin1(title), UIControlStateNormal);
            view->addSubview(b);
        }
    }
    void stop() override {}
};

ViewControllerPtr homeWith(const std::function<void(RootViewController &)> &open)
{
    auto root = std::make_shared<RootViewController>();
    auto nav = std::make_shared<TidewrenNavigationController>(root);
    open(*root);
    return nav;
}

ViewControllerPtr contactPickers()
{
    QDir(AddressBook::defaultFolder()).removeRecursively();
    AddressBook::importData(QByteArray(kGalleryCards));
    return homeWith([](RootViewController &root) {
        root.showContents(false);
        auto people = root.contactViewController();
        people->groupName(root.contactGroupViewController()->groupMenu().first(), 0);
        people->setSelectArray(1, false);
        people->setAllSelectButton();
    });
}

ContactGroupViewController &contactGroupsOf(ViewController &screen)
{
    auto &nav = static_cast<NavigationController &>(screen);
    return *static_cast<RootViewController *>(nav.viewControllers().first().get())->contactGroupViewController();
}

} // namespace

void registerPickerScreens(ScreenGallery &gallery)
{
    // The groups, and on pad the first group's people beside them (one of
    // them unpicked): once the desktop's address books have been read, and
    // with the line that says they are being read.
    gallery.add(QStringLiteral("contact-pickers"), contactPickers,
                [](ViewController &screen) { return !contactGroupsOf(screen).isReadingDesktop(); });
    gallery.add(QStringLiteral("contact-pickers-reading"), contactPickers, [](ViewController &screen) {
        ContactGroupViewController &groups = contactGroupsOf(screen);
        if (groups.isReadingDesktop())
            return false;
        groups.showReadingDesktop(true); // as it shows while a read lasts
        return true;
    });
    // The person list of a group as the phone pushes it.
    gallery.add(QStringLiteral("contact-people"), [] {
        QDir(AddressBook::defaultFolder()).removeRecursively();
        AddressBook::importData(QByteArray(kGalleryCards));
        auto root = std::make_shared<RootViewController>();
        auto people = std::make_shared<ContactViewController>(root.get());
        ContactGroupViewController groups(people.get());
        people->groupName(groups.groupMenu().at(2), 2);
        return std::make_shared<TidewrenNavigationController>(people);
    });
    // The camera over the unseen print dialog, once it has faded in.
    gallery.add(
        QStringLiteral("camera"),
        [] {
            ImagePickerController::setImageSource(UIImagePickerControllerSourceType::Camera,
                                                  [] { return std::make_unique<GalleryCamera>(); });
            return homeWith([](RootViewController &root) { root.showCamera(true); });
        },
        [](ViewController &screen) {
            auto *nav = static_cast<NavigationController *>(&screen);
            auto *root = static_cast<RootViewController *>(nav->viewControllers().first().get());
            return root->cameraPicker() && root->cameraPicker()->view()->alpha() == 1 && !View::isAnyViewAnimating();
        });
}

} // namespace tw
