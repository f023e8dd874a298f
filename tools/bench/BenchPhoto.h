#pragma once
// A photograph-like picture for the benchmarks: smooth colour fields with
// fine grain, so that run-length coding rarely pays.
#include <QImage>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

class QTemporaryDir;

namespace tw::bench {

QImage photoLikeImage(int width, int height);

// An A4 page at dpi (210 x 297 mm), in pixels.
QSize a4Size(int dpi);
// The photo-like picture of an A4 page at dpi, made once per resolution.
const QImage &a4Photo(int dpi);
// A PostScript program in dir that images a4Photo(dpi) 1:1 at dpi (its RGB
// read from a raw file beside it) on each of pages pages, as the benchmarks
// feed Ghostscript; empty when the files cannot be written.
QString ghostscriptPhotoInput(int dpi, int pages, QTemporaryDir &dir);
// Runs "gs -q -dBATCH -dNOPAUSE -dNOSAFER args" once an iteration; the
// benchmark is skipped when Ghostscript is missing, the input (the last
// argument) is empty, or a run fails.
void runGhostscript(benchmark::State &state, const QStringList &args);

} // namespace tw::bench
