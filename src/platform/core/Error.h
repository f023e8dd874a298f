#pragma once
// An error value in the phone platform's manner: a domain text, an integer
// code and user information. The description and the underlying error (the
// one this error wraps) are kept apart from the user-information map.
#include <QString>
#include <QVariantMap>
#include <memory>

namespace tw {

struct Error {
    QString domain;
    long long code = 0;
    QVariantMap userInfo;
    QString localizedDescription; // empty when none was given
    std::shared_ptr<const Error> underlying; // the error this one wraps, or none

    // "Error Domain=<domain> Code=<code> \"<description>\"", the text used in log lines.
    QString description() const;
};

} // namespace tw
