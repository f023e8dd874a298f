#pragma once
// Print pages drawn part by part from one reading of the page: Poppler's
// cairo output records the page's drawing once (its content parsed and its
// pictures decoded once), and each part asked for replays only the
// recorded drawing that reaches it, straight into the caller's pixels. A
// page printed in bands thus costs one reading of its content and no
// picture of the whole page. Part of the PDF reader plug-in: Poppler and
// cairo only, no Qt.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tw::pdf {

// 32-bit pixels to draw into: a part of the page's pixels, its top left at
// (x, y) of the page rendered whole. Native-endian words with red in bits
// 16 to 23, green 8 to 15, blue 0 to 7, and premultiplied alpha in 24 to 31
// (or a fourth byte that is not read).
struct PartTarget {
    uint8_t *pixels = nullptr;
    int width = 0, height = 0, bytesPerRow = 0;
    bool alpha = false;
    int x = 0, y = 0;
};

class PageRecorder {
public:
    // The document read from its bytes (size of them at data, which `owner`
    // keeps alive), with the passwords that opened it (UTF-8). Passwords are
    // tried owner first; a wrong one only fails that try.
    PageRecorder(const char *data, size_t size, std::shared_ptr<const void> owner, std::string ownerPassword,
                 std::string userPassword);
    ~PageRecorder();
    PageRecorder(const PageRecorder &) = delete;
    PageRecorder &operator=(const PageRecorder &) = delete;

    enum class Drawn { Failed, FromRecording, Recorded };
    // Draws the part of page `index` (from 0) rendered at dpi and turned by
    // turnDegrees clockwise beyond its own turn: with white paper under it,
    // replacing what the target held (the recorded drawing is replayed
    // straight into the target's pixels); else over what the target holds.
    // The two pages drawn last are kept recorded (a sheet may carry two), so
    // a page asked for band after band is read once.
    Drawn draw(int index, double dpi, int turnDegrees, bool antialias, bool whitePaper, const PartTarget &target);
    // Lets go of the kept recordings (a page printed, its pictures with it).
    void forget();

private:
    struct Recording;
    struct DocumentUnref {
        void operator()(void *doc) const;
    };
    bool open();
    std::unique_ptr<Recording> record(int index, double dpi, int turnDegrees, bool antialias, bool whitePaper);

    const char *m_data;
    size_t m_size;
    std::shared_ptr<const void> m_bytesOwner;
    std::string m_owner, m_user;
    std::unique_ptr<void, DocumentUnref> m_doc; // the GLib binding's PopplerDocument
    bool m_tried = false;
    std::vector<std::unique_ptr<Recording>> m_recordings; // the most recent last
};

} // namespace tw::pdf
