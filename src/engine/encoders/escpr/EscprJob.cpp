// The command stream: initialisation and release, attribute checks, page
// geometry, the remote-mode job header, pages, run-length coded raster rows
// and the job trailer.
#include "engine/encoders/escpr/EscprInternal.h"
#include "engine/transport/SocketIo.h"
#include "platform/core/CpuFeatures.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tw {

using namespace escpr;

namespace escpr {

State &state()
{
    static State s;
    return s;
}

namespace {

// The thread that initialised the library; the state is that thread's alone.
// Other threads only compare against it, so it is the one shared value.
std::atomic<std::thread::id> owner{};

} // namespace

bool onOwnerThread() { return owner.load(std::memory_order_acquire) == std::this_thread::get_id(); }

void *allocate(std::size_t bytes) { return state().system.allocate(bytes); }

void release(void *memory)
{
    if (memory)
        state().system.release(memory);
}

} // namespace escpr

namespace {

std::atomic<bool> g_cancel{false};

// Bytes of one command or header, built in a fixed buffer.
class Bytes {
public:
    void byte(int v)
    {
        if (m_size < sizeof m_data)
            m_data[m_size++] = uint8_t(v);
        else
            m_overflow = true;
    }
    void bytes(const void *p, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            byte(static_cast<const uint8_t *>(p)[i]);
    }
    void text(const char *s) { bytes(s, std::strlen(s)); }
    void list(std::initializer_list<int> values)
    {
        for (int v : values)
            byte(v);
    }
    void be16(uint32_t v)
    {
        uint8_t field[2];
        socketio::writeBigEndian16(field, uint16_t(v));
        bytes(field, sizeof field);
    }
    void be32(uint32_t v)
    {
        uint8_t field[4];
        socketio::writeBigEndian32(field, v);
        bytes(field, sizeof field);
    }
    void le32(uint32_t v) { list({int(v & 0xff), int(v >> 8 & 0xff), int(v >> 16 & 0xff), int(v >> 24 & 0xff)}); }
    // ESC, the letter, the payload's length (4 bytes, little-endian), the name.
    void command(char letter, uint32_t length, const char *name)
    {
        byte(0x1b);
        byte(letter);
        le32(length);
        text(name);
    }
    const uint8_t *data() const { return m_data; }
    int size() const { return m_overflow ? -1 : int(m_size); }

private:
    uint8_t m_data[2048];
    std::size_t m_size = 0;
    bool m_overflow = false;
};

bool isDiscMedia(uint32_t media) { return media >= 91 && media <= 93; }

bool isSpecialModel(const State &s)
{
    static const char *const kModels[] = {
        "EP-801A", "Artisan 700", "Stylus Photo TX700W",  "Stylus Photo PX700W",  "EP-901F",
        "EP-901A", "Artisan 800", "Stylus Photo PX800FW", "Stylus Photo TX800FW",
    };
    if (s.attributes.colourPlane != EscprPlaneJpeg)
        return false;
    for (const char *m : kModels)
        if (std::strcmp(s.selected.modelName, m) == 0)
            return true;
    return false;
}

// Every command goes through here: one write of the whole buffer; an error
// or a short count leaves the connection unusable for the rest of the job.
int writeCommand(const uint8_t *bytes, int length)
{
    if (length <= 0)
        return EscprError::EmptyWrite;
    int written = 0;
    if (portWrite(bytes, length, &written) != 0 || written < length) {
        state().connectionUsable = false;
        return EscprError::PortWrite;
    }
    return 0;
}

int writeCommand(const Bytes &b) { return writeCommand(b.data(), b.size()); }

// --- attribute checks -----------------------------------------------------

bool oneOf(uint32_t v, std::initializer_list<uint32_t> allowed)
{
    return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}
bool within(int v, int low, int high) { return v >= low && v <= high; }

int checkCommon(const EscprJobAttributes &a)
{
    using namespace EscprError;
    if (!(a.paperSize <= 43 || within(int(a.paperSize), 61, 70) || a.paperSize == 99))
        return PaperSize;
    if (!(a.mediaType <= 45 || within(int(a.mediaType), 91, 93) || a.mediaType == 99))
        return MediaType;
    if (!oneOf(a.printQuality, {1, 2, 4}))
        return Quality;
    if (!within(a.brightness, -50, 50))
        return Brightness;
    if (!within(a.contrast, -50, 50))
        return Contrast;
    if (!within(a.saturation, -50, 50))
        return Saturation;
    if (!oneOf(a.paperSource, {0, 1, 2, 4, 8}))
        return PaperSource;
    if (a.printLayout == 4 && !within(a.discInnerDiameter, 18, 46))
        return DiscInner;
    if (a.printLayout == 4 && !within(a.discOuterDiameter, 114, 120))
        return DiscOuter;
    return 0;
}

int checkRaster(const EscprJobAttributes &a)
{
    using namespace EscprError;
    if (!oneOf(a.printLayout, {0, 1, 2, 4, 8}))
        return Layout;
    if (a.colourMode > 1)
        return ColourMode;
    if (a.inputResolution != 0)
        return InputResolution;
    if (a.printDirection > 1)
        return PrintDirection;
    if (a.colourPlane == EscprPlanePalette && !within(a.paletteSize, 3, 768))
        return PaletteSize;
    if (a.colourPlane == EscprPlanePalette && !a.palette)
        return NoPalette;
    if (a.printLayout == 0) {
        if (a.topMargin < 42)
            return TopMargin;
        if (a.leftMargin < 42)
            return LeftMargin;
        if (a.bottomMargin < 42)
            return BottomMargin;
        if (a.rightMargin < 42)
            return RightMargin;
    }
    return findPaper(a.paperSize) ? 0 : PaperSize;
}

int checkJpeg(const EscprJobAttributes &a)
{
    using namespace EscprError;
    if (!oneOf(a.printLayout, {1, 2, 4, 8}))
        return Layout;
    if (a.colourMode > 2)
        return ColourMode;
    if (a.photoCorrection > 5)
        return PhotoCorrection;
    if (!within(int8_t(a.sharpness & 0xff), -50, 50))
        return SharpnessLow;
    if (a.sharpness > 511)
        return SharpnessValue;
    return 0;
}

int checkAttributes(const EscprJobAttributes &a)
{
    if (a.colourPlane > EscprPlanePassThrough)
        return EscprError::ColourPlane;
    if (a.colourPlane == EscprPlanePassThrough) {
        if (a.version > 2)
            return EscprError::Plane3Version;
        return within(a.commandType, 1, 3) ? 0 : EscprError::CommandType;
    }
    if (int r = checkCommon(a))
        return r;
    return a.colourPlane == EscprPlaneJpeg ? checkJpeg(a) : checkRaster(a);
}

// --- page geometry ---------------------------------------------------------

int customMarginGeometry(State &s, const EscprJobAttributes &a)
{
    s.topOffset = a.topMargin;
    s.leftOffset = a.leftMargin;
    s.printableWidth = s.paperWidth - a.leftMargin - a.rightMargin;
    s.printableHeight = s.paperHeight - a.topMargin - a.bottomMargin;
    if (s.printableWidth < 1)
        return EscprError::PrintableWidth;
    if (s.printableHeight < 1)
        return EscprError::PrintableHeight;
    s.borderMode = 1;
    if (a.leftMargin > 42 || a.topMargin > 42) {
        s.topOffset = s.leftOffset = 42;
        s.xShift = a.leftMargin - 42;
        s.yShift = a.topMargin - 42;
        s.printableWidth = std::min(s.printableWidth + s.xShift, s.paperWidth - 84);
        s.printableHeight = std::min(s.printableHeight + s.yShift, s.paperHeight - 84);
    }
    return 0;
}

int computeGeometry(State &s)
{
    const EscprJobAttributes &a = s.attributes;
    const Paper *paper = findPaper(a.paperSize);
    s.paperWidth = paper->width;
    s.paperHeight = paper->height;
    s.xShift = s.yShift = 0;
    switch (a.printLayout) {
    case 1:
        s.printableWidth = paper->borderlessWidth;
        s.printableHeight = paper->borderlessHeight;
        s.topOffset = -42;
        s.leftOffset = paper->borderlessLeft;
        s.borderMode = 2;
        return 0;
    case 4: {
        constexpr double kUnitsPerMm = 0.03937 * 360;
        const double x = (116 - a.discOuterDiameter) / 2.0;
        s.topOffset = int32_t((x + 6.5) * kUnitsPerMm) + 42;
        s.leftOffset = int32_t((x + 14) * kUnitsPerMm) + 42;
        s.printableWidth = s.printableHeight = int32_t(a.discOuterDiameter * kUnitsPerMm);
        s.borderMode = 0;
        return 0;
    }
    case 0:
        return customMarginGeometry(s, a);
    default: // 2 and 8
        s.printableWidth = paper->printableWidth;
        s.printableHeight = paper->printableHeight;
        s.topOffset = s.leftOffset = 42;
        s.borderMode = 0;
        return 0;
    }
}

// --- the job header and trailer ---------------------------------------------

void remoteModeHeader(const State &s, Bytes &b)
{
    const EscprJobAttributes &a = s.attributes;
    b.list({0x00, 0x00, 0x00, 0x1b, 0x01});
    b.text("@EJL 1284.4\n@EJL     \n");
    b.text("\x1b@");
    b.list({0x1b, '(', 'R', 0x08, 0x00, 0x00});
    b.text("REMOTE1");
    if (s.system.localTime) {
        EscprLocalTime t;
        s.system.localTime(&t);
        b.list({'T', 'I', 0x08, 0x00, 0x00});
        b.be16(uint32_t(t.year));
        b.list({t.month, t.day, t.hour, t.minute, t.second});
    }
    b.list({'J', 'S', 0x04, 0x00, 0x00, 0x00, 0x00, 0x00});
    b.list({'J', 'H', 0x0e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    b.text("ESCPRLib");
    b.list({'H', 'D', 0x03, 0x00, 0x00, 0x03, s.hdValue});
    if (a.paperSource != 0) {
        b.list({'P', 'P', 0x03, 0x00, 0x00});
        switch (a.paperSource) {
        case 1:
            b.list({1, 0});
            break;
        case 2:
            b.list({1, 1});
            break;
        case 4:
            b.list({1, 2});
            break;
        case 8:
            b.list({2, 1});
            break;
        default:
            b.list({1, 255});
            break;
        }
    } else if (a.colourPlane == EscprPlaneJpeg && isDiscMedia(a.mediaType)) {
        b.list({'P', 'P', 0x03, 0x00, 0x00, 2, 1});
    }
    b.list({0x1b, 0x00, 0x00, 0x00});
}

int qualityCode(uint32_t quality) { return quality == 4 ? 2 : quality == 1 ? 0 : 1; }

int jpegLayoutByte(const EscprJobAttributes &a)
{
    if (isDiscMedia(a.mediaType))
        return 10;
    switch (a.printLayout) {
    case 8:
        return 144;
    case 4:
        return 10;
    case 1:
        return 1;
    default:
        return 0;
    }
}

void escprSettings(const State &s, Bytes &b)
{
    const EscprJobAttributes &a = s.attributes;
    const bool jpeg = a.colourPlane == EscprPlaneJpeg;
    b.list({0x1b, '(', 'R', jpeg ? 0x07 : 0x06, 0x00, 0x00});
    b.text(jpeg ? "ESCPRJ" : "ESCPR");
    const uint16_t paletteSize = a.colourPlane == EscprPlanePalette ? a.paletteSize : 0;
    b.command('q', 9u + paletteSize, "setq");
    b.list({int(a.mediaType), qualityCode(a.printQuality), a.colourMode, uint8_t(a.brightness), uint8_t(a.contrast),
            uint8_t(a.saturation), a.colourPlane});
    b.be16(paletteSize);
    b.bytes(a.palette, paletteSize);
    if (jpeg) {
        b.command('a', 4, "seta");
        b.list({a.colourMode, a.photoCorrection});
        b.be16(a.sharpness);
        b.command('j', 5, "sets");
        b.list({int(a.paperSize), jpegLayoutByte(a), a.discInnerDiameter, a.discOuterDiameter, a.printDirection});
        return;
    }
    b.command('j', 0x16, "setj");
    b.be32(uint32_t(s.paperWidth));
    b.be32(uint32_t(s.paperHeight));
    b.be16(uint16_t(s.topOffset));
    b.be16(uint16_t(s.leftOffset));
    b.be32(uint32_t(s.printableWidth));
    b.be32(uint32_t(s.printableHeight));
    b.list({a.inputResolution, a.printDirection});
}

int writeJobHeader(const State &s)
{
    Bytes b;
    remoteModeHeader(s, b);
    escprSettings(s, b);
    return writeCommand(b);
}

int writeTrailer()
{
    Bytes b;
    b.command('j', 0, "endj");
    b.text("\x1b@");
    b.list({0x1b, '(', 'R', 0x08, 0x00, 0x00});
    b.text("REMOTE1");
    b.list({'J', 'E', 0x01, 0x00, 0x00, 0x1b, 0x00, 0x00, 0x00});
    return writeCommand(b);
}

int writePageEnd(bool nextPageFollows)
{
    Bytes b;
    b.command('p', 1, "endp");
    b.byte(nextPageFollows ? 1 : 0);
    return writeCommand(b);
}

// --- raster rows -----------------------------------------------------------

#if defined(__x86_64__)
// Pixels of three bytes: bit j of bits set when pixel j equals pixel j + 1,
// ten pixels a step (two halves of five), gathered into a word in a register
// that is stored once full. Answers the pixels done; the last ones, fewer
// than twelve, are left to the caller, whose bits must be clear.
__attribute__((target("avx2"))) int pixelPairBits(const uint8_t *row, int pixels, uint64_t *bits)
{
    const __m256i firstBytes = _mm256_setr_epi8(0, 3, 6, 9, 12, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128,
                                                0, 3, 6, 9, 12, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128);
    int j = 0;
    uint64_t word = 0; // the bits of word j / 64 so far
    for (; j + 12 <= pixels; j += 10) {
        const uint8_t *p = row + 3 * j;
        const __m256i a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(p + 15), reinterpret_cast<const __m128i *>(p));
        const __m256i b =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(p + 18), reinterpret_cast<const __m128i *>(p + 3));
        const __m256i equal = _mm256_cmpeq_epi8(a, b);
        const __m256i pixel = _mm256_and_si256(equal, _mm256_and_si256(_mm256_srli_si256(equal, 1), _mm256_srli_si256(equal, 2)));
        const uint32_t mask = uint32_t(_mm256_movemask_epi8(_mm256_shuffle_epi8(pixel, firstBytes)));
        const uint64_t ten = (mask & 31u) | ((mask >> 11) & (31u << 5));
        const int shift = j & 63;
        word |= ten << shift;
        if (shift >= 54) { // the word is full: the next one starts with the rest
            bits[j >> 6] = word;
            word = ten >> (64 - shift);
        }
    }
    bits[j >> 6] = word;
    return j;
}
#endif

// Pixels of Bpp bytes (0: bpp bytes, known only when running); a known size
// lets the pixel comparisons be plain loads instead of library calls.
template <int Bpp> bool sameAsNext(const uint8_t *row, int bpp, int j)
{
    return std::memcmp(row + j * bpp, row + (j + 1) * bpp, Bpp ? Bpp : bpp) == 0;
}

// Bit j of bits set when pixel j equals pixel j + 1, for every j below
// pixels - 1; every other bit of the words clear.
template <int Bpp> void pixelPairs(const uint8_t *row, int pixels, int bpp, std::vector<uint64_t> &bits)
{
    std::fill(bits.begin(), bits.end(), 0);
    int j = 0;
#if defined(__x86_64__)
    if constexpr (Bpp == 3) {
        if (hasAvx2())
            j = pixelPairBits(row, pixels, bits.data());
    }
#endif
    for (; j + 1 < pixels; ++j)
        if (sameAsNext<Bpp>(row, bpp, j))
            bits[std::size_t(j >> 6)] |= uint64_t(1) << (j & 63);
}

// A literal group of n bytes of a row ending at rowEnd: 128 bytes at once
// (the most groups' whole) and then 32 a step, so that the copy takes no
// library call and few branches; up to 127 bytes after the n are
// overwritten.
inline void copyGroup(uint8_t *to, const uint8_t *from, std::size_t n, const uint8_t *rowEnd)
{
    if (std::size_t(rowEnd - from) < std::max<std::size_t>(n + 31, 128)) {
        std::memcpy(to, from, n);
        return;
    }
    std::memcpy(to, from, 128);
    for (std::size_t k = 128; k < n; k += 32)
        std::memcpy(to + k, from + k, 32);
}

// The groups of a row's code, written into out as they are found: a run of 2
// to 129 equal pixels as 1 - n and the pixel, other pixels as groups of at
// most 128 as n - 1 and the pixels. ok() turns false once the code would
// exceed its limit.
template <int Bpp> class GroupWriter {
public:
    GroupWriter(const uint8_t *row, int pixels, int bpp, uint8_t *out, int limit)
        : m_row(row), m_rowEnd(row + pixels * bpp), m_bpp(bpp), m_out(out), m_limit(limit)
    {
    }

    // Pixels first .. end - 1 as literal groups.
    void literals(int first, int end)
    {
        while (first < end) {
            const int n = std::min(end - first, 128);
            if (!fits(1 + n * m_bpp))
                return;
            m_out[m_length] = uint8_t(n - 1);
            copyGroup(m_out + m_length + 1, m_row + first * m_bpp, std::size_t(n * m_bpp), m_rowEnd);
            m_length += 1 + n * m_bpp;
            first += n;
        }
    }
    // Equal pixels first .. last as runs; answers the pixel after them, or
    // the last one when a run of 129 left it alone (it starts the next
    // literal group).
    int runs(int first, int last)
    {
        while (first < last) {
            const int n = std::min(last - first + 1, 129);
            if (!fits(1 + m_bpp))
                return last + 1;
            m_out[m_length] = uint8_t(1 - n);
            std::memcpy(m_out + m_length + 1, m_row + first * m_bpp, std::size_t(m_bpp));
            m_length += 1 + m_bpp;
            first += n;
        }
        return first;
    }
    bool ok() const { return m_length <= m_limit; }
    int length() const { return m_length; }

private:
    bool fits(int bytes)
    {
        if (m_length + bytes <= m_limit)
            return true;
        m_length = m_limit + 1;
        return false;
    }
    const uint8_t *m_row, *m_rowEnd;
    const int m_bpp;
    uint8_t *m_out;
    const int m_limit;
    int m_length = 0;
};

// The row coder of escpr::runLengthCode. Runs are the stretches of set bits
// of the equal-neighbour mask (bits a .. b - 1 set: pixels a .. b equal);
// the mask's rising and falling edges are found a word at a time, so that
// finding a group takes no memory load that the previous group waits for.
// A literal group never takes in the row's last pixel.
template <int Bpp>
int runLengthCodeOf(const uint8_t *row, int pixels, int runtimeBpp, uint8_t *out, int limit, std::vector<uint64_t> &bits)
{
    const int bpp = Bpp ? Bpp : runtimeBpp;
    const int words = (pixels + 63) / 64;
    bits.resize(std::size_t(words) + 1);
    pixelPairs<Bpp>(row, pixels, bpp, bits);
    GroupWriter<Bpp> writer(row, pixels, bpp, out, limit);
    int next = 0; // the first pixel not yet coded
    int runStart = 0;
    bool inRun = false;
    uint64_t carry = 0; // the mask's bit before the word's first
    for (int k = 0; k < words && writer.ok(); ++k) {
        const uint64_t w = bits[std::size_t(k)];
        uint64_t edges = w ^ (w << 1 | carry);
        carry = w >> 63;
        for (; edges; edges &= edges - 1) {
            const int at = k * 64 + std::countr_zero(edges);
            if (!inRun) {
                writer.literals(next, at);
                runStart = at;
            } else {
                next = writer.runs(runStart, at);
            }
            inRun = !inRun;
        }
    }
    writer.literals(next, pixels - 1);
    writer.literals(std::max(next, pixels - 1), pixels);
    return writer.ok() ? writer.length() : -1;
}

} // namespace

int escpr::runLengthCode(const uint8_t *row, int pixels, int bpp, uint8_t *out, int limit, std::vector<uint64_t> &pairBits)
{
    if (bpp == 3)
        return runLengthCodeOf<3>(row, pixels, bpp, out, limit, pairBits);
    return runLengthCodeOf<0>(row, pixels, bpp, out, limit, pairBits);
}

namespace {

// ESC d, the payload's length, "dsnd", then x, y, the compression flag and
// the data's length.
constexpr int kRowHeader = 17;
constexpr int kRowY = 12; // where the header holds y
// What the row coder may write past its limit.
constexpr int kRowSlack = kCoderSlack;

EscprRowCoding rowCodingOf(const State &s)
{
    EscprRowCoding c;
    c.xShift = s.xShift;
    c.printableWidth = s.printableWidth;
    c.bytesPerPixel = s.bytesPerPixel;
    c.whiteValue = s.whiteValue;
    return c;
}

// The pixels of a band row of width pixels that fall within the printable
// width; none when the band lies right of it.
int printedPixels(const EscprRowCoding &c, uint32_t width)
{
    return int(std::min<int64_t>(c.printableWidth, int64_t(c.xShift) + width)) - c.xShift;
}

// A row's whole raster command into cmd, which holds kRowHeader + pixels *
// bpp + kRowSlack bytes: the header, then the row coded straight behind it,
// or raw when the code does not shorten it. Answers the command's length.
int rowCommand(const EscprRowCoding &c, const uint8_t *row, int pixels, int y, uint8_t *cmd, std::vector<uint64_t> &pairBits)
{
    const int raw = pixels * c.bytesPerPixel;
    const int coded = runLengthCode(row, pixels, c.bytesPerPixel, cmd + kRowHeader, raw, pairBits);
    const bool compressed = coded >= 0;
    const int length = compressed ? coded : raw;
    if (!compressed)
        std::memcpy(cmd + kRowHeader, row, std::size_t(raw));
    Bytes head;
    head.command('d', uint32_t(7 + length), "dsnd");
    head.be16(uint32_t(c.xShift));
    head.be16(uint32_t(y));
    head.byte(compressed ? 1 : 0);
    head.be16(uint32_t(length));
    std::memcpy(cmd, head.data(), kRowHeader);
    return kRowHeader + length;
}

bool isWhiteRow(const uint8_t *row, std::size_t bytes, uint8_t white)
{
    const uint64_t whiteWord = 0x0101010101010101ull * white;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, row + i, 8);
        if (word != whiteWord)
            return false;
    }
    for (; i < bytes; ++i)
        if (row[i] != white)
            return false;
    return true;
}

// How the page takes a band of bandRows rows: none once the printable height
// is used up, at most the rows left, none past the printable height (y counts
// the top shift in). sendRow(i, y) sends band row i at y and answers 0, 1
// when the row has nothing to send, or an error, which ends the band.
template <typename SendRow> int takeBandRows(State &s, uint32_t bandRows, uint32_t *rows, SendRow sendRow)
{
    if (s.currentRow >= s.printableHeight) {
        *rows = 0;
        return EscprBandBeyondPage;
    }
    const int count = int(std::min<int64_t>(bandRows, s.printableHeight - s.currentRow));
    for (int i = 0; i < count; ++i) {
        const int y = s.currentRow + i + s.yShift;
        if (y + 1 > s.printableHeight)
            break;
        const int r = sendRow(i, y);
        if (r < 0)
            return r;
        if (r == 0)
            s.pageState = 3;
    }
    *rows = uint32_t(count);
    s.currentRow += count;
    return 0;
}

int printRasterBand(State &s, const uint8_t *data, uint32_t width, uint32_t *rows)
{
    const EscprRowCoding coding = rowCodingOf(s);
    const int pixels = printedPixels(coding, width);
    const std::size_t stride = std::size_t(width) * std::size_t(s.bytesPerPixel);
    return takeBandRows(s, *rows, rows, [&](int i, int y) {
        const uint8_t *row = data + std::size_t(i) * stride;
        if (pixels <= 0 || isWhiteRow(row, stride, s.whiteValue))
            return 1;
        return writeCommand(s.rowBuffer, rowCommand(coding, row, pixels, y, s.rowBuffer, s.pairBits));
    });
}

int codeBand(const EscprRowCoding &c, const uint8_t *data, uint32_t width, uint32_t rows, EscprCodedBand &band)
{
    const int pixels = printedPixels(c, width);
    const std::size_t stride = std::size_t(width) * std::size_t(c.bytesPerPixel);
    const std::size_t command = kRowHeader + std::size_t(std::max(pixels, 0)) * std::size_t(c.bytesPerPixel);
    const std::size_t need = std::size_t(rows) * command + kRowSlack;
    if (need > UINT32_MAX)
        return EscprError::Memory;
    band.coding = c;
    band.rowEnds.resize(rows);
    if (band.bytes.size() < need)
        band.bytes.resize(need);
    uint32_t end = 0;
    for (uint32_t i = 0; i < rows; ++i) {
        const uint8_t *row = data + std::size_t(i) * stride;
        if (pixels > 0 && !isWhiteRow(row, stride, c.whiteValue))
            end += uint32_t(rowCommand(c, row, pixels, 0, band.bytes.data() + end, band.pairBits));
        band.rowEnds[i] = end;
    }
    return 0;
}

int sendCodedBand(State &s, EscprCodedBand &band, uint32_t *rows)
{
    return takeBandRows(s, uint32_t(band.rowEnds.size()), rows, [&](int i, int y) {
        const uint32_t begin = i ? band.rowEnds[std::size_t(i) - 1] : 0;
        const uint32_t end = band.rowEnds[std::size_t(i)];
        if (begin == end)
            return 1;
        uint8_t *cmd = band.bytes.data() + begin;
        socketio::writeBigEndian16(cmd + kRowY, uint16_t(y));
        return writeCommand(cmd, int(end - begin));
    });
}

int printJpegBlock(State &s, const uint8_t *data, uint32_t length)
{
    if (length > 65535 || int64_t(length) > s.selected.jobDataLimit)
        return EscprError::JpegBlock;
    Bytes head;
    head.command('d', length + 2, "jsnd");
    head.be16(length);
    if (int r = writeCommand(head))
        return r;
    return length ? writeCommand(data, int(length)) : 0;
}

void freeJobBuffers(State &s)
{
    release(s.rowBuffer);
    s.rowBuffer = nullptr;
    s.rowBufferSize = 0;
}

// Forgets the job; the mode, the selected printer, the port settings and
// the HD value stay.
void clearJob(State &s)
{
    freeJobBuffers(s);
    s.jobState = s.pageState = 0;
    s.connectionUsable = false;
    s.attributes = EscprJobAttributes();
    s.paperWidth = s.paperHeight = s.topOffset = s.leftOffset = 0;
    s.borderMode = 0;
    s.printableWidth = s.printableHeight = s.xShift = s.yShift = 0;
    s.bytesPerPixel = 3;
    s.whiteValue = 255;
    s.currentRow = 0;
}

uint8_t paletteWhite(const EscprJobAttributes &a)
{
    for (int i = 0; i + 2 < a.paletteSize; i += 3)
        if (a.palette[i] == 255 && a.palette[i + 1] == 255 && a.palette[i + 2] == 255)
            return uint8_t(i / 3);
    return 255;
}

int allocateJobBuffers(State &s)
{
    const std::size_t rowBytes = std::size_t(std::max(s.printableWidth, 0)) * std::size_t(s.bytesPerPixel);
    s.rowBufferSize = rowBytes + kRowHeader + kRowSlack;
    s.rowBuffer = static_cast<uint8_t *>(allocate(s.rowBufferSize));
    if (!s.rowBuffer) {
        freeJobBuffers(s);
        return EscprError::Memory;
    }
    std::memset(s.rowBuffer, 255, s.rowBufferSize);
    return 0;
}

int endPageIn(State &s, bool nextPageFollows)
{
    if (s.attributes.colourPlane == EscprPlanePassThrough) {
        s.pageState = 0;
        return 0;
    }
    if (s.pageState == 0)
        return EscprError::NoPageOpen;
    s.pageState = 0;
    if (!s.connectionUsable)
        return 0;
    const bool special = isSpecialModel(s);
    const bool follows = nextPageFollows && !special && !isDiscMedia(s.attributes.mediaType);
    if (int r = writePageEnd(follows))
        return r;
    if (!special)
        return 0;
    if (int r = writeTrailer())
        return r;
    return portPause();
}

} // namespace

namespace {
int initialiseOwned(State &s, uint32_t mode, const EscprSystemOperations *system, const EscprPortOperations *port);
} // namespace

int escprInitialise(uint32_t mode, const EscprSystemOperations *system, const EscprPortOperations *port)
{
    using namespace EscprError;
    State &s = state();
    std::thread::id none;
    if (!owner.compare_exchange_strong(none, std::this_thread::get_id(), std::memory_order_acq_rel))
        return AlreadyInitialised;
    const int result = initialiseOwned(s, mode, system, port);
    if (result != 0)
        owner.store(std::thread::id(), std::memory_order_release);
    return result;
}

namespace {

int initialiseOwned(State &s, uint32_t mode, const EscprSystemOperations *system, const EscprPortOperations *port)
{
    using namespace EscprError;
    if (!(mode & EscprProtocolLpr) || (mode & 3) == 3 || (mode & 0xfb0))
        return BadMode;
    if (!system)
        return NoTable;
    if (!system->allocate)
        return NoAllocate;
    if (!system->release)
        return NoFree;
    if (!system->sleepMicroseconds)
        return NoSleep;
    if (!system->printerFound)
        return NoPrinterFound;
    if (!system->milliseconds && !(system->lock && system->unlock))
        return NoClockOrLock;
    void *trial = system->allocate(10);
    if (!trial)
        return Memory;
    system->release(trial);
    if (!port)
        return NoTable;
    const std::pair<bool, int> required[] = {
        {port->socket != nullptr, NoSocket},
        {port->close != nullptr, NoClose},
        {port->connect != nullptr, NoConnect},
        {port->shutdown != nullptr, NoShutdown},
        {port->write != nullptr, NoWrite},
        {port->sendto != nullptr, NoSendTo},
        {port->recv != nullptr, NoRecv},
        {port->recvfrom != nullptr, NoRecvFrom},
        {port->enableBroadcast != nullptr, NoBroadcast},
    };
    for (const auto &[present, code] : required)
        if (!present)
            return code;
    s = State();
    s.initialised = true;
    s.mode = mode;
    s.system = *system;
    s.port = *port;
    s.hdValue = 4;
    return 0;
}

} // namespace

int escprRelease()
{
    if (!onOwnerThread())
        return EscprError::NotInitialised;
    escprEndJob();
    freePrinterList();
    state() = State();
    owner.store(std::thread::id(), std::memory_order_release);
    return 0;
}

int escprStartJob(const EscprJobAttributes *attributes)
{
    if (!onOwnerThread())
        return EscprError::NotInitialised;
    State &s = state();
    if (s.jobState != 0)
        return EscprError::JobOpen;
    if (!s.printerSelected)
        return EscprError::NoPrinterSelected;
    if (!attributes)
        return EscprError::NoAttributes;
    if (int r = checkAttributes(*attributes))
        return r;
    s.attributes = *attributes;
    const bool raster = attributes->colourPlane <= EscprPlanePalette;
    if (raster) {
        if (int r = computeGeometry(s))
            return r;
        s.bytesPerPixel = attributes->colourPlane == EscprPlanePalette ? 1 : 3;
        s.whiteValue = attributes->colourPlane == EscprPlanePalette ? paletteWhite(*attributes) : 255;
    }
    s.jobState = 1;
    if (int r = allocateJobBuffers(s))
        return r;
    if (portOpen() != 0)
        return EscprError::ConnectionFailed;
    s.connectionUsable = true;
    if (attributes->colourPlane != EscprPlanePassThrough && !isSpecialModel(s) && writeJobHeader(s) != 0)
        return EscprError::ConnectionFailed;
    s.jobState = 2;
    return 0;
}

int escprStartPage()
{
    if (!onOwnerThread())
        return EscprError::NotInitialised;
    State &s = state();
    if (s.jobState != 2)
        return EscprError::NoJobHeader;
    if (s.pageState != 0)
        return EscprError::PageOpen;
    if (s.attributes.colourPlane != EscprPlanePassThrough) {
        if (!s.connectionUsable)
            return EscprError::PortWrite;
        if (isSpecialModel(s)) {
            if (portResume() != 0) {
                s.connectionUsable = false;
                return EscprError::PortWrite;
            }
            if (int r = writeJobHeader(s))
                return r;
        }
        Bytes b;
        b.command('p', 0, "sttp");
        if (int r = writeCommand(b))
            return r;
    }
    s.pageState = 1;
    s.currentRow = 0;
    return 0;
}

namespace {

// Whether a band can be sent now: on the owner thread, a page open, the
// connection usable.
int checkBandSend()
{
    if (!onOwnerThread())
        return EscprError::NotInitialised;
    const State &s = state();
    if (s.pageState == 0)
        return EscprError::NoPageOpen;
    if (!s.connectionUsable)
        return EscprError::PortWrite;
    return 0;
}

bool isRasterPlane(const State &s) { return s.attributes.colourPlane <= EscprPlanePalette; }

} // namespace

int escprPrintBand(const uint8_t *data, uint32_t width, uint32_t *rows)
{
    if (int r = checkBandSend())
        return r;
    State &s = state();
    if (!data || !rows)
        return EscprError::NoBandData;
    switch (s.attributes.colourPlane) {
    case EscprPlaneJpeg:
        return printJpegBlock(s, data, width);
    case EscprPlanePassThrough:
        return width ? writeCommand(data, int(width)) : EscprError::BandWidth;
    default:
        break;
    }
    if (*rows == 0)
        return EscprError::BandRows;
    if (width == 0)
        return EscprError::BandWidth;
    return printRasterBand(s, data, width, rows);
}

int escprRowCoding(EscprRowCoding *coding)
{
    if (!onOwnerThread())
        return EscprError::NotInitialised;
    const State &s = state();
    if (s.jobState == 0)
        return EscprError::NoJobHeader;
    if (!isRasterPlane(s))
        return EscprError::ColourPlane;
    if (!coding)
        return EscprError::NoBandData;
    *coding = rowCodingOf(s);
    return 0;
}

int escprCodeBand(const EscprRowCoding *coding, const uint8_t *data, uint32_t width, uint32_t rows, EscprCodedBand *band)
{
    if (!coding || !data || !band)
        return EscprError::NoBandData;
    if (rows == 0)
        return EscprError::BandRows;
    if (width == 0)
        return EscprError::BandWidth;
    try {
        return codeBand(*coding, data, width, rows, *band);
    } catch (const std::bad_alloc &) {
        return EscprError::Memory;
    }
}

int escprSendCodedBand(EscprCodedBand *band, uint32_t *rows)
{
    if (int r = checkBandSend())
        return r;
    State &s = state();
    if (!band || !rows || band->coding != rowCodingOf(s))
        return EscprError::NoBandData;
    if (!isRasterPlane(s))
        return EscprError::ColourPlane;
    if (band->rowEnds.empty())
        return EscprError::BandRows;
    return sendCodedBand(s, *band, rows);
}

int escprEndPage(bool nextPageFollows)
{
    if (!onOwnerThread())
        return EscprError::NotInitialised;
    return endPageIn(state(), nextPageFollows);
}

int escprEndJob()
{
    if (!onOwnerThread())
        return EscprError::NotInitialised;
    State &s = state();
    if (s.jobState == 0)
        return 0;
    int result = 0;
    if (s.attributes.colourPlane != EscprPlanePassThrough && s.connectionUsable) {
        if (s.pageState != 0)
            result = endPageIn(s, false);
        if (result == 0 && !isSpecialModel(s))
            result = writeTrailer();
    }
    portClose();
    clearJob(s);
    return result;
}

void escprSetCancel(bool cancel) { g_cancel.store(cancel); }

bool escprCancelRequested() { return g_cancel.load(); }

} // namespace tw
