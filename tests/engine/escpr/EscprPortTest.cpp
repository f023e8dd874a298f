// The library's port layer: the printer probe and selection, the LPR
// receive-job handshake, the USB-sharing frames, raw ports, and the socket
// operations' waits, against loopback fakes.
#include "EscprTestSupport.h"

#include "decoders/escpr/EscprDecoder.h"
#include "support/TestPorts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

using namespace tw;
using namespace tw::test;

namespace {

// Counted at file scope because countingSocket is a plain function with nowhere else to keep it.
// The value survives from test to test, so a test sets it to 0 before counting.
int g_socketsMade = 0;
int countingSocket(int kind, int protocol)
{
    ++g_socketsMade;
    return escprHostPortOperations().socket(kind, protocol);
}

// The tests use protocol 2 with an IP address and protocol 1 with a printer id, both carried in
// the address field. snprintf cuts a text that is too long and still terminates it.
EscprProbe probeOf(const char *address, uint32_t protocol = 2)
{
    EscprProbe probe;
    probe.protocol = protocol;
    std::snprintf(probe.address, sizeof probe.address, "%s", address);
    return probe;
}

std::vector<uint8_t> grayBand(int width, int rows, uint8_t level)
{
    // The cast comes first so that the whole product is computed as size_t. Three equal bytes make
    // a gray pixel: 2892 by 10 pixels take 86760 bytes.
    return std::vector<uint8_t>(std::size_t(width) * rows * 3, level);
}

// A one-page job of one dark band on A4.
int printSmallJob() { return printPages(rgbAttributes(), {grayBand(2892, 10, 40)}, 2892, 10); }

void expectDecodes(const QByteArray &stream)
{
    QString error;
    const auto job = tw::decoders::decodeEscpr(stream, &error);
    ASSERT_TRUE(job) << error.toStdString();
    ASSERT_EQ(job->pages.size(), 1u);
    // Row 9 is the last of the ten rows sent, so the band must have arrived in full and at its
    // level of 40.
    EXPECT_EQ(job->pages[0].pixel(0, 9), (std::array<uint8_t, 3>{40, 40, 40}));
}

} // namespace

TEST(EscprProbe, RefusesBadAddressesBeforeAnySocket)
{
    EscprLibrary library;
    // Only the socket operation is replaced, and it still makes real sockets. A connection needs a
    // socket first, so a count of 0 shows that none was attempted.
    escpr::state().port.socket = countingSocket;
    g_socketsMade = 0;
    // The cases are parts above 255, three or five parts, letters, an empty part, an empty text, a
    // trailing blank, a sign, and a part of four digits although its value is only 4.
    for (const char *address :
         {"127.0.0.300", "256.1.1.1", "1.2.3", "1.2.3.4.5", "a.b.c.d", "1..2.3", "", "1.2.3.4 ", "-1.2.3.4", "1.2.3.0004"}) {
        const EscprProbe probe = probeOf(address);
        EXPECT_EQ(escprFindPrinter(&probe), EscprError::BadAddress) << address;
    }
    EXPECT_EQ(g_socketsMade, 0);
    EXPECT_EQ(EscprLibrary::foundCount, 0);
}

TEST(EscprProbe, ProtocolsAndModes)
{
    EscprLibrary library;
    EXPECT_EQ(escprFindPrinter(nullptr), EscprError::NoProbe);
    EscprProbe probe = probeOf("127.0.0.1", 3);
    EXPECT_EQ(escprFindPrinter(&probe), EscprError::BadProtocol);
    // The numbers 40 and 0041 are taken and answered with Lpr. Refused are other numbers, a field
    // that is no number, nothing after the last '#', and a first letter other than P.
    const struct {
        const char *id;
        int expected;
    } ids[] = {
        {"P#40#D#Some Printer", EscprError::Lpr}, {"P#0041#D#x", EscprError::Lpr},       {"P#20#D#x", EscprError::BadPrinterId},
        {"P#0#D#x", EscprError::BadPrinterId},    {"P#40#D#", EscprError::BadPrinterId}, {"P#zz#D#x", EscprError::BadPrinterId},
        {"Q#40#D#x", EscprError::BadPrinterId},
    };
    for (const auto &c : ids) {
        probe = probeOf(c.id, 1);
        EXPECT_EQ(escprFindPrinter(&probe), c.expected) << c.id;
    }
    probe = probeOf("127.0.0.1");
    // The address is one that passes on its own, so the error can come only from the mode.
    probe.probeMode = 0x20;
    EXPECT_EQ(escprFindPrinter(&probe), EscprError::BadMode);
}

TEST(EscprProbe, UnreachablePrinterIsNotFound)
{
    EscprLibrary library;
    // Nothing listens on this port, so the connection is refused at once and the test does not sit
    // through a connect timeout.
    escpr::portTimeouts().probePort = test::closedPort();
    const EscprProbe probe = probeOf("127.0.0.1");
    EXPECT_EQ(escprFindPrinter(&probe), EscprError::PrinterNotFound);
    EXPECT_EQ(EscprLibrary::foundCount, 0);
    const EscprJobAttributes a = rgbAttributes();
    EXPECT_EQ(escprStartJob(&a), EscprError::NoPrinterSelected);
}

TEST(EscprProbe, ReportsAndSelectsTheAddressedPrinter)
{
    FakePrinter printer(FakePrinter::Mode::Raw);
    EscprLibrary library;
    // The probe has to be pointed at the fake's port before the search, since the probe itself
    // carries only an address.
    escpr::portTimeouts().probePort = printer.port();
    const EscprProbe probe = probeOf("127.0.0.1");
    ASSERT_EQ(escprFindPrinter(&probe), 0);
    ASSERT_EQ(EscprLibrary::foundCount, 1);
    const EscprPrinter found = EscprLibrary::lastFound;
    EXPECT_EQ(found.protocol, 0x41u);
    EXPECT_EQ(found.supportFlags, 3u);
    EXPECT_STREQ(found.location, "127.0.0.1");
    EXPECT_STREQ(found.printerId, "P#0040#D#");
    EXPECT_STREQ(found.modelName, "");

    EXPECT_EQ(escprSelectPrinter(nullptr), EscprError::NoSuchPrinter);
    // A copy that differs in nothing but its location must be refused, so a caller cannot select a
    // printer that the probe did not report.
    EscprPrinter other = found;
    std::snprintf(other.location, sizeof other.location, "127.0.0.2");
    EXPECT_EQ(escprSelectPrinter(&other), EscprError::NoSuchPrinter);
    EXPECT_EQ(escprSelectPrinter(&found), 0);
    EXPECT_EQ(escpr::state().selected.jobDataLimit, INT32_MAX);
    EXPECT_EQ(printer.connections(1).at(0), QByteArray()) << "the probe only connects";
}

TEST(EscprLpr, HandshakeAnnouncesTheJobBeforeItsData)
{
    FakePrinter printer(FakePrinter::Mode::Lpr);
    EscprLibrary library;
    ASSERT_EQ(library.selectFake(printer), 0);
    // The job number becomes part of the file names, so restarting at 1 makes cfA1escpr-lib and
    // dfA1escpr-lib predictable.
    escpr::lprJobNumbers().restartAt(1);
    ASSERT_EQ(printSmallJob(), 0);
    QString error;
    // The probe made the first connection and left it empty; the job is the second.
    const auto lpr = tw::decoders::unwrapLprCapture(printer.lastCapture(2), &error);
    ASSERT_TRUE(lpr) << error.toStdString();
    EXPECT_EQ(lpr->queue, "lp");
    EXPECT_EQ(lpr->controlFileName, "cfA1escpr-lib");
    EXPECT_EQ(lpr->controlFile, "Hescpr-lib\nPepson\nvdfA1escpr-lib\nUdfA1escpr-lib\nNepson.prn\n");
    EXPECT_EQ(lpr->dataFileName, "dfA1escpr-lib");
    // The length is 1000 times 2^30, far more than this small job sends, so it cannot tell where
    // the data ends. It also exceeds 32 bits, hence the LL.
    EXPECT_EQ(lpr->announcedLength, 1073741824000LL);
    expectDecodes(lpr->data);
    // The literal is split because a hex escape takes every hex digit that follows, and "\x0259"
    // would be one character. 59 is the control file's size: lines of 11, 7, 15, 15 and 11 bytes,
    // newlines included.
    EXPECT_TRUE(printer.lastCapture(2).startsWith("\x02lp\n\x02"
                                                  "59 cfA1escpr-lib\n"));
}

TEST(EscprLpr, JobNumbersWrapAfter999)
{
    FakePrinter printer(FakePrinter::Mode::Lpr);
    EscprLibrary library;
    ASSERT_EQ(library.selectFake(printer), 0);
    // The first job uses 999 and the next one 0, not 1000 or 1. The numbers are written without
    // padding, as dfA0escpr-lib shows.
    escpr::lprJobNumbers().restartAt(999);
    ASSERT_EQ(printSmallJob(), 0);
    ASSERT_EQ(printSmallJob(), 0);
    // Index 0 is the probe's connection, and the two jobs follow at 1 and 2.
    const auto connections = printer.connections(3);
    ASSERT_EQ(connections.size(), 3u);
    QString error;
    const auto first = tw::decoders::unwrapLprCapture(connections[1], &error);
    const auto second = tw::decoders::unwrapLprCapture(connections[2], &error);
    ASSERT_TRUE(first && second) << error.toStdString();
    EXPECT_EQ(first->dataFileName, "dfA999escpr-lib");
    EXPECT_EQ(first->controlFileName, "cfA999escpr-lib");
    EXPECT_EQ(second->dataFileName, "dfA0escpr-lib");
    EXPECT_EQ(second->controlFileName, "cfA0escpr-lib");
}

TEST(EscprLpr, RefusedStepsFailTheJobStart)
{
    // Step 0 is the receive-job line, whose refusal the job survives; a refusal at step 1, 2 or 3
    // fails the start. Each round builds its own printer and library, so no state carries over.
    for (int refused : {0, 1, 2, 3}) {
        FakePrinter printer(FakePrinter::Mode::Lpr);
        printer.setRefuseAt(refused);
        EscprLibrary library;
        ASSERT_EQ(library.selectFake(printer), 0);
        const EscprJobAttributes a = rgbAttributes();
        // The reply to the receive-job line is read but not judged.
        EXPECT_EQ(escprStartJob(&a), refused == 0 ? 0 : EscprError::ConnectionFailed) << refused;
        EXPECT_EQ(escprEndJob(), 0);
        // REMOTE1 belongs to the job's data. Finding it only for step 0 shows that no data follows
        // a refused later step.
        EXPECT_EQ(printer.lastCapture(2).contains("REMOTE1"), refused == 0) << refused;
    }
}

TEST(EscprLpr, QueueNamesWithControlCharactersOrBlanksAreRefused)
{
    FakePrinter printer(FakePrinter::Mode::Lpr);
    EscprLibrary library;
    ASSERT_EQ(library.selectFake(printer), 0);
    const std::string tooLong(300, 'q');
    // Starts at 1 for the connection the probe made. Each refused queue name still opens one more,
    // which stays empty, so the count goes up in every round.
    int connections = 1;
    // In the first name the newline would end the receive-job line early, and the printer would
    // read the rest as a line of its own.
    for (const char *queue : {"lp\nUdfA1escpr-lib", "lp\x01", "my queue", "lp\x7f", tooLong.c_str()}) {
        ASSERT_EQ(escprSetPortSettings(printer.port(), queue, nullptr), 0);
        const EscprJobAttributes a = rgbAttributes();
        EXPECT_EQ(escprStartJob(&a), EscprError::ConnectionFailed) << queue;
        EXPECT_EQ(escprEndJob(), 0);
        EXPECT_EQ(printer.connections(++connections).back(), QByteArray()) << "nothing was sent for " << queue;
    }
    // An ordinary name works again on the same library, so the refusals leave nothing behind that
    // blocks a later job.
    ASSERT_EQ(escprSetPortSettings(printer.port(), "PASSTHRU", nullptr), 0);
    ASSERT_EQ(printSmallJob(), 0);
    EXPECT_TRUE(printer.lastCapture(++connections).startsWith("\x02PASSTHRU\n"));
}

TEST(EscprUsbSharing, JobTravelsInFramesAfterTheResourcePath)
{
    FakePrinter printer(FakePrinter::Mode::Usb, 10000);
    // Each reply now carries 300 bytes after its header. The library has to read them as well, or
    // it would take them for the header of the next reply.
    printer.setReplyPayload(300);
    EscprLibrary library;
    ASSERT_EQ(library.selectFake(printer), 0);
    ASSERT_EQ(printSmallJob(), 0);
    const QByteArray capture = printer.lastCapture(2);
    QString error;
    const auto usb = tw::decoders::unwrapUsbSharingCapture(capture, &error);
    ASSERT_TRUE(usb) << error.toStdString();
    EXPECT_EQ(usb->rp, "usb/printer");
    EXPECT_EQ(usb->linkId, FakePrinter::kLinkId);
    // A header is six big-endian 32-bit numbers, 24 bytes in all. The 11 is the length of
    // "usb/printer".
    expectDecodes(usb->data);
    // Opening frame: version 1, type 1, serial 0, the path's length, link 0.
    EXPECT_EQ(capture.left(24), be32(1) + be32(1) + be32(0) + be32(11) + be32(0) + be32(0));
    // Closing frame: type 2, its own header as payload.
    const QByteArray closing = capture.right(48);
    // The last 48 bytes are a header and a payload of the same size. Within the header the type is
    // at offset 4, the payload length at 12 and the link at 20.
    EXPECT_EQ(closing.left(24), closing.right(24));
    EXPECT_EQ(closing.mid(4, 4), be32(2));
    EXPECT_EQ(closing.mid(12, 4), be32(24));
    EXPECT_EQ(closing.mid(20, 4), be32(FakePrinter::kLinkId));
}

TEST(EscprUsbSharing, SmallWritesAreStagedAndLargeOnesSplit)
{
    FakePrinter printer(FakePrinter::Mode::Usb, 10000);
    EscprLibrary library;
    ASSERT_EQ(library.selectFake(printer), 0);
    EscprJobAttributes a = rgbAttributes();
    // With pass-through the bytes reach the frames unchanged, which is why the lengths can be
    // stated exactly and the data adds up to 100 + 40000 = 40100.
    a.colourPlane = EscprPlanePassThrough;
    a.commandType = 1;
    const std::vector<uint8_t> small(100, 's'), large(40000, 'L');
    // The large write is split as 32767 + 7233. A small write that came before it goes out first
    // in a frame of its own, which keeps the order, and one that comes last still goes out by the
    // job's end.
    const std::vector<std::vector<int>> expected = {{100, 32767, 7233}, {32767, 7233, 100}};
    int connections = 1;
    for (int order = 0; order < 2; ++order) {
        ASSERT_EQ(escprStartJob(&a), 0);
        ASSERT_EQ(escprStartPage(), 0);
        uint32_t rows = 1;
        for (const auto *data : order == 0 ? std::vector{&small, &large} : std::vector{&large, &small})
            ASSERT_EQ(escprPrintBand(data->data(), uint32_t(data->size()), &rows), 0);
        ASSERT_EQ(escprEndPage(false), 0);
        ASSERT_EQ(escprEndJob(), 0);
        QString error;
        const auto usb = tw::decoders::unwrapUsbSharingCapture(printer.lastCapture(++connections), &error);
        ASSERT_TRUE(usb) << error.toStdString();
        EXPECT_EQ(usb->dataFrameLengths, expected[std::size_t(order)]);
        EXPECT_EQ(usb->data.size(), 40100);
    }
}

// A reply must answer its frame (version 1, its type and serial) and come
// whole by its deadline, counted from the frame: a silent device, one
// answering with another serial, or one trickling a reply that would come
// whole only after the deadline, fails the job's start.
TEST(EscprUsbSharing, AReplyThatDoesNotAnswerItsFrameInTimeFailsTheJobStart)
{
    // Each entry sets up one faulty way of answering. It is applied before the printer is
    // selected, so it holds from the job's first frame.
    const std::function<void(FakePrinter &)> devices[] = {
        [](FakePrinter &p) { p.setSilent(true); },
        [](FakePrinter &p) { p.setUsbReply(FakePrinter::UsbReply::WrongSerial); },
        [](FakePrinter &p) { p.setUsbReply(FakePrinter::UsbReply::Trickle); },
    };
    for (std::size_t i = 0; i < std::size(devices); ++i) {
        SCOPED_TRACE(i);
        FakePrinter printer(FakePrinter::Mode::Usb, 10000);
        devices[i](printer);
        EscprLibrary library;
        ASSERT_EQ(library.selectFake(printer), 0);
        escpr::portTimeouts().usbReplySliceMs = 20;
        // A reply limit of 500 ms keeps the silent and trickling cases short; waiting happens in
        // slices of 20 ms.
        escpr::portTimeouts().usbReplyLimitMs = 500;
        const EscprJobAttributes a = rgbAttributes();
        EXPECT_EQ(escprStartJob(&a), EscprError::ConnectionFailed);
        EXPECT_EQ(escprEndJob(), 0);
        EXPECT_EQ(escprRelease(), 0);
    }
}

TEST(EscprConnection, LostConnectionEndsTheBandsButNotTheJob)
{
    FakePrinter printer(FakePrinter::Mode::Raw, 9100);
    printer.setCloseAfter(300);
    EscprLibrary library;
    ASSERT_EQ(library.selectFake(printer), 0);
    EscprJobAttributes a = rgbAttributes();
    ASSERT_EQ(escprStartJob(&a), 0);
    ASSERT_EQ(escprStartPage(), 0);
    // Rows that differ pixel by pixel, so that each goes out whole.
    std::vector<uint8_t> band(2892 * 3 * 16);
    // The byte values step by 7 and wrap at 256, so the same colour of two neighbouring pixels
    // differs by 21.
    for (std::size_t i = 0; i < band.size(); ++i)
        band[i] = uint8_t(i * 7);
    int result = 0;
    // Writes can succeed for a while after the printer has closed, as the system buffers them. The
    // error may therefore show only some bands later, and the loop allows up to 200.
    for (int i = 0; i < 200 && result == 0; ++i) {
        uint32_t rows = 16;
        result = escprPrintBand(band.data(), 2892, &rows);
    }
    EXPECT_EQ(result, EscprError::PortWrite);
    // Once the port has failed, a further band must fail in the same way, while ending the page
    // and the job still returns 0 so that a caller can clean up.
    uint32_t rows = 16;
    EXPECT_EQ(escprPrintBand(band.data(), 2892, &rows), EscprError::PortWrite);
    EXPECT_EQ(escprEndPage(false), 0);
    EXPECT_EQ(escprEndJob(), 0);
    EXPECT_EQ(escprRelease(), 0);
}

TEST(EscprSockets, WritesGiveUpWhenStalledAndStopOnCancel)
{
    FakePrinter printer(FakePrinter::Mode::Raw);
    // The printer stops reading after 1000 bytes. The 16 MiB written below then fill the buffers
    // and the write stalls.
    printer.setReadLimit(1000);
    // This is a reference to settings shared by the whole process, as is the cancel flag. Both are
    // put back at the end so that later tests do not inherit them.
    EscprSocketTimeouts &t = escprSocketTimeouts();
    t.writeSliceMs = 20;
    t.writeStallMs = 200;
    const EscprPortOperations ops = escprHostPortOperations();
    const std::vector<uint8_t> data(16 << 20, 'x');
    for (bool cancel : {false, true}) {
        escprSetCancel(cancel);
        const int fd = ops.socket(1, 1);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ops.connect(fd, "127.0.0.1", printer.port()), 0);
        // The timeout passed here is 180 s, so it is the stall limit of 200 ms that ends the
        // write.
        const int written = ops.write(fd, data.data(), int(data.size()), 180000);
        // Without cancel the stalled write fails; a cancel before there is
        // room to write fails it too, a cancel with room reports it whole.
        EXPECT_TRUE(cancel ? written == -1 || written == int(data.size()) : written == -1) << written;
        ops.shutdown(fd, 3);
        ops.close(fd);
    }
    escprSetCancel(false);
    t = EscprSocketTimeouts();
}

TEST(EscprSockets, ConnectFailsOnRefusalAndBadInput)
{
    const EscprPortOperations ops = escprHostPortOperations();
    EXPECT_EQ(ops.socket(3, 1), -1);
    EXPECT_EQ(ops.socket(1, 3), -1);
    EXPECT_EQ(ops.shutdown(0, 4), -1);
    // A refused connection and a text that is no address give the same result, so callers cannot
    // tell them apart by the code.
    for (const char *address : {"127.0.0.1", "not an address"}) {
        const int fd = ops.socket(1, 1);
        EXPECT_EQ(ops.connect(fd, address, test::closedPort()), EscprError::PrinterNotFound) << address;
        ops.close(fd);
    }
}

TEST(EscprSockets, ReceiveWaitsAreBounded)
{
    FakePrinter printer(FakePrinter::Mode::Raw);
    const EscprPortOperations ops = escprHostPortOperations();
    const int fd = ops.socket(1, 1);
    ASSERT_EQ(ops.connect(fd, "127.0.0.1", printer.port()), 0);
    uint8_t buffer[16];
    // The printer sends nothing, so the wait of 50 ms runs out. That is reported as -2, apart from
    // the -1 that failed socket and write calls return.
    EXPECT_EQ(ops.recv(fd, buffer, sizeof buffer, 50), -2);
    ops.close(fd);
}
