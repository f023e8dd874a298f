#pragma once
// printf-style formatting in the C locale, for protocol and page-description
// text: the user's locale must never turn 595.0 into "595,000000" inside a
// printer stream.
#include <QByteArray>
#include <string>

namespace tw {

QByteArray cformat(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string cformatString(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tw
