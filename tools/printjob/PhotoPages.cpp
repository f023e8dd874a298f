/*
 * Turns a content option into its print mode and layouts, and feeds picture files to the page
 * renderer. Pictures pass from load() through the temporary store, which hands back a key for
 * each, to the renderer that draws by those keys. Call load() before configure(), whose last step
 * starts pagination over what the renderer then holds.
 */
#include "PhotoPages.h"

#include "PictureFiles.h"
#include "RendererSetup.h"

#include <QFileInfo>

namespace tw {

namespace {

std::vector<unsigned> photoFormats()
{
    std::vector<unsigned> formats;
    for (unsigned f = 0; f <= 21; ++f) // one a page, index sheet, letters and frames, two a page
        formats.push_back(f);
    formats.insert(formats.end(), {300, 301}); // borderless
    return formats;
}

// Both ends are included: 100 to 103 gives four formats, 100 first and so the default.
std::vector<unsigned> formatRange(unsigned first, unsigned last)
{
    std::vector<unsigned> formats;
    for (unsigned f = first; f <= last; ++f)
        formats.push_back(f);
    return formats;
}

} // namespace

const ContentMode *contentModeForOption(const QString &option)
{
    // Built on the first call and kept until exit, so the returned pointer stays valid and is not
    // the caller's to free.
    static const ContentMode modes[] = {
        {"--photos", ModePhotos, photoFormats(), false, true},
        {"--card", ModeCard, formatRange(500, 512), true, true},
        {"--contacts", ModeContacts, formatRange(100, 103), true, false},
        {"--memo", ModeMemo, formatRange(200, 205), true, false},
        {"--calendar", ModeCalendar, formatRange(400, 404), true, true},
        {"--web", ModeWeb, formatRange(600, 611), true, false},
        {"--document", ModeWeb, formatRange(600, 611), true, false},
        {"--mail", ModeMail, formatRange(700, 708), true, false}, // 8 with --attachment
    };
    for (const ContentMode &m : modes)
        if (option == QLatin1StringView(m.option))
            return &m;
    return nullptr;
}

bool PhotoPages::load(const QStringList &files, CGSize area, bool cover, QTextStream &err)
{
    m_store->prepare();
    QStringList keys;
    for (const QString &file : files) {
        // A failure here returns before the renderer is given the store or any key.
        if (!checkPicture(file, area, cover, err))
            return false;
        keys << m_store->addImageFile(QFileInfo(file).absoluteFilePath(), UIImage());
    }
    // Keys follow the order of files, so both fronts are the same picture; front() needs a
    // non-empty list.
    if (!keys.isEmpty())
        m_store->prefetch(keys.front(), decodeSizeFor(files.front(), area, cover));
    m_renderer.setTmpFile(m_store);
    m_renderer.setImages(keys);
    return true;
}

void PhotoPages::configure(const QVariantMap &params, const QString &message)
{
    setUpRenderer(m_renderer, params);
    // Null, not empty: an empty but non-null message still replaces the memo.
    if (!message.isNull())
        m_renderer.setMemo(message);
    m_renderer.beginJob();
}

} // namespace tw
