// Captured ESC/Page, ESC/Page-Color, CPDL/Page and ESC/Page-S streams
// decoded or refused with an error; and the same bytes as a block of the predictive band code,
// its band size, component count and literal-prefix width taken from the
// first three bytes.
#include "FuzzSupport.h"
#include "escpage/EscPageDecoder.h"
#include "escpage/EscPageSDecoder.h"
#include "escpage/PredictiveBandDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const std::optional<tw::decoders::EscPageJob> job = tw::decoders::decodeEscPage(tw::fuzz::bytes(data, size), &error);
    tw::fuzz::check(job.has_value() == error.isEmpty());
    QString sError;
    const auto sJob = tw::decoders::decodeEscPageS(tw::fuzz::bytes(data, size), &sError);
    tw::fuzz::check(sJob.has_value() == sError.isEmpty());
    if (size >= 3) {
        const tw::decoders::PredictiveBand band{1 + data[0] % 64, 1 + data[1] % 16, data[2] & 1 ? 3 : 1, data[2] & 2 ? 6 : 5};
        std::vector<uint8_t> samples;
        const QString problem = tw::decoders::decodePredictiveBand(data + 3, qsizetype(size - 3), band, &samples);
        tw::fuzz::check(!problem.isEmpty() || samples.size() == size_t(band.width * band.rows * band.components));
    }
    return 0;
}
