#include "EncoderBench.h"

#include "BenchPhoto.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

namespace tw::bench {

namespace {

// Ghostscript's pages a run, so that the start of the process weighs a third.
constexpr int kGhostscriptPages = 3;

} // namespace

PhotoPage::PhotoPage(int dpi) : m_image(a4Photo(dpi))
{
    setContentRect(CGRectMake(0, 0, m_image.width(), m_image.height()));
}

DrawCallback PhotoPage::callback() const
{
    return [this](CGContext &c) { c.drawImage(CGRectMake(0, 0, m_image.width(), m_image.height()), m_image); };
}

void ghostscriptPhotoPages(benchmark::State &state, const char *device, int outputDpi)
{
    const int dpi = int(state.range(0));
    QTemporaryDir dir;
    runGhostscript(state, {QStringLiteral("-sDEVICE=%1").arg(device), QStringLiteral("-r%1").arg(outputDpi ? outputDpi : dpi),
                           QStringLiteral("-sOutputFile=/dev/null"), ghostscriptPhotoInput(dpi, kGhostscriptPages, dir)});
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations() * kGhostscriptPages), benchmark::Counter::kIsRate);
}

} // namespace tw::bench
