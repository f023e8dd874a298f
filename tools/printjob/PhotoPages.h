#pragma once
// printjob ... --photos --format N [--orientation 0|1] FILE...: the picture
// files go into a temporary image store and print through the page renderer
// in photo mode, in any photo layout (0 one a page, 1 index sheet, 21 two a
// page, 300 and 301 borderless).
#include "render/DrawContents.h"

#include <QStringList>
#include <QTextStream>
#include <QVariantMap>

namespace tw {

class PhotoPages {
public:
    // False, with a message, when a file does not decode.
    bool load(const QStringList &files, QTextStream &err);
    // Sets the renderer up from the job's parameters (format and orientation
    // are written into them) and starts its pagination.
    void configure(QVariantMap &params, unsigned format, unsigned orientation);

    DrawContents &renderer() { return m_renderer; }

private:
    std::shared_ptr<TmpFileManager> m_store = std::make_shared<TmpFileManager>();
    DrawContents m_renderer;
};

} // namespace tw
