// libjpeg-turbo decoding a 12-megapixel photo (4000 x 3000, 4:2:0 as Qt
// writes it) at the size it is drawn fitted on A4 at 180, 300, 360 and 600
// dpi, at the smallest scale that covers it and at the fastest, into eight
// rows used again and again: the decode's own work, no fresh memory. The
// "decoded_width" counter is the width decoded.
#include "BenchPhoto.h"

#include "platform/graphics/JpegDecoder.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tw;

namespace {

const QByteArray &photoJpeg()
{
    static const QByteArray data = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        bench::photoLikeImage(4000, 3000).save(&buffer, "JPEG", 90);
        return bytes;
    }();
    return data;
}

// Every batch of rows into the same eight rows.
class ReusedRows : public jpeg::RowSink {
public:
    bool begin(QSize size) override
    {
        m_width = size.width();
        m_rows.assign(size_t(size.width()) * 4 * 8, 0);
        return true;
    }
    bool rows(int, int count, uint8_t **memory) override
    {
        for (int i = 0; i < count; ++i)
            memory[i] = m_rows.data() + size_t(m_width) * 4 * size_t(i);
        return true;
    }
    void rowsDone(int) override {}
    int width() const { return m_width; }

private:
    int m_width = 0;
    std::vector<uint8_t> m_rows;
};

void runDecode(benchmark::State &state, int dpi, jpeg::ScaleChoice choice)
{
    const QByteArray &data = photoJpeg();
    // A4's printable width at the resolution, the photo fitted across it.
    const int width = dpi * 2360 / 300;
    const QSize drawn(width, width * 3 / 4);
    ReusedRows sink;
    for (auto _ : state) {
        if (!jpeg::decodeInto(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()), drawn, sink, choice)) {
            state.SkipWithError("the photo did not decode");
            return;
        }
    }
    state.counters["decoded_width"] = sink.width();
}

const bool kRegistered = [] {
    for (const int dpi : {180, 300, 360, 600}) {
        for (const auto &[name, choice] : {std::pair{"smallest", jpeg::ScaleChoice::SmallestPicture},
                                           std::pair{"fastest", jpeg::ScaleChoice::FastestDecode}}) {
            const std::string row = "JpegDecode/" + std::to_string(dpi) + " dpi/" + name;
            benchmark::RegisterBenchmark(row.c_str(), [dpi, choice = choice](benchmark::State &state) {
                runDecode(state, dpi, choice);
            })->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
