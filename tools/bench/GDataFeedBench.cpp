// A 1000-entry document-list feed parsed into objects and written back,
// beside libxml2's bare xmlReadMemory of the same bytes. The parse-and-write
// benchmark reports its time as a ratio to the bare read ("ratio").
#include "gdata/GDataDocs.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <functional>

namespace {

// Joins a fixed feed header and the given number of entries into one XML text. The entries vary
// only by their index, so the same count gives the same bytes in every run.
QByteArray documentListFeed(int entries)
{
    static const char *kinds[] = {"folder", "pdf", "document", "spreadsheet", "presentation", "file", "table"};
    // The header states 1000 results whatever the argument, which agrees with the one call in
    // feedBytes.
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\" "
        "xmlns:openSearch=\"http://a9.com/-/spec/opensearch/1.1/\" xmlns:docs=\"http://schemas.google.com/docs/2007\" "
        "xmlns:gd=\"http://schemas.google.com/g/2005\" gd:etag=\"W/&quot;feed&quot;\">"
        "<id>https://docs.google.com/feeds/default/private/full</id><updated>2011-03-04T05:06:07.123Z</updated>"
        "<category scheme=\"http://schemas.google.com/g/2005#kind\" term=\"http://schemas.google.com/docs/2007#item\"/>"
        "<title>Available Documents</title>"
        "<link rel=\"next\" type=\"application/atom+xml\" "
        "href=\"https://docs.google.com/feeds/default/private/full?start-key=X\"/>"
        "<openSearch:totalResults>1000</openSearch:totalResults>";
    for (int i = 0; i < entries; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The kinds repeat every seven entries: entry 8 is a pdf, with pdf%3A8 in its id, where
        // the colon is escaped, and pdf:8 as its resource id.
        const QByteArray kind = kinds[i % 7];
        xml += "<entry gd:etag=\"&quot;E" + n + "&quot;\"><id>https://docs.google.com/feeds/id/" + kind + "%3A" + n +
            "</id>"
            "<published>2010-01-02T03:04:05.000Z</published><updated>2011-02-03T04:05:06.000Z</updated>"
            "<category scheme=\"http://schemas.google.com/g/2005#kind\" term=\"http://schemas.google.com/docs/2007#" +
            kind + "\" label=\"" + kind + "\"/>";
        // Every fifth entry gets a second category, 200 of 1000, so the parser also meets entries
        // with more than one.
        if (i % 5 == 0)
            xml += "<category scheme=\"http://schemas.google.com/g/2005/labels\" "
                   "term=\"http://schemas.google.com/g/2005/labels#starred\" label=\"starred\"/>";
        xml += "<title>Document number " + n +
            "</title>"
            "<content type=\"application/pdf\" src=\"https://docs.google.com/feeds/download/" +
            n +
            "\"/>"
            "<link rel=\"alternate\" type=\"text/html\" href=\"https://docs.google.com/d/" +
            n +
            "\"/>"
            "<link rel=\"edit\" type=\"application/atom+xml\" href=\"https://docs.google.com/feeds/default/private/full/" +
            n +
            "\"/>"
            "<author><name>user</name><email>user@example.com</email></author>"
            "<gd:resourceId>" +
            kind + ":" + n + "</gd:resourceId><gd:quotaBytesUsed>" + QByteArray::number(1000LL * i) +
            "</gd:quotaBytesUsed><docs:writersCanInvite value=\"true\"/></entry>";
    }
    return xml + "</feed>";
}

// Built at the first call and kept, so the three benchmarks read identical bytes and none times
// the building, as each calls this before its loop.
const QByteArray &feedBytes()
{
    static const QByteArray bytes = documentListFeed(1000);
    return bytes;
}

// Elapsed time on a steady clock, which changes to the system time don't disturb. It is
// independent of the benchmark library's own timer, so it also works while that is paused.
double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void bareRead(const QByteArray &bytes)
{
    // The options drop blank text nodes and turn CDATA sections into plain text. With no encoding
    // given, libxml2 goes by the XML declaration.
    xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr, XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA);
    benchmark::DoNotOptimize(doc);
    // The caller owns the document, so it is freed here, and freeing the tree is part of the
    // measured time.
    xmlFreeDoc(doc);
}

void BM_FeedBareXmlReadMemory(benchmark::State &state)
{
    const QByteArray &bytes = feedBytes();
    for (auto _ : state)
        bareRead(bytes);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Each round also times the bare read just before, so a busy machine slows both alike.
void BM_FeedParseToObjectsAndWrite(benchmark::State &state)
{
    const QByteArray &bytes = feedBytes();
    // Done before the loop so that the registration isn't measured.
    tw::registerFeedClasses();
    double ours = 0, bare = 0;
    for (auto _ : state) {
        // The bare read is kept out of the time the library reports and is measured by secondsOf
        // alone, for the ratio.
        state.PauseTiming();
        bare += secondsOf([&] { bareRead(bytes); });
        state.ResumeTiming();
        // The feed and the written bytes are destroyed at the end of the lambda, so freeing them
        // counts here just as freeing the document counts in the bare read.
        ours += secondsOf([&] {
            auto feed = tw::GDataFeedBase::feedWithXMLData(bytes, tw::GDataClasses::GDataFeedDocList());
            const QByteArray written = feed->XMLDocument().XMLData();
            benchmark::DoNotOptimize(written.size());
        });
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    // A ratio of the sums over all rounds, not a mean of single ratios: 90 ms against 30 ms gives
    // 3, and one odd round weighs only by its length.
    state.counters["ratio"] = ours / bare;
}

// Parsing without the writing, so the gap between this and BM_FeedParseToObjectsAndWrite shows
// roughly what writing back costs.
void BM_FeedParseToObjects(benchmark::State &state)
{
    const QByteArray &bytes = feedBytes();
    tw::registerFeedClasses();
    for (auto _ : state) {
        auto feed = tw::GDataFeedBase::feedWithXMLData(bytes, tw::GDataClasses::GDataFeedDocList());
        benchmark::DoNotOptimize(feed.get());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_FeedBareXmlReadMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedParseToObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedParseToObjectsAndWrite)->Unit(benchmark::kMillisecond);
