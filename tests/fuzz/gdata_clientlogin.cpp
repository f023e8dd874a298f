// Password sign-in replies from outside: the error a refused reply becomes
// (captcha token and URL, reason) never carries the reply's token values.
#include "FuzzSupport.h"
#include "gdata/GDataServiceGoogle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = tw::fuzz::bytes(data, size);
    const tw::Error error = tw::GDataServiceGoogle::errorForAuthFetcherStatus(403, bytes, QStringLiteral("signin.example"));
    tw::fuzz::check(!error.userInfo.contains(QStringLiteral("Auth")) && !error.userInfo.contains(QStringLiteral("SID")) &&
                    !error.userInfo.contains(QStringLiteral("LSID")));
    const QUrl captcha = tw::GDataServiceGoogle::captchaURL(error.userInfo);
    (void)captcha;
    (void)tw::GDataServiceGoogle::captchaToken(error.userInfo);
    return 0;
}
