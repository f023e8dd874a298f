#pragma once
// The image picker: pictures from the photo library (a file dialog on the
// user's Pictures folder, several at a time) or the camera (a viewfinder
// with a shutter, when the machine has a video input). Each picked picture
// goes to the delegate at once, so a caller may keep the picker open for
// more; cancelling tells the delegate once. The dialog never blocks: the
// caller returns at once.
//
// Where pictures come from is an ImageSource per source type; tests install
// their own with setImageSource().
#include "platform/graphics/UIImage.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

namespace tw {

class ImagePickerController;

enum class UIImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual bool isAvailable() const = 0;
    // Starts picking inside the picker's view: picked() for every picture,
    // cancelled() when the user gives up. Neither is called after stop().
    virtual void start(View *view, std::function<void(const UIImage &)> picked, std::function<void()> cancelled) = 0;
    virtual void stop() = 0;
    // Whether the pictures are chosen inside the picker's view (a viewfinder)
    // rather than in a window of their own (a file dialog).
    virtual bool drawsInView() const { return true; }
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void didFinishPickingImage(ImagePickerController *, const UIImage &) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController *) {}
};

class ImagePickerController : public ViewController {
    Q_OBJECT
public:
    ImagePickerController();
    ~ImagePickerController() override;

    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);
    // Replaces the source of a type for every picker made after (nullptr: the desktop's own).
    static void setImageSource(UIImagePickerControllerSourceType type, std::function<std::unique_ptr<ImageSource>()> factory);

    UIImagePickerControllerSourceType sourceType() const { return m_sourceType; }
    void setSourceType(UIImagePickerControllerSourceType type) { m_sourceType = type; }
    ImagePickerControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(ImagePickerControllerDelegate *delegate) { m_delegate = delegate; }
    // Whether the source needs the picker shown on screen; one that does not
    // (the file dialog) is started with beginPicking() instead.
    bool drawsInView() const;
    void beginPicking();
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }

protected:
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void startSource();

    UIImagePickerControllerSourceType m_sourceType = UIImagePickerControllerSourceType::PhotoLibrary;
    ImagePickerControllerDelegate *m_delegate = nullptr;
    bool m_allowsEditing = false;
    std::unique_ptr<ImageSource> m_source;
};

// The desktop's sources.
std::unique_ptr<ImageSource> makeFileDialogImageSource();
std::unique_ptr<ImageSource> makeCameraImageSource();

} // namespace tw
