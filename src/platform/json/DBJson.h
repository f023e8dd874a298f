#pragma once
// A strict recursive-descent JSON reader and a JSON writer, both keeping an
// error trace: each failure adds an error whose underlying error is the one
// before it, so the last error of the trace is the outermost.
//
// Leniencies of the reader: a comma between array elements or object
// members is optional ("[1 2]" reads as two numbers); a later duplicate key
// replaces the earlier value. The text ends at its first NUL byte.
// Limits: nesting depth (maxDepth, 512 by default, 0 for none) is counted on
// both sides; the writer refuses non-finite numbers (code 1).
#include "platform/json/DBJsonValue.h"
#include "platform/core/Error.h"

#include <optional>
#include <vector>

namespace tw {

// The setting that holds the reverse-DNS prefix of the JSON error domain.
inline constexpr const char *kJSONErrorDomainPrefixKey = "JSONErrorDomainPrefix";
// "<prefix>.JSON.ErrorDomain", the domain of every JSON error.
QString jsonErrorDomain();

class DBJsonBase {
public:
    static constexpr unsigned kDefaultMaxDepth = 512;

    const std::vector<Error> &errorTrace() const { return m_errorTrace; }
    void addErrorWithCode(long long code, const QString &description);
    void clearErrorTrace() { m_errorTrace.clear(); }
    unsigned maxDepth() const { return m_maxDepth; }
    void setMaxDepth(unsigned depth) { m_maxDepth = depth; }
    // The trace as one line per error, innermost first.
    QString errorTraceDescription() const;

protected:
    bool enterLevel(); // false (code 7) when deeper than maxDepth
    void leaveLevel() { --m_depth; }

    std::vector<Error> m_errorTrace;
    unsigned m_maxDepth = kDefaultMaxDepth;
    unsigned m_depth = 0;
};

class DBJsonParser : public DBJsonBase {
public:
    // Any JSON value; nothing on failure.
    std::optional<JsonValue> fragmentWithString(const QString &text);
    // An object or an array; anything else fails with code 4.
    std::optional<JsonValue> objectWithString(const QString &text);
    // The same over UTF-8 bytes (a null array is "no input").
    std::optional<JsonValue> fragmentWithUtf8(const QByteArray &utf8);
    std::optional<JsonValue> objectWithUtf8(const QByteArray &utf8);

private:
    bool scanValue(JsonValue &out);
    bool scanRestOfArray(JsonValue &out);
    bool scanRestOfDictionary(JsonValue &out);
    bool scanRestOfString(QString &out);
    bool scanUnicodeChar(QString &out);
    bool scanHexQuad(char16_t &out);
    bool scanNumber(JsonValue &out);
    bool scanIsAtEnd();
    void skipWhitespace();

    const char *c = nullptr;
};

class DBJsonWriter : public DBJsonBase {
public:
    std::optional<QString> stringWithFragment(const JsonValue &value);
    // Objects and arrays only; anything else fails with code 4.
    std::optional<QString> stringWithObject(const JsonValue &value);
    // The same, as UTF-8 bytes.
    std::optional<QByteArray> utf8WithFragment(const JsonValue &value);

    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool on) { m_sortKeys = on; }
    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool on) { m_humanReadable = on; }

private:
    bool appendValue(const JsonValue &value, QByteArray &out);
    bool appendArray(const JsonArray &array, QByteArray &out);
    bool appendDictionary(const JsonObject &object, QByteArray &out);
    void appendString(QStringView text, QByteArray &out);
    void appendIndent(QByteArray &out) const;

    bool m_sortKeys = false;
    bool m_humanReadable = false;
};

// The facade: one parser and one writer sharing the depth limit. Each call
// copies the component's trace into its own.
class DBJSON : public DBJsonBase {
public:
    DBJSON();
    void setMaxDepth(unsigned depth);
    unsigned maxDepth() const { return m_parser.maxDepth(); }
    bool humanReadable() const { return m_writer.humanReadable(); }
    void setHumanReadable(bool on) { m_writer.setHumanReadable(on); }
    bool sortKeys() const { return m_writer.sortKeys(); }
    void setSortKeys(bool on) { m_writer.setSortKeys(on); }

    std::optional<QString> stringWithObject(const JsonValue &value, bool allowScalar = false, Error *error = nullptr);
    std::optional<JsonValue> objectWithString(const QString &text, bool allowScalar = false, Error *error = nullptr);

private:
    template <typename T> T takeTrace(const DBJsonBase &from, T result, Error *error);

    DBJsonParser m_parser;
    DBJsonWriter m_writer;
};

// The entry points the client uses; a failure writes the trace to the log
// (never the input) and yields nothing.
std::optional<JsonValue> JSONValue(const QString &text);
std::optional<JsonValue> JSONValue(const QByteArray &utf8);
std::optional<JsonValue> JSONFragmentValue(const QString &text);
std::optional<QString> JSONRepresentation(const JsonValue &value);
std::optional<QString> JSONFragment(const JsonValue &value);

} // namespace tw
