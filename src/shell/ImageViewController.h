#pragma once
// The photo picker: a grid of thumbnails, an info bar with the add button
// and the size of the last touched photo, and Next. Picked photos are
// stored at full size as JPEG files by the temporary image store on a
// worker thread, in the order they were picked, while the busy panel covers
// the grid; each gets a preview and is marked. A tap on a thumbnail toggles
// its mark (a drag does not); Next hands the marked photos on.
//
// The list of photos and marks is one model (PickedPhotos) shared with the
// home menu, which keeps it between showings.
#include "engine/job/JobCodes.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ActivityBGView.h"

#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace tw {

class Button;
class GradientView;
class ImageView;
class Label;
class PopoverController;
class TmpFileManager;

// The picked photos: their store keys in pick order and a mark for each.
struct PickedPhotos {
    QStringList keys;
    QList<bool> marks;
    QStringList marked() const;
    void clear()
    {
        keys.clear();
        marks.clear();
    }
};

// The scrolling grid: a touch that ends where it began (no move) posts
// "TidewrenTouchNotification" with the point in grid coordinates.
class ThumbnailView : public ScrollView {
    Q_OBJECT
public:
    using ScrollView::ScrollView;
    bool isTouch() const { return m_isTouch; }

    void touchesBegan(const TouchSet &touches) override;
    void touchesMoved(const TouchSet &touches) override;
    void touchesEnded(const TouchSet &touches) override;

private:
    bool m_isTouch = false;
};

class ImageViewController : public ViewController, public ImagePickerControllerDelegate {
    Q_OBJECT
public:
    ImageViewController(std::shared_ptr<PickedPhotos> photos, std::shared_ptr<TmpFileManager> tmpFile);
    ~ImageViewController() override;

    // Next's action (the home menu's printAction).
    void setNextAction(std::function<void()> next) { m_next = std::move(next); }
    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    std::shared_ptr<PickedPhotos> photos() const { return m_photos; }

    // The grid cell of photo i: four columns of 78 (phone, gaps of 2), 188
    // (pad portrait) or 252 (pad landscape), gaps of 4 on pad.
    static CGRect thumbnailRect2(int i, UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation);
    static float previewSide(UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation);
    // The image scaler: fit into a square of side (0: full size), upright;
    // draw, when given, draws over the result in a y-up context.
    static UIImage makeImage(const UIImage &image, float side) { return makeImage2(image, side, {}); }
    static UIImage makeImage2(const UIImage &image, float side, const std::function<void(CGContext &)> &draw);

    // What the home menu and the print dialog call.
    void setImageView();
    void largeIcon();
    void removeImages();
    void thumnbailViewAlpha(float alpha);
    void nextButton(bool enable);
    void doAddImageButton();
    QStringList printImages() const { return m_photos->marked(); }
    // A picture from the clipboard or a launch URL: stored like a pick.
    void setImageFromPastebord(const UIImage &image);
    void setActivityView();
    void resetActivityView();

    // A tap at a point of the grid: toggles the photo there.
    void touchView(QPointF point);
    // Photos still being stored.
    int pendingCount() const { return m_pending; }

    // Tests and the gallery.
    ThumbnailView *thumbnailView() const { return m_thumbnailView; }
    const QList<ImageView *> &imageViews() const { return m_imageViews; }
    Label *sizeLabel() const { return m_imageInfoSize; }
    Button *addImageButton() const { return m_addImageButton; }
    BarButtonItemPtr nextItem() const { return m_nextItem; }
    ActivityBGView *activityView() const { return m_activityBGView; }

    void didFinishPickingImage(ImagePickerController *picker, const UIImage &image) override;
    void imagePickerControllerDidCancel(ImagePickerController *picker) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

Q_SIGNALS:
    // A photo has been stored and shown.
    void imageAdded(const QString &key);

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

private:
    void addImageButtonTapped();
    void storeImage(const UIImage &image);
    void imageStored(const QString &key, const UIImage &preview, CGSize size);
    void showSize(CGSize size);
    ImageView *makeImageView(const UIImage &preview);
    void layoutGrid();
    bool anyMarked() const;

    std::shared_ptr<PickedPhotos> m_photos;
    std::shared_ptr<TmpFileManager> m_tmpFile;
    std::function<void()> m_next;
    int m_mode = ModePhotos;
    QList<ImageView *> m_imageViews;
    ThumbnailView *m_thumbnailView = nullptr;
    GradientView *m_imageInfoView = nullptr;
    Button *m_addImageButton = nullptr;
    Label *m_imageInfoSize = nullptr;
    QPointer<ActivityBGView> m_activityBGView;
    bool m_continueActivityView = false;
    int m_pending = 0;
    BarButtonItemPtr m_nextItem;
    std::shared_ptr<ImagePickerController> m_picker;
    std::unique_ptr<PopoverController> m_popover;
    bool m_isShowPopover = false;
    NotificationCenter::Token m_touchObserver;
    QThreadPool m_storer; // one thread: photos are stored in pick order
};

} // namespace tw
