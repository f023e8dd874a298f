// The print thread reads pictures while the screens change the store; also
// built with ThreadSanitizer, where any race report fails it.
#include "render/TmpFileManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tw;

namespace {

UIImage solid(int w, int h)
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
    const QString key = store.addImage(solid(16, 16), solid(4, 4));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            if (!store.imageForName(key, reads % 2 == 0).isNull())
                ++reads;
        }
    });
    for (int i = 0; i < 50; ++i) {
        store.removeImage(store.addImage(solid(8, 8), solid(2, 2)));
        store.removePreviewImages();
        store.setPreviewIcons();
    }
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
}
