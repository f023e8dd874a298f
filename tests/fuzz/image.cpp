// Images from outside (photos, downloads, attachments): decoding with the
// orientation read from the file, turning upright, scaling down, and the
// orientation tag written into JPEG bytes.
#include "FuzzSupport.h"
#include "FuzzSupportGui.h"
#include "platform/graphics/UIImage.h"

#include <QImageReader>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tw::fuzz::ensureApplication();
    QImageReader::setAllocationLimit(64); // megabytes; larger pictures are refused, not decoded
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = tw::fuzz::bytes(data, size);
    const QByteArray tagged = tw::setJPEGOrientationTag(input, size ? 1 + data[0] % 8 : 1);
    tw::fuzz::check(tagged.size() >= input.size());
    const tw::UIImage image = tw::UIImage::imageWithData(input);
    if (image.isNull())
        return 0;
    (void)image.size();
    (void)tw::makeImage(image, 16).uprightImage();
    return 0;
}
