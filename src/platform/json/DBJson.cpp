/*
 * Reads JSON text into JsonValue trees and writes such trees back as JSON. The reader moves one
 * pointer, c, forward over NUL-ended UTF-8 bytes: scanValue picks a branch by the first byte and
 * calls the array and object scanners, which call it again for their contents. The writer mirrors
 * this, with appendValue recursing through appendArray and appendDictionary into one byte buffer.
 * Both sides report failure by adding to the error trace and returning false, and the callers pass
 * that up, often adding an error with their own context. The public methods clear the trace before
 * any work, so it describes the latest call.
 */
#include "platform/json/DBJson.h"

#include "platform/core/Logging.h"

#include "platform/core/UserDefaults.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tw {
namespace {

// Wider than the JSON standard, which has no vertical tab or form feed among its white space. NUL
// is not a space, so a loop that skips spaces stops at the end of the text.
bool isSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }

// Bytes that end a run of plain string bytes: the quote, the backslash,
// control bytes and NUL. Built once per process.
const std::array<bool, 256> &stringStopSet()
{
    // Each stop byte is below 0x80, while the bytes of a multi-byte UTF-8 character are 0x80 or
    // above. A run of plain bytes therefore never ends in the middle of a well-formed character.
    static const std::array<bool, 256> set = [] {
        std::array<bool, 256> s{};
        for (int i = 0; i < 0x20; ++i)
            s[size_t(i)] = true;
        s['"'] = s['\\'] = true;
        return s;
    }();
    return set;
}

// Whether [p, end) is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(const unsigned char *p, const unsigned char *end)
{
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int n;
        unsigned cp;
        // The lead byte gives n, the number of continuation bytes, and the top bits of the code
        // point. A stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up matches no
        // pattern and is refused.
        if ((b & 0xE0) == 0xC0) {
            n = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3;
            cp = b & 0x07;
        } else
            return false;
        // The character takes n + 1 bytes. With E2 82 left, n is 2 and end - p is 2, so it is cut
        // short and refused before p[2] is read.
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Indexed by n: the smallest code point that needs that many continuation bytes. C0 AF
        // gives n = 1 and cp = 0x2F, below 0x80, so it is refused as an overlong slash.
        static const unsigned minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

} // namespace

// The setting is looked up at each call, and so for each error added. With no prefix set the
// domain is "org.tidewren.JSON.ErrorDomain".
QString jsonErrorDomain()
{
    QString prefix = UserDefaults::standard().stringForKey(QString::fromLatin1(kJSONErrorDomainPrefixKey));
    if (prefix.isEmpty())
        prefix = QStringLiteral("org.tidewren");
    return prefix + QStringLiteral(".JSON.ErrorDomain");
}

// ---- base

void DBJsonBase::addErrorWithCode(long long code, const QString &description)
{
    Error error;
    error.domain = jsonErrorDomain();
    error.code = code;
    error.localizedDescription = description;
    // The previous error is copied, not pointed to, so the chain outlives clearErrorTrace and any
    // regrowth of the vector. For "[tru]" the trace holds "Expected 'true'" and then "Expected
    // value while parsing array", the second with the first as its underlying error.
    if (!m_errorTrace.empty())
        error.underlying = std::make_shared<const Error>(m_errorTrace.back());
    m_errorTrace.push_back(std::move(error));
}

QString DBJsonBase::errorTraceDescription() const
{
    QStringList lines;
    for (const Error &e : m_errorTrace)
        lines << e.description();
    return lines.join(u'\n');
}

// The level is counted before the test, so with a limit of 512 the 512th nested container passes
// and the 513th fails. Failure paths do not call leaveLevel and leave m_depth raised; that is
// harmless because the reader and the writer set it to 0 before the next scan or write.
bool DBJsonBase::enterLevel()
{
    ++m_depth;
    if (m_maxDepth != 0 && m_depth > m_maxDepth) {
        addErrorWithCode(7, QStringLiteral("Nested too deep"));
        return false;
    }
    return true;
}

// ---- reader

std::optional<JsonValue> DBJsonParser::fragmentWithString(const QString &text)
{
    if (text.isNull()) {
        clearErrorTrace();
        addErrorWithCode(12, QStringLiteral("Input was 'nil'"));
        return std::nullopt;
    }
    return fragmentWithUtf8(text.toUtf8());
}

// Null text takes the fragment path only to get its code 12 error.
std::optional<JsonValue> DBJsonParser::objectWithString(const QString &text)
{
    if (text.isNull())
        return fragmentWithString(text);
    return objectWithUtf8(text.toUtf8());
}

// The other reading methods all come through here. An empty array that is not null counts as input
// and fails with code 11, since the first byte seen is the closing NUL.
std::optional<JsonValue> DBJsonParser::fragmentWithUtf8(const QByteArray &utf8)
{
    clearErrorTrace();
    if (utf8.isNull()) {
        addErrorWithCode(12, QStringLiteral("Input was 'nil'"));
        return std::nullopt;
    }
    m_depth = 0;
    // The reader stops at NUL: bytes that QByteArray does not own
    // (fromRawData) need not end in one, so they are copied first.
    const bool borrowed = utf8.capacity() == 0 && !utf8.isEmpty();
    // This local holds the bytes that c points into, so it must live until scanning is over. When
    // nothing is borrowed it shares the caller's data without a copy.
    const QByteArray text = borrowed ? QByteArray(utf8.constData(), utf8.size()) : utf8;
    c = text.constData();
    JsonValue value;
    if (!scanValue(value))
        return std::nullopt;
    // One value must use up the whole text. "1 2" fails here with code 10, although the same two
    // values are accepted inside an array.
    if (!scanIsAtEnd()) {
        addErrorWithCode(10, QStringLiteral("Garbage after JSON"));
        return std::nullopt;
    }
    return value;
}

std::optional<JsonValue> DBJsonParser::objectWithUtf8(const QByteArray &utf8)
{
    std::optional<JsonValue> value = fragmentWithUtf8(utf8);
    // Reached with an empty trace, as the value itself was read without error, so code 4 is then
    // the only entry: "7" fails this way and "[7]" passes.
    if (value && !value->isObject() && !value->isArray()) {
        addErrorWithCode(4, QStringLiteral("Valid fragment, but not JSON"));
        return std::nullopt;
    }
    return value;
}

void DBJsonParser::skipWhitespace()
{
    while (isSpace(*c))
        ++c;
}

bool DBJsonParser::scanIsAtEnd()
{
    skipWhitespace();
    return *c == '\0';
}

// On success c is just past the value. Nothing here checks the byte that follows: for "truex" the
// value true is read, and the caller then trips over the x.
bool DBJsonParser::scanValue(JsonValue &out)
{
    skipWhitespace();
    const char ch = *c++;
    switch (ch) {
    case '\0':
        // Steps back onto the NUL, so that c never moves past the end of the text.
        --c;
        addErrorWithCode(11, QStringLiteral("Unexpected end of string"));
        return false;
    case '"': {
        QString s;
        if (!scanRestOfString(s))
            return false;
        out = JsonValue::string(std::move(s));
        return true;
    }
    case '[':
        return scanRestOfArray(out);
    case '{':
        return scanRestOfDictionary(out);
    case 't':
        // The tests run left to right and stop at the first mismatch. For "tr" the NUL at c[1]
        // ends them, so no byte after the end is read; the other two words rely on the same order.
        if (c[0] == 'r' && c[1] == 'u' && c[2] == 'e') {
            c += 3;
            out = JsonValue::boolean(true);
            return true;
        }
        addErrorWithCode(3, QStringLiteral("Expected 'true'"));
        return false;
    case 'f':
        if (c[0] == 'a' && c[1] == 'l' && c[2] == 's' && c[3] == 'e') {
            c += 4;
            out = JsonValue::boolean(false);
            return true;
        }
        addErrorWithCode(3, QStringLiteral("Expected 'false'"));
        return false;
    case 'n':
        if (c[0] == 'u' && c[1] == 'l' && c[2] == 'l') {
            c += 3;
            out = JsonValue::null();
            return true;
        }
        addErrorWithCode(3, QStringLiteral("Expected 'null'"));
        return false;
    case '+':
        addErrorWithCode(2, QStringLiteral("Leading + disallowed in number"));
        return false;
    default:
        if (ch == '-' || (ch >= '0' && ch <= '9')) {
            // The first digit or the minus belongs to the number, so it is given back for
            // scanNumber to read from the start.
            --c;
            return scanNumber(out);
        }
        addErrorWithCode(3, QStringLiteral("Unrecognised leading character"));
        return false;
    }
}

// Called with c just past the opening bracket. Each turn of the loop reads one item and then a
// comma if there is one.
bool DBJsonParser::scanRestOfArray(JsonValue &out)
{
    if (!enterLevel())
        return false;
    JsonArray items;
    items.reserve(8);
    while (*c) {
        skipWhitespace();
        if (*c == ']') {
            ++c;
            leaveLevel();
            out = JsonValue::array(std::move(items));
            return true;
        }
        JsonValue item;
        if (!scanValue(item)) {
            addErrorWithCode(3, QStringLiteral("Expected value while parsing array"));
            return false;
        }
        items.push_back(std::move(item));
        skipWhitespace();
        if (*c == ',') {
            ++c;
            skipWhitespace();
            // A closing bracket has to be caught here, right after the comma, because the top of
            // the loop would accept it as the normal end and let "[1,]" through. A second comma,
            // as in "[1,,2]", fails in scanValue instead.
            if (*c == ']') {
                addErrorWithCode(9, QStringLiteral("Trailing comma disallowed in array"));
                return false;
            }
        }
    }
    addErrorWithCode(11, QStringLiteral("End of input while parsing array"));
    return false;
}

// Called with c just past the opening brace. A missing key, colon or value ends the read, and
// members gathered so far are dropped because out is set only at the closing brace.
bool DBJsonParser::scanRestOfDictionary(JsonValue &out)
{
    if (!enterLevel())
        return false;
    JsonObject members;
    for (;;) {
        if (*c == '\0') {
            addErrorWithCode(11, QStringLiteral("End of input while parsing object"));
            return false;
        }
        skipWhitespace();
        if (*c == '}') {
            ++c;
            leaveLevel();
            out = JsonValue::object(std::move(members));
            return true;
        }
        QString key;
        // The comma operator steps over the opening quote only when there is one, since
        // scanRestOfString expects c to be on the first byte after it.
        if (*c != '"' || (++c, !scanRestOfString(key))) {
            addErrorWithCode(3, QStringLiteral("Object key string expected"));
            return false;
        }
        skipWhitespace();
        if (*c != ':') {
            addErrorWithCode(3, QStringLiteral("Expected ':' separating key and value"));
            return false;
        }
        ++c;
        JsonValue value;
        if (!scanValue(value)) {
            addErrorWithCode(3, QStringLiteral("Object value expected for key: %1").arg(key));
            return false;
        }
        members.insert(std::move(key), std::move(value));
        skipWhitespace();
        if (*c == ',') {
            ++c;
            skipWhitespace();
            if (*c == '}') {
                addErrorWithCode(9, QStringLiteral("Trailing comma disallowed in object"));
                return false;
            }
        }
    }
}

// Called with c just past the opening quote; on success c is just past the closing one. Each turn
// takes a run of plain bytes and then one escape, adding both to out, which must start empty.
bool DBJsonParser::scanRestOfString(QString &out)
{
    const std::array<bool, 256> &stop = stringStopSet();
    do {
        const char *start = c;
        while (!stop[static_cast<unsigned char>(*c)])
            ++c;
        if (c != start) {
            const auto *b = reinterpret_cast<const unsigned char *>(start);
            const auto *e = reinterpret_cast<const unsigned char *>(c);
            // Checked before converting because QString::fromUtf8 puts replacement characters in
            // place of malformed bytes instead of failing.
            if (!isValidUtf8(b, e)) {
                addErrorWithCode(3, QStringLiteral("Invalid UTF-8 in string"));
                return false;
            }
            // The common case, a string without escapes, is converted in one go with nothing to
            // append to.
            if (out.isEmpty() && *c == '"') {
                out = QString::fromUtf8(start, c - start);
                ++c;
                return true;
            }
            out += QString::fromUtf8(start, c - start);
        }
        if (*c == '"') {
            ++c;
            return true;
        }
        if (*c == '\\') {
            // Moves from the backslash to the letter after it. Each accepted case must leave c on
            // the last byte of the escape, as the shared step after the switch moves past it. A
            // NUL here falls to the default case and gives code 8.
            const char esc = *++c;
            switch (esc) {
            case '"':
            case '\\':
            case '/':
                out += QChar(char16_t(esc));
                break;
            case 'b':
                out += QChar(0x08);
                break;
            case 'f':
                out += QChar(0x0C);
                break;
            case 'n':
                out += QChar(0x0A);
                break;
            case 'r':
                out += QChar(0x0D);
                break;
            case 't':
                out += QChar(0x09);
                break;
            case 'u':
                ++c;
                if (!scanUnicodeChar(out)) {
                    addErrorWithCode(6, QStringLiteral("Broken unicode character"));
                    return false;
                }
                --c; // rests on the last hex digit
                break;
            default:
                addErrorWithCode(
                    8, QStringLiteral("Illegal escape sequence '0x%1'").arg(unsigned(static_cast<unsigned char>(esc)), 0, 16));
                return false;
            }
            ++c;
        } else {
            // Also taken when the text ends within a run of plain bytes: NUL is a stop byte, so an
            // unclosed "abc gives code 5 with '0x0'.
            addErrorWithCode(
                5, QStringLiteral("Unescaped control character '0x%1'").arg(unsigned(static_cast<unsigned char>(*c)), 0, 16));
            return false;
        }
    } while (*c);
    // Reached when the text ends right after a complete escape, which is where the loop condition
    // sees the NUL.
    addErrorWithCode(11, QStringLiteral("Unexpected EOF while parsing string"));
    return false;
}

// Reads exactly four hex digits, either case, and leaves c after them. "00e9" builds up 0, 0, 14
// and then 14 * 16 + 9 = 233, which is 0xE9. NUL is no hex digit, so a short quad stops at the end
// of the text.
bool DBJsonParser::scanHexQuad(char16_t &out)
{
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char ch = *c;
        unsigned digit;
        if (ch >= '0' && ch <= '9')
            digit = unsigned(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            digit = unsigned(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            digit = unsigned(ch - 'A' + 10);
        else {
            addErrorWithCode(6, QStringLiteral("Missing hex digit in quad"));
            return false;
        }
        value = value * 16 + digit;
        ++c;
    }
    out = char16_t(value);
    return true;
}

bool DBJsonParser::scanUnicodeChar(QString &out)
{
    char16_t high;
    if (!scanHexQuad(high)) {
        addErrorWithCode(6, QStringLiteral("Missing hex quad"));
        return false;
    }
    if (high < 0xD800 || high >= 0xE000) {
        out += QChar(high);
        return true;
    }
    // 0xDC00 to 0xDFFF is the second half of a pair and cannot come first.
    if (high >= 0xDC00) {
        addErrorWithCode(6, QStringLiteral("Invalid high character in surrogate pair"));
        return false;
    }
    char16_t low;
    // c moves over the backslash and u only when both are there, and low is read further down only
    // if scanHexQuad has set it.
    if (c[0] != '\\' || c[1] != 'u' || (c += 2, !scanHexQuad(low))) {
        addErrorWithCode(6, QStringLiteral("Missing low character in surrogate pair"));
        return false;
    }
    if (low < 0xDC00 || low > 0xDFFF) {
        addErrorWithCode(6, QStringLiteral("Invalid low surrogate char"));
        return false;
    }
    out += QChar(high);
    out += QChar(low);
    return true;
}

// Checks the JSON number grammar without working out a value. "-0" and "1.5e+3" pass; "01", "-"
// and "1." fail with code 2. ".5" never gets here, as scanValue refuses the leading point.
bool DBJsonParser::scanNumber(JsonValue &out)
{
    const char *start = c;
    auto digit = [this] { return *c >= '0' && *c <= '9'; };
    if (*c == '-')
        ++c;
    if (*c == '0') {
        ++c;
        if (digit()) {
            addErrorWithCode(2, QStringLiteral("Leading 0 disallowed in number"));
            return false;
        }
    } else if (digit()) {
        while (digit())
            ++c;
    } else {
        addErrorWithCode(2, QStringLiteral("No digits after initial minus"));
        return false;
    }
    if (*c == '.') {
        ++c;
        if (!digit()) {
            addErrorWithCode(2, QStringLiteral("No digits after decimal point"));
            return false;
        }
        while (digit())
            ++c;
    }
    if (*c == 'e' || *c == 'E') {
        ++c;
        if (*c == '-' || *c == '+')
            ++c;
        if (!digit()) {
            addErrorWithCode(2, QStringLiteral("No digits after exponent"));
            return false;
        }
        while (digit())
            ++c;
    }
    // The number is handed on as its source bytes, so "1.10" keeps its last zero and "1e999"
    // raises no range error here.
    out = JsonValue::number(QByteArray(start, c - start));
    return true;
}

// ---- writer

std::optional<QString> DBJsonWriter::stringWithFragment(const JsonValue &value)
{
    std::optional<QByteArray> utf8 = utf8WithFragment(value);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

// Returns nothing on failure, so a caller never sees the part written before the error.
std::optional<QByteArray> DBJsonWriter::utf8WithFragment(const JsonValue &value)
{
    clearErrorTrace();
    m_depth = 0;
    QByteArray out;
    out.reserve(128);
    if (!appendValue(value, out))
        return std::nullopt;
    return out;
}

// The type is tested before anything is written. On this path the trace is cleared by hand,
// because stringWithFragment, which would do it, is not called.
std::optional<QString> DBJsonWriter::stringWithObject(const JsonValue &value)
{
    if (value.isObject() || value.isArray())
        return stringWithFragment(value);
    clearErrorTrace();
    addErrorWithCode(4, QStringLiteral("Not valid type for JSON"));
    return std::nullopt;
}

bool DBJsonWriter::appendValue(const JsonValue &value, QByteArray &out)
{
    switch (value.kind()) {
    case JsonValue::Kind::Object:
        return appendDictionary(value.toObject(), out);
    case JsonValue::Kind::Array:
        return appendArray(value.toArray(), out);
    case JsonValue::Kind::String:
        appendString(value.toString(), out);
        return true;
    case JsonValue::Kind::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case JsonValue::Kind::Number:
        // Put out as the value holds it, with no check here, so it has to be a valid JSON number
        // already.
        out += value.numberText();
        return true;
    case JsonValue::Kind::Real: {
        const double d = value.realValue();
        // std::to_chars would write "inf" or "nan", and JSON has no such numbers.
        if (!std::isfinite(d)) {
            addErrorWithCode(1,
                             QStringLiteral("JSON serialisation not supported for %1").arg(QStringLiteral("non-finite number")));
            return false;
        }
        char buffer[32];
        // Without a format argument this gives the shortest text that reads back as the same
        // double, whatever the locale: 0.1 gives "0.1" and 1.0 gives "1". The longest such text is
        // 24 characters, so 32 is enough. No NUL is written, hence the length taken from
        // result.ptr.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
        out.append(buffer, result.ptr - buffer);
        return true;
    }
    case JsonValue::Kind::Null:
        out += "null";
        return true;
    }
    return false;
}

// Two spaces for each open container, so the caller's place relative to enterLevel and leaveLevel
// decides the column.
void DBJsonWriter::appendIndent(QByteArray &out) const
{
    out += '\n';
    out.append(qsizetype(m_depth) * 2, ' ');
}

bool DBJsonWriter::appendArray(const JsonArray &array, QByteArray &out)
{
    if (!enterLevel())
        return false;
    out += '[';
    bool first = true;
    for (const JsonValue &item : array) {
        if (!first)
            out += ',';
        first = false;
        if (m_humanReadable)
            appendIndent(out);
        if (!appendValue(item, out))
            return false;
    }
    // Left before the closing bracket is indented, which lines it up with the line that opened the
    // array. [1] is written as "[", then "  1", then "]" on three lines, while an empty array
    // stays "[]".
    leaveLevel();
    if (m_humanReadable && !array.empty())
        appendIndent(out);
    out += ']';
    return true;
}

bool DBJsonWriter::appendDictionary(const JsonObject &object, QByteArray &out)
{
    if (!enterLevel())
        return false;
    // Pointers are sorted, so neither the members nor the order within the object change. Without
    // sorting they are written in the order members() gives them.
    std::vector<const JsonObject::Member *> members;
    members.reserve(object.size());
    for (const JsonObject::Member &m : object.members())
        members.push_back(&m);
    if (m_sortKeys)
        std::sort(members.begin(), members.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
    out += '{';
    bool first = true;
    for (const JsonObject::Member *m : members) {
        if (!first)
            out += ',';
        first = false;
        if (m_humanReadable)
            appendIndent(out);
        appendString(m->first, out);
        out += m_humanReadable ? " : " : ":";
        if (!appendValue(m->second, out)) {
            // Each enclosing object adds its key on the way out, so a non-finite number under "b"
            // inside "a" leaves three errors: the number, then b, then a. Arrays add none of their
            // own.
            addErrorWithCode(1, QStringLiteral("Unsupported value for key %1 in object").arg(m->first));
            return false;
        }
    }
    leaveLevel();
    if (m_humanReadable && !object.empty())
        appendIndent(out);
    out += '}';
    return true;
}

// Quotes, backslashes and bytes below 0x20 are escaped. Slashes and characters beyond ASCII are
// written as they are.
void DBJsonWriter::appendString(QStringView text, QByteArray &out)
{
    const QByteArray utf8 = text.toUtf8();
    const std::array<bool, 256> &stop = stringStopSet();
    out += '"';
    // Most work is saved when nothing needs escaping, since the bytes are then appended in one
    // step.
    const bool plain = std::none_of(utf8.begin(), utf8.end(), [&](char ch) { return stop[static_cast<unsigned char>(ch)]; });
    if (plain) {
        out += utf8;
    } else {
        for (char ch : utf8) {
            const auto u = static_cast<unsigned char>(ch);
            if (!stop[u]) {
                out += ch;
                continue;
            }
            switch (u) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case 0x08:
                out += "\\b";
                break;
            case 0x09:
                out += "\\t";
                break;
            case 0x0A:
                out += "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case 0x0D:
                out += "\\r";
                break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", u);
                out += escape;
            }
            }
        }
    }
    out += '"';
}

// ---- facade

DBJSON::DBJSON() { setMaxDepth(kDefaultMaxDepth); }

// The parser and the writer each count against their own limit, so both have to be told; the base
// call keeps the facade's own field in step.
void DBJSON::setMaxDepth(unsigned depth)
{
    DBJsonBase::setMaxDepth(depth);
    m_parser.setMaxDepth(depth);
    m_writer.setMaxDepth(depth);
}

// The trace is copied after successes too, which wipes what an earlier failure left. The caller's
// error is set only on failure, to the outermost entry, and is otherwise untouched.
template <typename T> T DBJSON::takeTrace(const DBJsonBase &from, T result, Error *error)
{
    m_errorTrace = from.errorTrace();
    if (!result && error && !m_errorTrace.empty())
        *error = m_errorTrace.back();
    return result;
}

std::optional<QString> DBJSON::stringWithObject(const JsonValue &value, bool allowScalar, Error *error)
{
    // The writer is passed by reference and its trace is read inside takeTrace, after the argument
    // holding the result has been worked out, so the trace belongs to this call.
    return takeTrace(m_writer, allowScalar ? m_writer.stringWithFragment(value) : m_writer.stringWithObject(value), error);
}

std::optional<JsonValue> DBJSON::objectWithString(const QString &text, bool allowScalar, Error *error)
{
    return takeTrace(m_parser, allowScalar ? m_parser.fragmentWithString(text) : m_parser.objectWithString(text), error);
}

// ---- entry points

namespace {

void logTrace(const char *what, const DBJsonBase &from)
{
    qCWarning(lcPlatform, "%s failed. Error trace is: %s", what, qUtf8Printable(from.errorTraceDescription()));
}

} // namespace

// Uses a new parser for each call, so nothing carries over between calls and the default depth
// limit applies.
std::optional<JsonValue> JSONValue(const QByteArray &utf8)
{
    DBJsonParser parser;
    std::optional<JsonValue> value = parser.objectWithUtf8(utf8);
    if (!value)
        logTrace("-JSONValue", parser);
    return value;
}

// Null text is passed on as a null array, which the parser reports as missing input with code 12.
std::optional<JsonValue> JSONValue(const QString &text) { return JSONValue(text.isNull() ? QByteArray() : text.toUtf8()); }

// Accepts a bare number, string, true, false or null at the top level, where JSONValue fails with
// code 4.
std::optional<JsonValue> JSONFragmentValue(const QString &text)
{
    DBJsonParser parser;
    std::optional<JsonValue> value = parser.fragmentWithString(text);
    if (!value)
        logTrace("-JSONFragmentValue", parser);
    return value;
}

// A fresh writer has both sorting and human-readable layout off, so the result is compact and
// keeps the object's own member order.
std::optional<QString> JSONRepresentation(const JsonValue &value)
{
    DBJsonWriter writer;
    std::optional<QString> text = writer.stringWithObject(value);
    if (!text)
        logTrace("-JSONRepresentation", writer);
    return text;
}

std::optional<QString> JSONFragment(const JsonValue &value)
{
    DBJsonWriter writer;
    std::optional<QString> text = writer.stringWithFragment(value);
    if (!text)
        logTrace("-JSONFragment", writer);
    return text;
}

} // namespace tw
