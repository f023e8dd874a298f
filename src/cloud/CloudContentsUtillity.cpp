/*
 * Picks icons for cloud services and their listed files, and looks up the texts of the sign-in and
 * list screens. A file's icon takes two steps: the service index decides how info is read and
 * yields an image name, then bundleImage loads that name. Both steps end in kNoneImage when they
 * find nothing, the first for a key in no table, the second for an image that does not load. A bad
 * service index gives an empty result instead, so callers can tell it from an unknown file type.
 * Constant tables are the only shared data, so no call depends on an earlier one.
 */
#include "cloud/CloudContentsUtillity.h"

#include "platform/core/LocalizedStrings.h"

#include <QLatin1String>

#include <array>
#include <utility>

namespace tw {

namespace {

const QString kNoneImage = QStringLiteral("web_none.png");

// title is the key given to localizedString, not the text shown; image is a bundle image name.
struct Service {
    const char *title;
    const char *image;
};

// Rows are read by CloudStrageIndex value, so their order must follow the enum. The array takes
// its size from kCloudStrageCount: a service added there without a row here would still compile,
// with null pointers in its place.
constexpr std::array<Service, kCloudStrageCount> kServices{{
    {"Evernote", "Evernote.png"},
    {"Google Docs", "GoogleDocs.png"},
    {"Dropbox", "Dropbox.png"},
}};

// Extensions in the order they are tried; the first match wins.
constexpr std::pair<const char *, const char *> kExtensionImages[] = {
    {"doc", "web_doc.png"},  {"key", "web_key.png"},     {"numbers", "web_numbers.png"}, {"html", "web_page.png"},
    {"htm", "web_page.png"}, {"pages", "web_pages.png"}, {"pdf", "web_pdf.png"},         {"ppt", "web_ppt.png"},
    {"rtf", "web_rtf.png"},  {"txt", "web_txt.png"},     {"text", "web_txt.png"},        {"xls", "web_xls.png"},
    {"xlsx", "web_xls.png"}, {"zip", "web_zip.png"},
};

// The "file" row names the same image as the fallback of lookUp.
constexpr std::pair<const char *, const char *> kKindImages[] = {
    {"document", "web_doc.png"},  {"spreadsheet", "web_xls.png"}, {"presentation", "web_ppt.png"},
    {"drawing", "web_image.png"}, {"pdf", "web_pdf.png"},         {"file", "web_none.png"},
};

// Scans from the top and compares whole keys, so "xlsx" is not caught by the "xls" row before it.
// Taking the table by reference lets one function serve tables of different lengths.
template <std::size_t N> QString lookUp(const std::pair<const char *, const char *> (&table)[N], const QString &key)
{
    for (const auto &[name, image] : table) {
        if (key == QLatin1String(name))
            return QString::fromLatin1(image);
    }
    return kNoneImage;
}

// Guards each read of kServices: -1 and 3 are both refused.
bool isService(int index) { return index >= 0 && index < kCloudStrageCount; }

} // namespace

UIImage CloudContentsUtillity::bundleImage(const QString &name)
{
    UIImage image = UIImage::imageWithContentsOfFile(QStringLiteral(":/images/") + name);
    // The retry happens once at most: the second call carries kNoneImage itself, so if that image
    // is absent too, a null image is returned instead of endless recursion.
    if (image.isNull() && name != kNoneImage)
        return bundleImage(kNoneImage);
    return image;
}

UIImage CloudContentsUtillity::folderImage() { return bundleImage(QStringLiteral("folder_24.png")); }

QString CloudContentsUtillity::fileImageNameOfType(int index, const QString &info)
{
    switch (index) {
    case kCloudStrageEvernote:
        return QStringLiteral("web_page.png");
    case kCloudStrageGoogleDocs:
        return CCU_ImageWithGDocsDockKind(info);
    case kCloudStrageDropbox:
        return CCU_ImageWithExtentsion(info);
    default:
        return {};
    }
}

UIImage CloudContentsUtillity::fileImageOfType(int index, const QString &info)
{
    const QString name = fileImageNameOfType(index, info);
    // The empty name must be caught here, because bundleImage would turn it into the neutral icon
    // and hide the bad index.
    return name.isEmpty() ? UIImage() : bundleImage(name);
}

QString CloudContentsUtillity::CCU_ImageWithExtentsion(const QString &extension)
{
    if (extension.isEmpty())
        return kNoneImage;
    // Asked before the table, which has no rows for picture formats; without this a "png" would
    // get the neutral icon.
    if (CCU_IsImageExtention(extension))
        return QStringLiteral("web_image.png");
    return lookUp(kExtensionImages, extension);
}

QString CloudContentsUtillity::CCU_ImageWithGDocsDockKind(const QString &kind) { return lookUp(kKindImages, kind); }

bool CloudContentsUtillity::CCU_IsImageExtention(const QString &extension)
{
    for (const char *image : {"jpg", "jpeg", "png", "gif", "bmp", "tif"}) {
        if (extension == QLatin1String(image))
            return true;
    }
    return false;
}

// In these functions the quoted text is the lookup key, colon and dots included, so it must change
// together with the string table.
QString CloudContentsUtillity::folderSectionName() { return localizedString(QStringLiteral("Folders:")); }
QString CloudContentsUtillity::fileSectionName() { return localizedString(QStringLiteral("Files:")); }
QString CloudContentsUtillity::signInString() { return localizedString(QStringLiteral("Sign")); }
QString CloudContentsUtillity::signOutString() { return localizedString(QStringLiteral("Signout")); }
QString CloudContentsUtillity::userNameString() { return localizedString(QStringLiteral("user name")); }
QString CloudContentsUtillity::passwordString() { return localizedString(QStringLiteral("password")); }
QString CloudContentsUtillity::authenticationFaildAlertTitle() { return localizedString(QStringLiteral("Error...")); }

QString CloudContentsUtillity::authenticationFaildAlertMessage()
{
    return localizedString(QStringLiteral("The username or password you entered is incorrect."));
}

QString CloudContentsUtillity::serviceFaildAlertMessage()
{
    return localizedString(QStringLiteral("The service could not be reached. Please try again later."));
}

QString CloudContentsUtillity::signInRefusedAlertMessage()
{
    return localizedString(QStringLiteral("The service refused the sign-in. Please sign in again."));
}

QString CloudContentsUtillity::alertMessageForStatus(long long status)
{
    // || binds tighter than ?:, so either code selects the first message, while 404, 500 or 0
    // select the second.
    return status == 401 || status == 403 ? authenticationFaildAlertMessage() : serviceFaildAlertMessage();
}

QString CloudContentsUtillity::okString() { return localizedString(QStringLiteral("OK")); }
QString CloudContentsUtillity::requiredString() { return localizedString(QStringLiteral("Required")); }

QString CloudContentsUtillity::titleAtStrageIndex(int index)
{
    return isService(index) ? localizedString(QString::fromLatin1(kServices[index].title)) : QString();
}

QString CloudContentsUtillity::imageNameAtStrageIndex(int index)
{
    return isService(index) ? QString::fromLatin1(kServices[index].image) : QString();
}

UIImage CloudContentsUtillity::imageAtStrageIndex(int index)
{
    // Checked here as well as in imageNameAtStrageIndex, since bundleImage would answer an empty
    // name with the neutral icon.
    return isService(index) ? bundleImage(imageNameAtStrageIndex(index)) : UIImage();
}

} // namespace tw
