#pragma once
// printjob ... --photos | --card TEXT | --calendar YYYY-MM [--format N]
// [--orientation 0|1] FILE...: the picture files go into a temporary image
// store and print through the page renderer; --contacts VCF and --memo FILE
// print text contents without pictures. Each content option names the
// content and sets its print mode; --format picks a layout of that mode (by
// default its first one).
#include "engine/job/JobCodes.h"
#include "render/DrawContents.h"

#include <QStringList>
#include <QTextStream>
#include <QVariantMap>

#include <vector>

namespace tw {

struct ContentMode {
    const char *option; // "--photos", "--card"
    PrintMode printMode;
    std::vector<unsigned> formats; // the first is the default
    bool takesText; // the option is followed by its argument (message, file, month, address)
    bool takesFiles; // picture files follow the options
};
// The content options, or null for another option.
const ContentMode *contentModeForOption(const QString &option);

class PhotoPages {
public:
    // Keeps the files as they are in a temporary image store; false, with a
    // message, when one does not decode at the size it is drawn in `area`
    // (fitted, or covering it when `cover`). The first picture starts
    // decoding at once, while the job connects.
    bool load(const QStringList &files, CGSize area, bool cover, QTextStream &err);
    // Sets the renderer up from the job's parameters and starts its
    // pagination. A null message leaves the renderer's memo as it is.
    void configure(const QVariantMap &params, const QString &message);

    DrawContents &renderer() { return m_renderer; }

private:
    std::shared_ptr<TmpFileManager> m_store = std::make_shared<TmpFileManager>();
    DrawContents m_renderer;
};

} // namespace tw
