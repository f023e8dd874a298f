// A test program whose only test puts an object away with deleteLater, as
// a screen's last moments do; the object says on its way out whether the
// application still stood.
#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

class PutAway : public QObject {
public:
    ~PutAway() override
    {
        std::printf("deleted %s\n", QCoreApplication::instance() ? "while the application stood" : "after the application");
        std::fflush(stdout);
    }
};

TEST(PutAway, Last) { (new PutAway)->deleteLater(); }

} // namespace
