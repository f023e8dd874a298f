#pragma once
// The feed client's JSON reader and writer: the platform's JSON codec with
// one error per failure instead of a trace. Five outer errors keep the one
// beneath them ("Expected value while parsing array", "Object key string
// expected", "Object value expected for key: …", "Broken unicode character",
// "Missing low character in surrogate pair"); any other error stands alone.
// Writing has no nesting limit. Settings are atomic; one object serves one
// caller at a time.
#include "platform/core/Error.h"
#include "platform/json/DBJsonValue.h"

#include <atomic>
#include <optional>

namespace tw {

class SBJSON {
public:
    static constexpr unsigned kDefaultMaxDepth = 512;

    std::optional<JsonValue> objectWithString(const QString &text, bool allowScalar = false, Error *error = nullptr);
    std::optional<JsonValue> fragmentWithString(const QString &text, Error *error = nullptr)
    {
        return objectWithString(text, true, error);
    }
    std::optional<QString> stringWithObject(const JsonValue &value, bool allowScalar = false, Error *error = nullptr);
    std::optional<QString> stringWithFragment(const JsonValue &value, Error *error = nullptr)
    {
        return stringWithObject(value, true, error);
    }

    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool on) { m_humanReadable = on; }
    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool on) { m_sortKeys = on; }
    unsigned maxDepth() const { return m_maxDepth; }
    void setMaxDepth(unsigned depth) { m_maxDepth = depth; }

    // The one error a trace (innermost first) reports.
    static Error singleErrorFromTrace(const std::vector<Error> &trace);

private:
    std::atomic<bool> m_humanReadable{false};
    std::atomic<bool> m_sortKeys{false};
    std::atomic<unsigned> m_maxDepth{kDefaultMaxDepth};
};

} // namespace tw
