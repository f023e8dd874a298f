/*
 * Carries the job's parameters over to a page renderer. configureRenderer builds on setUpRenderer,
 * then lays out the pages, selects them all and starts the job, in that order, since the page
 * range depends on the count.
 */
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

void setUpRenderer(DrawContents &renderer, const QVariantMap &params)
{
    renderer.setMode(unsigned(intValue(params.value(oKarunKey::PrintMode))));
    renderer.setFormat(unsigned(intValue(params.value(oKarunKey::Format))));
    renderer.setOrientation(unsigned(intValue(params.value(oKarunKey::Orientation))));
    renderer.setPaperCode(jobPaperCode(params));
    renderer.setResolution(intValue(params.value(oKarunKey::Resolution)));
    renderer.setPrinterKind(intValue(params.value(oKarunKey::PrinterKind)));
    renderer.setColor(boolValue(params.value(oKarunKey::Color)));
}

void configureRenderer(DrawContents &renderer, const QVariantMap &params)
{
    setUpRenderer(renderer, params);
    // The page geometry first: text pages are counted on it.
    renderer.setup();
    const unsigned sheets = renderer.pageNumberTotal();
    renderer.setPage(0);
    renderer.setStartPage(0);
    // Pages count from 0, so 5 sheets end at page 4. The cast comes before the subtraction: no
    // sheets then give -1 rather than a wrapped unsigned value.
    renderer.setEndPageNumber(int(sheets) - 1);
    renderer.beginJob();
}

} // namespace tw
