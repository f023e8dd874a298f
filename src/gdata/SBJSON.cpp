/*
 * Runs each call on a fresh parser or writer with the current settings copied in, and on failure
 * folds its error trace into a single error, leaving the caller's error untouched after a success.
 */
#include "gdata/SBJSON.h"

#include "platform/json/DBJson.h"

namespace tw {
namespace {

bool wrapsInnerError(const QString &description)
{
    static const char *const wrapping[] = {"Expected value while parsing array", "Object key string expected",
                                           "Object value expected for key: ", "Broken unicode character",
                                           "Missing low character in surrogate pair"};
    // Comparing prefixes lets the key message match whatever key follows it.
    for (const char *prefix : wrapping)
        if (description.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace

Error SBJSON::singleErrorFromTrace(const std::vector<Error> &trace)
{
    std::shared_ptr<const Error> result;
    // Goes from the innermost error outwards; each one replaces the last and links to it only if
    // it is a wrapping error. A trace of A, then "Expected value while parsing array", gives the
    // array error with A beneath; a further plain error C would be returned alone.
    for (const Error &traced : trace) {
        Error error = traced;
        error.underlying = wrapsInnerError(error.localizedDescription) ? result : nullptr;
        result = std::make_shared<const Error>(std::move(error));
    }
    return result ? *result : Error{};
}

std::optional<JsonValue> SBJSON::objectWithString(const QString &text, bool allowScalar, Error *error)
{
    DBJsonParser parser;
    parser.setMaxDepth(m_maxDepth);
    std::optional<JsonValue> value = allowScalar ? parser.fragmentWithString(text) : parser.objectWithString(text);
    if (!value && error)
        *error = singleErrorFromTrace(parser.errorTrace());
    return value;
}

std::optional<QString> SBJSON::stringWithObject(const JsonValue &value, bool allowScalar, Error *error)
{
    DBJsonWriter writer;
    writer.setMaxDepth(0);
    writer.setHumanReadable(m_humanReadable);
    writer.setSortKeys(m_sortKeys);
    std::optional<QString> text = allowScalar ? writer.stringWithFragment(value) : writer.stringWithObject(value);
    if (!text && error)
        *error = singleErrorFromTrace(writer.errorTrace());
    return text;
}

} // namespace tw
