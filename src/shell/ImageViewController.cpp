/*
 * Shows picked photos in a grid of four columns where a tap marks or unmarks each one, and lets
 * more be added. The shared PickedPhotos holds keys and marks in parallel, and m_imageViews
 * follows the same order, so one index serves all three. A new photo goes from the picker or the
 * pasteboard to a single worker that stores it, then returns to the main thread to join the lists
 * and the grid. The Next button is enabled only while something is marked.
 */
#include "shell/ImageViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ActivityBGView.h"
#include "shell/GradientView.h"
#include "shell/ShellImages.h"
#include "shell/ShellKeys.h"
#include "stores/TmpFileManager.h"

namespace tw {

QStringList PickedPhotos::marked() const
{
    QStringList out;
    // Stops at the shorter list, so a key without a mark counts as unmarked.
    for (int i = 0; i < keys.size() && i < marks.size(); ++i)
        if (marks[i])
            out.append(keys[i]);
    return out;
}

// Grid -----------------------------------------------------------------------

void ThumbnailView::touchesBegan(const TouchSet &touches)
{
    m_isTouch = true;
    ScrollView::touchesBegan(touches);
}

void ThumbnailView::touchesMoved(const TouchSet &touches)
{
    // Any movement turns the touch into a scroll, so lifting the finger afterwards marks nothing.
    m_isTouch = false;
    ScrollView::touchesMoved(touches);
}

void ThumbnailView::touchesEnded(const TouchSet &touches)
{
    if (m_isTouch && !touches.isEmpty()) {
        // The point is taken in the content view because touchView() compares it with cell frames,
        // which must hold however far the grid is scrolled.
        const CGPoint p = touches.first().locationInView(contentView());
        NotificationCenter::defaultCenter().post(TidewrenTouchNotification, this, QPointF(p.x, p.y));
    }
    m_isTouch = false;
    ScrollView::touchesEnded(touches);
}

// Geometry and the scaler ---------------------------------------------------------

CGRect ImageViewController::thumbnailRect2(int i, UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation)
{
    float c = 78, g = 2;
    if (idiom == UIUserInterfaceIdiom::Pad) {
        c = UIInterfaceOrientationIsPortrait(orientation) ? 188 : 252;
        g = 4;
    }
    // Cells run left to right, then down. On phone the pitch is 80, so index 5 is column 1, row 1
    // at (81, 81), and the fourth column ends at 319 of 320 points.
    return CGRectMake(1 + (c + g) * float(i % 4), 1 + (c + g) * float(i / 4), c, c);
}

float ImageViewController::previewSide(UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation)
{
    return thumbnailRect2(0, idiom, orientation).size.width;
}

UIImage ImageViewController::makeImage2(const UIImage &image, float side, const std::function<void(CGContext &)> &draw)
{
    return tw::makeImage(image, side, draw);
}

// Life cycle ---------------------------------------------------------------------

ImageViewController::ImageViewController(std::shared_ptr<PickedPhotos> photos, std::shared_ptr<TmpFileManager> tmpFile)
    : m_photos(std::move(photos)), m_tmpFile(std::move(tmpFile))
{
    // One thread makes the jobs finish in the order they were started; with more, a small photo
    // could overtake a large one and change the grid's order.
    m_storer.setMaxThreadCount(1);
    m_nextItem = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Next")), UIBarButtonItemStyle::Plain, [this] {
        // Tested at the moment of the tap, so the handler may be set after construction.
        if (m_next)
            m_next();
    });
    navigationItem().setRightBarButtonItem(m_nextItem);
    setTitle(localizedString(QStringLiteral("Album")));
}

// Blocks until queued and running jobs are finished, because they use this controller and must not
// outlive it.
ImageViewController::~ImageViewController() { m_storer.waitForDone(); }

bool ImageViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void ImageViewController::loadView()
{
    auto *root = new View(Device::applicationFrame());
    root->setBackgroundColor(QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    const float w = root->bounds().size.width;
    const float h = root->bounds().size.height - NavigationController::kBarHeight;
    root->setFrame(CGRectMake(0, 0, w, h));
    m_thumbnailView = new ThumbnailView(CGRectMake(0, 0, w, h - 44));
    m_thumbnailView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_thumbnailView);
    m_touchObserver = NotificationCenter::defaultCenter().addObserver(
        TidewrenTouchNotification, [this](const Notification &n) { touchView(n.object.toPointF()); }, m_thumbnailView);

    m_imageInfoView = new GradientView(CGRectMake(0, h - 44, w, 44));
    m_imageInfoView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_addImageButton = new Button(UIButtonType::Custom, CGRectMake(10, 4, 37, 37));
    m_addImageButton->setImage(shellImage(QStringLiteral("plus2.png")), UIControlStateNormal);
    m_addImageButton->addTarget([this](Control *) { addImageButtonTapped(); }, UIControlEventTouchUpInside);
    m_imageInfoSize = new Label(CGRectMake(58, 4, w - 106, 38));
    m_imageInfoSize->setTextColor(Qt::white);
    m_imageInfoSize->setTextAlignment(UITextAlignment::Center);
    m_imageInfoSize->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_imageInfoView->addSubview(m_addImageButton);
    m_imageInfoView->addSubview(m_imageInfoSize);
    root->addSubview(m_imageInfoView);
    setView(root);
    // Both calls return early while no view is loaded, so they have to follow setView().
    setImageView();
    largeIcon();
}

void ImageViewController::viewWillAppear(bool)
{
    // Catches up with photos added or removed in the shared lists while the screen was hidden;
    // largeIcon() then shows marks changed elsewhere.
    setImageView();
    largeIcon();
    if (m_mode == ModePhotos)
        setTitle(localizedString(QStringLiteral("Album")));
    else if (m_mode == ModeCalendar)
        setTitle(localizedString(QStringLiteral("Calendar_title")));
    else if (m_mode == ModeCard)
        setTitle(localizedString(QStringLiteral("Card_title")));
    m_nextItem->setTitle(localizedString(m_mode == ModeCard           ? QStringLiteral("Card")
                                             : m_mode == ModeCalendar ? QStringLiteral("Calendar")
                                                                      : QStringLiteral("Print Settings")));
    nextButton(!m_photos->keys.isEmpty());
}

void ImageViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation, double)
{
    // The popover is anchored to a button that moves with the rotation. It is closed first and the
    // flag remembers to open it again afterwards.
    m_isShowPopover = m_popover && m_popover->isPopoverVisible();
    if (m_isShowPopover)
        m_popover->dismissPopoverAnimated(false);
}

void ImageViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation)
{
    if (m_isShowPopover)
        doAddImageButton();
    largeIcon();
}

// The grid -----------------------------------------------------------------------

ImageView *ImageViewController::makeImageView(const UIImage &preview)
{
    auto *imageView = new ImageView(preview);
    imageView->setContentMode(UIViewContentMode::ScaleAspectFit);
    imageView->setBackgroundColor(Qt::black);
    auto *check =
        new ImageView(shellImage(Device::isPad() ? QStringLiteral("checkmark_252.png") : QStringLiteral("checkmark.png")));
    check->setContentMode(UIViewContentMode::ScaleAspectFit);
    // The check mark must stay the first subview, since largeIcon() and touchView() look it up at
    // index 0.
    imageView->addSubview(check);
    m_thumbnailView->addSubview(imageView);
    m_imageViews.append(imageView);
    return imageView;
}

void ImageViewController::setImageView()
{
    // Equal counts are taken to mean the grid is current, which spares reading the previews again
    // on each appearance.
    if (!isViewLoaded() || m_imageViews.size() == m_photos->keys.size())
        return;
    removeImages();
    for (const QString &key : m_photos->keys)
        makeImageView(m_tmpFile->imageForName(key, true));
}

void ImageViewController::largeIcon()
{
    if (!isViewLoaded())
        return;
    const auto idiom = Device::idiom();
    const auto orientation = interfaceOrientation();
    for (int i = 0; i < m_imageViews.size(); ++i) {
        const CGRect cell = thumbnailRect2(i, idiom, orientation);
        m_imageViews[i]->setFrame(cell);
        View *check = m_imageViews[i]->subviews().value(0);
        if (check) {
            check->setFrame(CGRectMake(0, 0, cell.size.width, cell.size.height));
            // The check image is always there and only its opacity changes; a cell beyond the end
            // of marks shows none.
            check->setAlpha(i < m_photos->marks.size() && m_photos->marks[i] ? 1 : 0);
        }
    }
    layoutGrid();
}

void ImageViewController::layoutGrid()
{
    const int n = int(m_imageViews.size());
    // The last cell alone sets the height. Nine photos on phone end in row 2 at 161 + 78 = 239, so
    // the content is 241 high.
    const float bottom = n == 0 ? 0 : CGRectGetMaxY(thumbnailRect2(n - 1, Device::idiom(), interfaceOrientation()));
    m_thumbnailView->setContentSize(CGSizeMake(view()->bounds().size.width, bottom + 2));
}

void ImageViewController::removeImages()
{
    for (ImageView *v : std::as_const(m_imageViews)) {
        v->removeFromSuperview();
        // Deletion waits for the event loop, so a view still handling an event is not destroyed
        // under it.
        v->deleteLater();
    }
    m_imageViews.clear();
}

void ImageViewController::thumnbailViewAlpha(float alpha)
{
    if (m_thumbnailView)
        m_thumbnailView->setAlpha(alpha);
}

bool ImageViewController::anyMarked() const { return m_photos->marks.contains(true); }

// The argument can only hold the button back; without a mark it stays disabled even when true is
// passed.
void ImageViewController::nextButton(bool enable) { m_nextItem->setEnabled(enable && anyMarked()); }

void ImageViewController::touchView(QPointF point)
{
    for (int i = 0; i < m_imageViews.size() && i < m_photos->marks.size(); ++i) {
        // Cells do not overlap, so at most one matches, and a tap in the gap between two changes
        // nothing.
        if (!CGRectContainsPoint(m_imageViews[i]->frame(), CGPointMake(float(point.x()), float(point.y()))))
            continue;
        m_photos->marks[i] = !m_photos->marks[i];
        // The new mark is copied into the animation, so a later tap cannot alter what this one
        // fades to.
        if (View *check = m_imageViews[i]->subviews().value(0))
            View::animateWithDuration(0.2, [check, on = m_photos->marks[i]] { check->setAlpha(on ? 1 : 0); });
        QSize stored;
        UIImageOrientation orientation{};
        const QString path = m_tmpFile->pathForName(m_photos->keys[i]);
        if (UIImage::readFileInfo(path, &stored, &orientation)) {
            // A photo turned to the left or right is stored lying on its side, so width and height
            // are swapped: 4000 x 3000 in the file reads 3000 x 4000 here. If the file can't be
            // read, the label keeps its former text.
            const bool turned = orientation == UIImageOrientation::Left || orientation == UIImageOrientation::Right;
            showSize(turned ? CGSizeMake(stored.height(), stored.width()) : CGSizeMake(stored.width(), stored.height()));
        }
        break;
    }
    nextButton(true);
}

void ImageViewController::showSize(CGSize size)
{
    // The format comes from our own string table.
    const QByteArray format = localizedString(QStringLiteral("Size : (%.0f x %.0f)")).toUtf8();
    // Both values are passed as doubles to match the two %.0f fields; a translated format needs
    // the same two in the same order.
    m_imageInfoSize->setText(QString::asprintf(format.constData(), double(size.width), double(size.height)));
}

// Adding photos -------------------------------------------------------------------

void ImageViewController::addImageButtonTapped()
{
    m_picker = std::make_shared<ImagePickerController>();
    m_picker->setSourceType(UIImagePickerControllerSourceType::PhotoLibrary);
    m_picker->setDelegate(this);
    // A picker that draws nothing of its own in a view is only started; it must be neither put in
    // a popover nor presented.
    if (!m_picker->drawsInView()) {
        m_picker->beginPicking();
        return;
    }
    if (Device::isPad()) {
        m_popover = std::make_unique<PopoverController>(m_picker);
        m_popover->presentPopoverFromRect(m_addImageButton->frame(), m_imageInfoView, UIPopoverArrowDirectionAny, true);
    } else {
        presentViewController(m_picker, true);
    }
}

void ImageViewController::doAddImageButton()
{
    // Sends the button's own action, so reopening after a rotation builds a new picker and popover
    // just as a tap does.
    if (isViewLoaded())
        m_addImageButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
}

void ImageViewController::didFinishPickingImage(ImagePickerController *, const UIImage &image)
{
    // Only a picker presented on phone is dismissed here; on pad the popover is left as it is.
    if (!Device::isPad() && presentedViewController() == m_picker.get())
        dismissViewControllerAnimated(true);
    storeImage(image);
}

void ImageViewController::imagePickerControllerDidCancel(ImagePickerController *)
{
    if (m_popover)
        m_popover->dismissPopoverAnimated(true);
    else if (presentedViewController())
        dismissViewControllerAnimated(true);
}

void ImageViewController::setActivityView()
{
    if (!m_activityBGView) {
        // Loads the view if needed, since the panel takes its frame from the grid.
        view();
        m_activityBGView = ActivityBGView::busyPanel(m_thumbnailView->frame());
        view()->addSubview(m_activityBGView);
    }
    view()->bringSubviewToFront(m_activityBGView);
    // Paints at once instead of at the next pass of the event loop, so the panel shows before
    // further work starts.
    m_activityBGView->repaint();
}

void ImageViewController::resetActivityView()
{
    m_continueActivityView = false;
    // While photos are still being stored the panel stays, and the last imageStored() removes it
    // because the flag is now clear.
    if (m_activityBGView && m_pending == 0) {
        m_activityBGView->removeFromSuperview();
        m_activityBGView->deleteLater();
        m_activityBGView = nullptr;
    }
}

void ImageViewController::setImageFromPastebord(const UIImage &image)
{
    // Keeps the panel up between several pasted images, even when the worker catches up. The
    // caller ends the run with resetActivityView().
    m_continueActivityView = true;
    storeImage(image);
}

// The photo goes to a worker, which writes its file and makes its preview;
// the grid takes it back on the main thread in the order of picking.
void ImageViewController::storeImage(const UIImage &image)
{
    // Leaves before the count is raised, as no imageStored() would follow to lower it.
    if (image.isNull())
        return;
    setActivityView();
    // Raised here and lowered in imageStored(); the panel's removal depends on the two staying
    // paired.
    ++m_pending;
    const float side = previewSide(Device::idiom(), interfaceOrientation());
    const QPointer<QObject> self(this);
    // The job owns a share of the store, which therefore lasts as long as the job does.
    std::shared_ptr<TmpFileManager> store = m_tmpFile;
    m_storer.start([this, self, store, image, side] {
        const UIImage preview = makeImage(image, side);
        const QString key = store->addImage(image, preview);
        dispatchToMain(self, [this, key, preview, size = image.size()] { imageStored(key, preview, size); });
    });
}

void ImageViewController::imageStored(const QString &key, const UIImage &preview, CGSize size)
{
    --m_pending;
    // The count before appending is the new photo's index. A single cell is added only if the grid
    // already shows all the earlier photos; otherwise setImageView() rebuilds it at the next
    // appearance.
    const int n = int(m_photos->keys.size());
    m_photos->keys.append(key);
    // Keys and marks grow together to stay parallel, and a new photo starts out marked.
    m_photos->marks.append(true);
    if (isViewLoaded() && m_imageViews.size() == n) {
        makeImageView(preview)->setFrame(thumbnailRect2(n, Device::idiom(), interfaceOrientation()));
        largeIcon();
    }
    nextButton(true);
    showSize(size);
    if (m_pending == 0 && !m_continueActivityView)
        resetActivityView();
    // Sent last, so a receiver finds the lists, the grid and the Next button already up to date.
    Q_EMIT imageAdded(key);
}

} // namespace tw
