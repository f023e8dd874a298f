#include "platform/pdf/PageRecording.h"

// Poppler's cairo output comes through its GLib binding, which draws a page
// as it shows: its crop box turned by the page's own turn, origin at the
// top left, y down, one unit a point.
#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>

namespace tw::pdf {

namespace {

constexpr size_t kKeptRecordings = 2;

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// The matrix that takes the page as it shows (w x h points) to its pixels
// turned clockwise by `turn` degrees more, at `scale` pixels a point.
cairo_matrix_t shownToPixels(double w, double h, int turn, double scale)
{
    const double s = scale;
    cairo_matrix_t m;
    switch (turn) {
    case 90:
        cairo_matrix_init(&m, 0, s, -s, 0, s * h, 0);
        break;
    case 180:
        cairo_matrix_init(&m, -s, 0, 0, -s, s * w, s * h);
        break;
    case 270:
        cairo_matrix_init(&m, 0, -s, s, 0, 0, s * w);
        break;
    default:
        cairo_matrix_init_scale(&m, s, s);
        break;
    }
    return m;
}

// A new document over the bytes, or null. Through a stream rather than
// poppler_document_new_from_bytes: that call converts the password to
// Latin-1 (wrong for a revision 5 or 6 password, which is UTF-8) and, in
// the Poppler of Debian 12, crashes on its second try with the password as
// given; the stream's second try reads the same bytes again.
PopplerDocument *documentFromBytes(GBytes *bytes, const char *password)
{
    GInputStream *stream = g_memory_input_stream_new_from_bytes(bytes);
    PopplerDocument *doc = poppler_document_new_from_stream(stream, goffset(g_bytes_get_size(bytes)), password, nullptr, nullptr);
    g_object_unref(stream);
    return doc;
}

void releaseOwner(gpointer owner) { delete static_cast<std::shared_ptr<const void> *>(owner); }

} // namespace

struct PageRecorder::Recording {
    int index = 0;
    double dpi = 0;
    int turn = 0;
    bool antialias = false;
    bool whitePaper = false;
    cairo_surface_t *surface = nullptr;
    Recording() = default;
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;
    ~Recording()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
    bool matches(int i, double d, int t, bool a, bool w) const
    {
        return index == i && dpi == d && turn == t && antialias == a && whitePaper == w;
    }
};

void PageRecorder::DocumentUnref::operator()(void *doc) const { g_object_unref(doc); }

PageRecorder::PageRecorder(const char *data, size_t size, std::shared_ptr<const void> owner, std::string ownerPassword,
                           std::string userPassword)
    : m_data(data), m_size(size), m_bytesOwner(std::move(owner)), m_owner(std::move(ownerPassword)),
      m_user(std::move(userPassword))
{
}

PageRecorder::~PageRecorder() = default;

bool PageRecorder::open()
{
    if (m_tried)
        return m_doc != nullptr;
    m_tried = true;
    // The GLib binding takes one password for both roles: the owner's
    // first, as the document was opened.
    std::vector<const char *> passwords;
    for (const std::string *p : {&m_owner, &m_user})
        if (!p->empty())
            passwords.push_back(p->c_str());
    passwords.push_back(nullptr);
    if (m_size == 0)
        return false;
    GBytes *bytes = g_bytes_new_with_free_func(m_data, m_size, releaseOwner, new std::shared_ptr<const void>(m_bytesOwner));
    for (const char *pw : passwords) {
        if (PopplerDocument *doc = documentFromBytes(bytes, pw)) {
            m_doc.reset(doc);
            break;
        }
    }
    g_bytes_unref(bytes);
    return m_doc != nullptr;
}

std::unique_ptr<PageRecorder::Recording> PageRecorder::record(int index, double dpi, int turnDegrees, bool antialias,
                                                              bool whitePaper)
{
    auto *doc = static_cast<PopplerDocument *>(m_doc.get());
    std::unique_ptr<PopplerPage, GObjectDeleter> page(
        index >= 0 && index < poppler_document_get_n_pages(doc) ? poppler_document_get_page(doc, index) : nullptr);
    if (!page)
        return nullptr;
    double w = 0, h = 0;
    poppler_page_get_size(page.get(), &w, &h);
    const int turn = ((turnDegrees % 360) + 360) % 360;
    const double scale = dpi / 72;
    const bool sideways = turn % 180 != 0;
    const cairo_rectangle_t extents{0, 0, std::ceil((sideways ? h : w) * scale), std::ceil((sideways ? w : h) * scale)};
    auto r = std::make_unique<Recording>();
    r->index = index;
    r->dpi = dpi;
    r->turn = turnDegrees;
    r->antialias = antialias;
    r->whitePaper = whitePaper;
    r->surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t *cr = cairo_create(r->surface);
    if (!antialias) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_t *fonts = cairo_font_options_create();
        cairo_font_options_set_antialias(fonts, CAIRO_ANTIALIAS_NONE);
        cairo_set_font_options(cr, fonts);
        cairo_font_options_destroy(fonts);
    }
    if (whitePaper) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    const cairo_matrix_t m = shownToPixels(w, h, turn, scale);
    cairo_set_matrix(cr, &m);
    poppler_page_render_for_printing(page.get(), cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    return ok ? std::move(r) : nullptr;
}

PageRecorder::Drawn PageRecorder::draw(int index, double dpi, int turnDegrees, bool antialias, bool whitePaper,
                                       const PartTarget &target)
{
    if (!target.pixels || target.width <= 0 || target.height <= 0 || !open())
        return Drawn::Failed;
    Drawn how = Drawn::FromRecording;
    auto it = std::find_if(m_recordings.begin(), m_recordings.end(),
                           [&](const auto &r) { return r->matches(index, dpi, turnDegrees, antialias, whitePaper); });
    if (it == m_recordings.end()) {
        std::unique_ptr<Recording> made = record(index, dpi, turnDegrees, antialias, whitePaper);
        if (!made)
            return Drawn::Failed;
        if (m_recordings.size() == kKeptRecordings)
            m_recordings.erase(m_recordings.begin());
        m_recordings.push_back(std::move(made));
        it = m_recordings.end() - 1;
        how = Drawn::Recorded;
    }
    cairo_surface_t *out = cairo_image_surface_create_for_data(
        target.pixels, target.alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, target.width, target.height, target.bytesPerRow);
    cairo_t *cr = cairo_create(out);
    // On white paper the part is copied, not blended: cairo then replays the
    // recorded drawing that reaches the part straight into the target's
    // pixels. Without, it is drawn into a picture of the part first and
    // blended over the target.
    cairo_set_operator(cr, whitePaper ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, (*it)->surface, -target.x, -target.y);
    cairo_paint(cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(out);
    cairo_surface_destroy(out);
    return ok ? how : Drawn::Failed;
}

void PageRecorder::forget() { m_recordings.clear(); }

} // namespace tw::pdf
