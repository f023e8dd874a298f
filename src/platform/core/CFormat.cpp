/*
 * Formats printf-style text with the calling thread switched to the C locale, and switches it back
 * on leaving. Both entry points pass their arguments to vformat(), which tries a stack buffer
 * first and formats again only when the text is longer.
 */
#include "platform/core/CFormat.h"

#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace tw {

namespace {

// Switches the calling thread to the C locale for the scope; other threads
// are not affected.
class CLocaleScope {
public:
    CLocaleScope() : m_previous(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }

private:
    static locale_t cLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }
    locale_t m_previous;
};

std::string vformat(const char *format, va_list args)
{
    CLocaleScope scope;
    va_list copy;
    // A va_list can be walked only once, so the first pass uses a copy and leaves args for the
    // second.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // n leaves out the closing null: 255 characters fit here, 256 need the second pass.
    if (size_t(n) < sizeof small)
        return std::string(small, size_t(n));
    std::string out(size_t(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

} // namespace

QByteArray cformat(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string s = vformat(format, args);
    va_end(args);
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::string cformatString(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = vformat(format, args);
    va_end(args);
    return s;
}

} // namespace tw
