// Printer questions on a worker thread against snmpd on loopback: the
// answers, a silent printer, and answers that must be dropped.
#include "printdialog/PrinterQueries.h"
#include "support/TestSupport.h"

#include "PrinterPeers.h"
#include "engine/job/oKarunKey.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// Lets every running question end and its answer reach the main thread.
void finishQuestions()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(PrinterQueries, ColourLaserDescribesItselfAndItsSupplies)
{
    START_SNMPD(snmpd, "color-laser");
    PrinterQueries queries;
    queries.setSnmpOptions(snmpd.options());
    std::optional<PrinterAnswer> answer;
    queries.printerInformation({"127.0.0.1", {}}, [&](const PrinterAnswer &a) { answer = a; });
    EXPECT_TRUE(queries.isBusy());
    EXPECT_FALSE(answer); // never on the asking thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, tw::test::workWaitMs()));
    EXPECT_FALSE(queries.isBusy());
    EXPECT_TRUE(answer->answered);
    EXPECT_EQ(answer->information.value(oKarunKey::InformationModelName), "Laser 9");
    EXPECT_EQ(answer->information.value(oKarunKey::InformationPrinterKind), 8);
    EXPECT_EQ(answer->information.value(oKarunKey::InformationSupplies).toList().size(), 5);

    std::optional<QVariantList> supplies;
    queries.printerSupplies({"127.0.0.1", {}}, [&](const QVariantList &s) { supplies = s; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return supplies.has_value(); }, tw::test::workWaitMs()));
    EXPECT_EQ(supplies->size(), 5);
}

TEST(PrinterQueries, SilentPrinterIsNoAnswer)
{
    tw::test::SilentPrinter silent;
    PrinterQueries queries;
    queries.setSnmpOptions(silent.options());
    std::optional<PrinterAnswer> answer;
    queries.printerInformation({"127.0.0.1", {}}, [&](const PrinterAnswer &a) { answer = a; });
    std::optional<QVariantList> supplies;
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, tw::test::workWaitMs()));
    EXPECT_FALSE(answer->answered);
    EXPECT_EQ(answer->information.value(oKarunKey::InformationPrinterKind).toInt(), 0);
    queries.printerSupplies({"127.0.0.1", {}}, [&](const QVariantList &s) { supplies = s; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return supplies.has_value(); }, tw::test::workWaitMs()));
    EXPECT_TRUE(supplies->isEmpty());
}

TEST(PrinterQueries, SupersededAndOrphanedAnswersAreDropped)
{
    tw::test::SilentPrinter silent;
    QStringList heard;
    {
        PrinterQueries queries;
        queries.setSnmpOptions(silent.options());
        queries.printerInformation({"127.0.0.1", {}}, [&](const PrinterAnswer &) { heard << "first"; });
        queries.printerSupplies({"127.0.0.1", {}}, [&](const QVariantList &) { heard << "second"; });
        finishQuestions();
        EXPECT_EQ(heard, QStringList{"second"});

        queries.printerSupplies({"127.0.0.1", {}}, [&](const QVariantList &) { heard << "cancelled"; });
        queries.cancel();
        EXPECT_FALSE(queries.isBusy());
        finishQuestions();

        queries.printerSupplies({"127.0.0.1", {}}, [&](const QVariantList &) { heard << "gone"; });
    }
    finishQuestions();
    EXPECT_EQ(heard, QStringList{"second"});
}

// A question nobody waits for any more (cancelled, or its asker gone) stops
// asking a silent printer: its worker ends well before a single try of the
// question could have timed out, so that nothing, the application's end
// included, waits for the printer.
TEST(PrinterQueries, ADroppedQuestionStopsAskingASilentPrinter)
{
    tw::test::SilentPrinter silent;
    SnmpOptions patient = silent.options();
    patient.tryTimeoutMs = 20000;
    const struct {
        const char *how;
        std::function<void(std::unique_ptr<PrinterQueries> &)> drop;
    } cases[] = {
        {"cancelled", [](std::unique_ptr<PrinterQueries> &queries) { queries->cancel(); }},
        {"its asker gone", [](std::unique_ptr<PrinterQueries> &queries) { queries.reset(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        auto queries = std::make_unique<PrinterQueries>();
        queries->setSnmpOptions(patient);
        bool heard = false;
        queries->printerSupplies({"127.0.0.1", {}}, [&](const QVariantList &) { heard = true; });
        c.drop(queries);
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(patient.tryTimeoutMs / 2)) << "the question went on";
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(heard);
    }
}
