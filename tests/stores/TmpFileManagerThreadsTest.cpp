// The print thread reads pictures while the screens change the store; also
// built with ThreadSanitizer, where any race report fails it.
#include "stores/TmpFileManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tw;

namespace {

UIImage solidPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    return UIImage(img);
}

} // namespace

TEST(TmpFileManager, PrintThreadReadsWhileScreensChangeTheStore)
{
    TmpFileManager store;
    store.prepare();
    const QString key = store.addImage(solidPicture(16, 16), solidPicture(4, 4));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop) {
            const bool preview = reads % 2 == 0;
            const UIImage image = store.imageForName(key, preview);
            if (image.isNull())
                continue;
            ++reads;
            // A preview is the one given or, once remade, an icon of the preview side.
            const float width = image.size().width;
            if (preview ? width != 4 && width != store.previewSide() : width != 16)
                ++wrong;
        }
    });
    // A busy machine may start the reader late: let it read once before the
    // store changes, so that the changes always meet a running reader.
    test::pollUntil([&] { return reads.load() > 0; });
    for (int i = 0; i < 50; ++i) {
        store.removeImage(store.addImage(solidPicture(8, 8), solidPicture(2, 2)));
        store.removePreviewImages();
        store.setPreviewIcons();
    }
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}
