// Query URLs (decoded by python3's urllib.parse as an independent reader)
// and the document-list entries, feeds and schema elements.
#include "GDataTestSupport.h"
#include "gdata/GDataConfig.h"
#include "gdata/GDataDocs.h"
#include "gdata/GDataQuery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tw;
using C = GDataClasses;

// Each query below is a new object, so parameters set on one can't turn up in the string expected
// of the next. URLs are compared in their fully encoded form, where a missing or doubled escape
// shows.
TEST(Query, ParametersAndFilters)
{
    const QUrl feed(QStringLiteral("https://docs.example.com/feeds/default/private/full"));
    auto docs = GDataQueryDocs::documentQueryWithFeedURL(feed);
    docs->setMaxResults(1000);
    docs->setShouldShowFolders(true);
    EXPECT_EQ(docs->queryParamString(), QString("max-results=1000&showfolders=true"));
    // Minus one means "no limit set": it reads back as -1 but leaves the query string. Turning
    // folders off likewise removes the parameter instead of writing showfolders=false, so the
    // string ends up empty.
    docs->setMaxResults(-1);
    EXPECT_EQ(docs->maxResults(), -1);
    docs->setShouldShowFolders(false);
    EXPECT_EQ(docs->queryParamString(), QString(""));
    // This parameter works the other way round from showfolders: false is what gets written, and
    // true is the unwritten default. Setting true must remove the entry, which the empty parameter
    // map shows.
    docs->setShouldConvertUpload(false);
    EXPECT_EQ(docs->valueForParameterWithName(QStringLiteral("convert")), QString("false"));
    docs->setShouldConvertUpload(true);
    EXPECT_TRUE(docs->customParameters().isEmpty());

    // The feed URL already carries a query, so a new parameter has to be joined with "&" and the
    // a=b that came with it must survive.
    auto query = GDataQuery::queryWithFeedURL(QUrl(QStringLiteral("https://h/feeds/x?a=b")));
    query->addCustomParameterWithName(QStringLiteral("q"), QStringLiteral("x"));
    EXPECT_EQ(query->URL().toString(QUrl::FullyEncoded), QString("https://h/feeds/x?a=b&q=x"));
    // A category filter belongs to the path, not the query: "/-/c" is put after /feeds/x and
    // before the "?", with both parameters kept behind it.
    query->addCategoryFilterWithScheme(QString(), QStringLiteral("c"));
    EXPECT_EQ(query->URL().toString(QUrl::FullyEncoded), QString("https://h/feeds/x/-/c?a=b&q=x"));

    // With a trailing slash on the feed path only "-/c" is added. A blind "/-/c" would give
    // /feeds//-/c.
    auto slash = GDataQuery::queryWithFeedURL(QUrl(QStringLiteral("https://h/feeds/")));
    slash->addCategoryFilterWithScheme(QString(), QStringLiteral("c"));
    EXPECT_EQ(slash->URL().toString(QUrl::FullyEncoded), QString("https://h/feeds/-/c"));

    // Categories inside one filter are alternatives joined by "|", an excluded one gets a leading
    // "-", and separate filters are joined by "/". Here {a, b} and {not c} give a|b/-c.
    auto two = GDataQuery::queryWithFeedURL(QUrl(QStringLiteral("https://h/f")));
    auto first = GDataCategoryFilter::categoryFilter();
    first->addCategoryWithScheme(QString(), QStringLiteral("a"));
    first->addCategoryWithScheme(QString(), QStringLiteral("b"));
    auto second = GDataCategoryFilter::categoryFilter();
    second->addExcludeCategoryWithScheme(QString(), QStringLiteral("c"));
    two->addCategoryFilter(first);
    two->addCategoryFilter(second);
    // A filter's own string is raw, while the query's string is ready for a URL: the same "|"
    // appears as %7C there, with the "-/" prefix in front.
    EXPECT_EQ(first->stringValue() + u'/' + second->stringValue(), QString("a|b/-c"));
    EXPECT_EQ(two->categoryFilterString(), QString("-/a%7Cb/-c"));
    auto scheme = GDataCategoryFilter::categoryFilter();
    scheme->addCategoryWithScheme(QStringLiteral("urn:s"), QStringLiteral("t"));
    EXPECT_EQ(scheme->stringValue(), QString("{urn:s}t"));

    // The copy has its own query object but holds the same filter objects. The second check
    // compares pointers, so a category added to a filter through the copy would also change the
    // original's URL.
    auto copy = two->copy();
    EXPECT_EQ(copy->URL(), two->URL());
    EXPECT_EQ(copy->categoryFilters().first(), two->categoryFilters().first()) << "filters are shared";

    auto dated = GDataQuery::queryWithFeedURL(feed);
    // The date keeps the offset it was given. Converting it to UTC would name the same instant but
    // write 2011-03-03T23:36:07, and the string check would fail.
    dated->setUpdatedMinDateTime(GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2011-03-04T05:06:07+05:30")));
    EXPECT_EQ(dated->updatedMinDateTime()->RFC3339String(), QString("2011-03-04T05:06:07+05:30"));
    // Descending order is written out as a value. False here does not mean that the parameter is
    // removed, unlike showfolders above.
    dated->setIsAscendingOrder(false);
    EXPECT_EQ(dated->valueForParameterWithName(QStringLiteral("sortorder")), QString("descending"));
    dated->setShouldFormatErrorsAsXML(true);
    EXPECT_TRUE(dated->shouldFormatErrorsAsXML());
}

// All the URLs are built first and given to the Python script in one run. It answers with one line
// of JSON per URL, in the same order, holding the decoded path and the query pairs that are
// checked against the case they came from.
TEST(Query, UrllibDecodesWhatWeBuild)
{
    // The values hold characters with a meaning of their own in a URL (& = + % ? #), spaces,
    // control characters and non-ASCII text. Each would split or change a parameter if it were
    // left unescaped. The filters try the same in the path, including a "#" that would otherwise
    // start a fragment.
    struct Case {
        QMap<QString, QString> parameters;
        QStringList filter;
    } cases[] = {
        {{{"q", "a & b = c"}, {"title", "Résumé 2011"}, {"exportFormat", "pdf"}}, {}},
        {{{"Zeta", "1"}, {"alpha", "+/%?#"}, {"Beta", "日本"}}, {"urn:s#x y", "|-"}},
        {{{"folder", "a\tb\nc"}}, {"{curly}"}},
    };
    QStringList urls;
    for (const auto &c : cases) {
        auto query = GDataQuery::queryWithFeedURL(QUrl(QStringLiteral("https://h/feeds/default")));
        // QMap hands out its keys by character code, so the second case is added as Beta, Zeta,
        // alpha. That differs from the order expected in the URL, so the query has to do the
        // sorting itself.
        for (auto it = c.parameters.begin(); it != c.parameters.end(); ++it)
            query->addCustomParameterWithName(it.key(), it.value());
        // Each term becomes a filter of its own, not one alternative of a single filter, which is
        // why the expected path below joins them with "/".
        for (const QString &term : c.filter)
            query->addCategoryFilterWithScheme(QString(), term);
        const QUrl url = query->URL();
        ASSERT_TRUE(url.isValid());
        urls << url.toString(QUrl::FullyEncoded);
    }
    // Trimming drops the final newline, which would otherwise split off an empty extra line. The
    // counts must agree before the loop uses one index for lines, URLs and cases.
    const QList<QByteArray> lines = test::runOracle(QStringLiteral("query.py"), urls).trimmed().split('\n');
    ASSERT_EQ(lines.size(), urls.size());
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(urls[i].toStdString());
        const QJsonObject decoded = QJsonDocument::fromJson(lines[i]).object();
        const QJsonArray pairs = decoded["query"].toArray();
        // The count catches a value that broke into two parameters at an unescaped "&", and it
        // must match before the single names are looked up.
        ASSERT_EQ(pairs.size(), cases[i].parameters.size());
        QStringList names;
        for (const QJsonValue &pair : pairs) {
            const QString name = pair.toArray()[0].toString();
            names << name;
            // A name that was decoded wrongly isn't in the map, and value() then gives an empty
            // string. No case has an empty value, so such a name fails here too.
            EXPECT_EQ(pair.toArray()[1].toString(), cases[i].parameters.value(name)) << name.toStdString();
        }
        // The names are compared with a sorted copy of themselves. For the second case that means
        // alpha, Beta, Zeta. No two names in a case differ only in letter case, so just one order
        // is right.
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(names, sorted) << "parameters sorted by name, case-insensitively";
        // The script returns the path decoded, so the raw terms can be joined as they are. The
        // second case must give /feeds/default/-/urn:s#x y/|- again.
        QString path = QStringLiteral("/feeds/default");
        if (!cases[i].filter.isEmpty())
            path += QStringLiteral("/-/") + cases[i].filter.join(u'/');
        EXPECT_EQ(decoded["path"].toString(), path);
    }
}

// One folder entry is changed step by step, so the category counts depend on the order of these
// lines. Moving a check also moves what it should expect.
TEST(Docs, EntriesOfRegisteredKinds)
{
    EXPECT_TRUE(GDataEntryBase::entry()->categories().isEmpty());
    // The class descriptor passed to make decides the kind, not the C++ type in the angle
    // brackets. A folder so made starts with its kind category, while the plain entry above has
    // none.
    auto folder = GDataObject::make<GDataEntryDocBase>(C::GDataEntryFolderDoc());
    ASSERT_EQ(folder->categories().size(), 1);
    EXPECT_EQ(folder->categories()[0]->scheme(), gdataconfig::kindScheme());
    EXPECT_EQ(folder->categories()[0]->term(), GDataDocConstants::kindTerm("#folder"));
    EXPECT_TRUE(folder->categories()[0]->label().isNull());
    EXPECT_FALSE(folder->isStarred());
    EXPECT_EQ(folder->kindCategory(), folder->categories()[0]);

    // Starring adds two categories, taking the count from 1 to 3, and a second call must add
    // nothing. Unstarring has to take both away again, back to the kind category alone.
    folder->setIsStarred(true);
    folder->setIsStarred(true);
    EXPECT_EQ(folder->categories().size(), 3);
    EXPECT_TRUE(folder->isStarred());
    folder->setIsStarred(false);
    EXPECT_EQ(folder->categories().size(), 1);
    // The label "starred" isn't enough when the scheme is a foreign one, so this category must not
    // make the folder count as starred.
    auto other = GDataCategory::categoryWithScheme(QStringLiteral("urn:other"), QStringLiteral("t"));
    other->setLabel(QStringLiteral("starred"));
    folder->addCategory(other);
    EXPECT_FALSE(folder->isStarred());
    // This scheme merely begins with the kind scheme. Looking the kind up by prefix could take it
    // for a kind category, so the whole scheme has to match.
    folder->addCategory(GDataCategory::categoryWithScheme(gdataconfig::kindScheme() + QLatin1String("x"), QStringLiteral("y")));
    EXPECT_EQ(folder->kindCategory()->term(), GDataDocConstants::kindTerm("#folder"));

    // No value and an empty list mean different things: an entry without links has no parent links
    // to report, while one that has links, but no parent among them, reports an empty list.
    EXPECT_FALSE(folder->parentLinks().has_value());
    folder->addLink(GDataLink::linkWithRel(QStringLiteral("self"), QString(), QStringLiteral("h")));
    ASSERT_TRUE(folder->parentLinks().has_value());
    EXPECT_TRUE(folder->parentLinks()->isEmpty());
    EXPECT_TRUE(folder->title() == nullptr);

    // The service's version and the core protocol's version are separate numbers: service 3.0 maps
    // to core 2.0. The folder reports 3.0 and so must not be treated as speaking core version 1.
    EXPECT_EQ(GDataDocConstants::coreProtocolVersionForServiceVersion(QStringLiteral("3.0")), QString("2.0"));
    EXPECT_EQ(GDataDocConstants::coreProtocolVersionForServiceVersion(QStringLiteral("1.0")), QString("1.0"));
    EXPECT_EQ(folder->serviceVersion(), QString("3.0"));
    EXPECT_FALSE(folder->isCoreProtocolVersion1());

    auto acl =
        GDataEntryACL::ACLEntryWithScope(GDataACLScope::scopeWithType(QStringLiteral("user"), QStringLiteral("a@example.org")),
                                         GDataValueConstruct::valueWithString(C::GDataACLRole(), QStringLiteral("reader")));
    EXPECT_EQ(acl->kindCategory()->term(), gdataconfig::aclNamespace() + QLatin1String("#accessRule"));
    EXPECT_EQ(acl->role()->stringValue(), QString("reader"));
    // The substrings fix the order of the attributes and the closed empty element. The role is
    // written as a value attribute, not as text inside the element.
    const QString xml = acl->XMLElement().XMLString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<gAcl:role value=\"reader\"/>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<gAcl:scope type=\"user\" value=\"a@example.org\"/>"))) << xml.toStdString();
}

TEST(Docs, UploadSlugAndEquality)
{
    auto entry = GDataEntryDocBase::documentEntry();
    // Setting the slug percent-encodes what isn't ASCII: é is C3 A9 in UTF-8 and becomes %C3%A9,
    // while the space stays as it is. A copy that went through the setter again could encode the
    // "%" a second time.
    entry->setUploadSlug(QString::fromUtf8("my résumé.pdf"));
    EXPECT_EQ(entry->uploadSlug(), QString("my r%C3%A9sum%C3%A9.pdf"));
    entry->setUploadMIMEType(QStringLiteral("application/pdf"));
    auto copy = entry->copyAs<GDataEntryBase>();
    EXPECT_EQ(copy->uploadSlug(), entry->uploadSlug()) << "the stored, encoded slug is copied as it is";
    EXPECT_TRUE(copy->isEqual(*entry));
    // Upload settings aren't part of an entry's equality: a different file path leaves the two
    // entries equal.
    copy->setUploadFilePath(QStringLiteral("/elsewhere"));
    EXPECT_TRUE(copy->isEqual(*entry));
    EXPECT_EQ(entry->contentHeaders().value(QStringLiteral("Slug")), entry->uploadSlug());
    // Asking for the data alone doesn't create any: with no file and no bytes set, the call
    // reports failure instead of giving an empty stream.
    entry->setShouldUploadDataOnly(true);
    GTMInputStreamFactory body;
    EXPECT_FALSE(entry->generateContentInputStream(&body, nullptr, nullptr)) << "no media, no media stream";
}

TEST(Docs, SchemaExtensions)
{
    // The numbers are chosen to expose narrow types. The quotas don't fit in 32 bits, and
    // 9007199254740993 is 2^53 + 1, which a double would round to ...992.
    const QByteArray data =
        "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:gd='http://schemas.google.com/g/2005' "
        "xmlns:docs='http://schemas.google.com/docs/2007'>"
        "<category scheme='http://schemas.google.com/g/2005#kind' term='http://schemas.google.com/docs/2007#metadata'/>"
        "<gd:quotaBytesTotal>10737418240</gd:quotaBytesTotal><gd:quotaBytesUsed>5368709121</gd:quotaBytesUsed>"
        "<docs:maxUploadSize kind='document'>1048576</docs:maxUploadSize><docs:maxUploadSize "
        "kind='pdf'>10485760</docs:maxUploadSize>"
        "<docs:feature><docs:featureName>ocr</docs:featureName><docs:featureRate>1.0</docs:featureRate></docs:feature>"
        "<docs:largestChangestamp value='9007199254740993'/></entry>";
    const GDataXMLDocument document = GDataXMLDocument::fromData(data);
    // The feed base is given as the class to fall back on, although the root is an entry. The
    // category's #metadata term has to pick the real class, or else the cast gives null and the
    // assertion below stops the test.
    auto metadata = std::dynamic_pointer_cast<GDataEntryDocListMetadata>(GDataObject::objectWithXMLElement(
        *GDataObject::objectClassForXMLElement(C::GDataFeedBase(), document.rootElement()), document.rootElement(), nullptr));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->quotaBytesTotal(), 10737418240LL);
    EXPECT_EQ(metadata->maxUploadSizeForKind(QStringLiteral("pdf")), 10485760);
    EXPECT_EQ(metadata->maxUploadSizeForKind(QStringLiteral("document")), 1048576);
    // A kind that isn't listed gives no value, so a caller can tell "no limit known" from a limit
    // of zero.
    EXPECT_FALSE(metadata->maxUploadSizeForKind(QStringLiteral("drawing")).has_value());
    EXPECT_TRUE(metadata->featureForName(QStringLiteral("ocr")));
    EXPECT_EQ(metadata->largestChangestamp(), 9007199254740993LL);
    // The changed quota is again too big for 32 bits, and the stamp, which was not touched, must
    // come out of the writer digit for digit.
    metadata->setQuotaBytesUsed(6442450944LL);
    const QString xml = metadata->XMLElement().XMLString();
    EXPECT_TRUE(xml.contains(QStringLiteral(">6442450944<"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("9007199254740993")));

    auto revision = GDataObject::make<GDataEntryDocRevision>(C::GDataEntryDocRevision());
    // Publishing has three states: unset, true and false. A new revision is unset, which is not
    // the same as unpublished.
    EXPECT_FALSE(revision->publish().has_value());
    revision->setPublish(true);
    EXPECT_EQ(revision->publish(), true);
    revision->setModifyingUser(GDataPerson::personWithName(QStringLiteral("a"), QString(), C::GDataAtomAuthor()));
    EXPECT_EQ(revision->modifyingUser()->name(), QString("a"));

    // The first entry has no kind category and the second has one. The feed's own stamp, 7,
    // differs from those of its entries, 5 and 6, so a value read from the wrong place shows.
    const QByteArray changes =
        "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:docs='http://schemas.google.com/docs/2007'>"
        "<category scheme='http://schemas.google.com/g/2005#kind' term='http://schemas.google.com/docs/2007#change'/>"
        "<docs:largestChangestamp value='7'/><entry><docs:changestamp value='5'/></entry>"
        "<entry><category scheme='http://schemas.google.com/g/2005#kind' term='http://schemas.google.com/docs/2007#change'/>"
        "<docs:changestamp value='6'/></entry></feed>";
    auto feed = std::dynamic_pointer_cast<GDataFeedDocChange>(GDataFeedBase::feedWithXMLData(changes, C::GDataFeedDocChange()));
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->largestChangestamp(), 7);
    // Classes are compared by the address of their descriptor, which works because each class has
    // a single descriptor object.
    EXPECT_EQ(&feed->entries().last()->gdataClass(), &C::GDataEntryDocChange());
    // This is the stamp of the last entry in the feed, 6, and not the feed's largest, 7.
    EXPECT_EQ(feed->lastEntryChangestamp(), 6);
}
