#include "RendererSetup.h"

#include "engine/job/oKarunKey.h"
#include "platform/core/Values.h"
#include "render/DrawContents.h"

namespace tw {

unsigned jobPaperCode(const QVariantMap &params)
{
    const QVariant paper = params.value(oKarunKey::PaperCode);
    if (isDictionary(paper))
        return unsigned(intForKey(paper.toMap(), oKarunKey::PaperCodeCode));
    return unsigned(intValue(paper));
}

void setUpRenderer(DrawContents &renderer, QVariantMap &params, unsigned mode, unsigned format, unsigned orientation)
{
    params[oKarunKey::Format] = format;
    params[oKarunKey::Orientation] = orientation;
    params[oKarunKey::PrintMode] = mode;
    renderer.setMode(mode);
    renderer.setFormat(format);
    renderer.setOrientation(orientation);
    renderer.setPaperCode(jobPaperCode(params));
    renderer.setResolution(intValue(params.value(oKarunKey::Resolution)));
    renderer.setPrinterKind(intValue(params.value(oKarunKey::PrinterKind)));
    renderer.setColor(boolValue(params.value(oKarunKey::Color)));
}

} // namespace tw
