// The feed object core and its constructs: unknown keeping, declarations,
// attributes, the kind registry, equality, copies, and the small element
// classes (values, text, persons, links, content, categories, batch).
#include "gdata/GDataConfig.h"
#include "gdata/GDataDocs.h"
#include "gdata/GDataServerError.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tw;
using C = GDataClasses;

namespace {

const QString atom = gdataconfig::atomNamespace();

// The emptiness check is a non-fatal expectation because a function that returns a value can't use
// the ASSERT form. A malformed literal is reported with its text, and the null element still goes
// on to the caller.
GDataXMLElement element(const char *xml)
{
    GDataXMLElement e = GDataXMLElement::fromString(QString::fromUtf8(xml));
    EXPECT_FALSE(e.isNull()) << xml;
    return e;
}

// Builds the object through the class descriptor, with no parent, and then casts it to T. The cast
// gives a null pointer when the object created for cls isn't a T, so tests that could meet this
// assert the result before dereferencing it. T can be left out when generic attribute access is
// enough.
template <class T = GDataObject> std::shared_ptr<T> parse(const GDataClass &cls, const char *xml, bool ignoreUnknowns = false)
{
    return std::dynamic_pointer_cast<T>(GDataObject::objectWithXMLElement(cls, element(xml), nullptr, {}, {}, ignoreUnknowns));
}

} // namespace

// One document is parsed twice, first keeping and then ignoring unknowns, and the last check
// compares the two results with each other.
TEST(ObjectCore, UnknownsSurviveParseCopyAndWrite)
{
    auto bare = parse(C::GDataAtomPubControl(), "<app:control xmlns:app='http://www.w3.org/2007/app'/>");
    EXPECT_TRUE(bare->unknownChildren().isEmpty());
    EXPECT_TRUE(bare->unknownAttributes().isEmpty());
    EXPECT_EQ(bare->XMLElement().XMLString(), QString("<app:control xmlns:app=\"http://www.w3.org/2007/app\"/>"));

    // The unknown elements stand on both sides of the known title, so the written form shows what
    // happens to their position.
    const char *xml = "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:x='urn:x' x:extra='1'>"
                      "<x:first>a</x:first><title>T</title><x:second b='2'/></entry>";
    auto entry = parse<GDataEntryBase>(C::GDataEntryBase(), xml);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->unknownChildren().size(), 2);
    // The two xmlns declarations are not counted as unknown attributes, which leaves x:extra
    // alone.
    EXPECT_EQ(entry->unknownAttributes().size(), 1);
    // Known children are written ahead of unknown ones. x:first came before the title in the input
    // and now follows it, while x:first and x:second keep their order relative to each other.
    // Source order across the two groups is therefore not preserved by a round trip.
    const QString expected = QStringLiteral("<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:x=\"urn:x\" x:extra=\"1\">"
                                            "<title>T</title><x:first>a</x:first><x:second b=\"2\"/></entry>");
    EXPECT_EQ(entry->XMLElement().XMLString(), expected);
    auto copy = entry->copyAs<GDataEntryBase>();
    EXPECT_EQ(copy->XMLElement().XMLString(), expected);

    auto ignoring = parse<GDataEntryBase>(C::GDataEntryBase(), xml, true);
    EXPECT_TRUE(ignoring->unknownChildren().isEmpty());
    // Ignoring unknowns drops x:extra, x:first and x:second, but the xmlns:x declaration stays
    // although nothing uses the prefix any more.
    EXPECT_EQ(ignoring->XMLElement().XMLString(),
              QString("<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:x=\"urn:x\"><title>T</title></entry>"));
    EXPECT_TRUE(ignoring->copy()->unknownChildren().isEmpty());

    // Unknowns and namespaces take no part in equality (nor in the hash: there is none to differ).
    EXPECT_TRUE(entry->isEqual(*ignoring));
}

TEST(ObjectCore, DeclarationsNearestFirstAndAttributeExtensions)
{
    // A feed declares, for entries inside it, a child class the entry class also declares.
    auto feed = GDataObject::make<GDataFeedBase>(C::GDataFeedBase());
    feed->addExtensionDeclaration(C::GDataEntryBase(), C::GDataAtomTitle());
    const auto declarations = feed->extensionDeclarationsForParentClass(C::GDataEntryBase());
    // Exactly one entry is expected: the query answers with what this feed declares and doesn't
    // merge in the entry class's own declaration for the title. The check is fatal because the
    // next line indexes the list.
    ASSERT_EQ(declarations.size(), 1);
    EXPECT_EQ(declarations[0].childClass, &C::GDataAtomTitle());
    // The same parent and child pair is now declared twice, as an element and as an attribute.
    // Removing the element declaration must leave the attribute one in place, so the two forms
    // count as separate declarations.
    feed->addAttributeExtensionDeclaration(C::GDataEntryBase(), C::GDataAtomTitle());
    feed->removeExtensionDeclaration(C::GDataEntryBase(), C::GDataAtomTitle());
    ASSERT_EQ(feed->extensionDeclarationsForParentClass(C::GDataEntryBase()).size(), 1);
    EXPECT_TRUE(feed->extensionDeclarationsForParentClass(C::GDataEntryBase())[0].isAttribute);
    EXPECT_TRUE(feed->extensionDeclarationsForParentClass(C::GDataEntryBase())[0].description().endsWith(" (attribute)"));

    // gd:etag is an attribute extension: parsed with no child element of its name.
    auto entry = parse<GDataEntryBase>(C::GDataEntryBase(),
                                       "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:gd='http://schemas.google.com/g/2005' "
                                       "gd:etag='E' gd:kind='k' gd:fields='f'/>");
    // All three gd attributes are claimed by declarations and reach their own accessors, which is
    // why none is left among the unknown attributes below.
    EXPECT_EQ(entry->ETag(), QString("E"));
    EXPECT_EQ(entry->kind(), QString("k"));
    EXPECT_EQ(entry->fieldSelection(), QString("f"));
    EXPECT_TRUE(entry->unknownAttributes().isEmpty());
    const QString written = entry->XMLElement().XMLString();
    EXPECT_TRUE(written.contains(QStringLiteral("gd:etag=\"E\""))) << written.toStdString();
    // Looks for the opening of an element with that name, which would appear if the attribute
    // extension were written as a child.
    EXPECT_FALSE(written.contains(QStringLiteral("<gd:etag")));
}

TEST(ObjectCore, ExtensionsAttributesAndBooleans)
{
    auto object = GDataObject::object(C::GDataCategory());
    auto one = GDataCategory::categoryWithScheme(QStringLiteral("s"), QStringLiteral("1"));
    auto two = GDataCategory::categoryWithScheme(QStringLiteral("s"), QStringLiteral("2"));
    object->addObjectForExtensionClass(one, C::GDataCategory());
    EXPECT_EQ(object->objectsForExtensionClass(C::GDataCategory()).size(), 1);
    object->addObjectForExtensionClass(two, C::GDataCategory());
    EXPECT_EQ(object->objectsForExtensionClass(C::GDataCategory()).size(), 2);
    // With several objects of one class, the single-object getter gives the first one added. The
    // shared pointers are compared, so it has to be the same object and not an equal copy.
    EXPECT_EQ(object->objectForExtensionClass(C::GDataCategory()), one);
    EXPECT_EQ(one->elementName(), QString("category"));
    EXPECT_TRUE(object->description().contains(QStringLiteral("extensions:(category(2))")));
    // Removal matches by equality and not by pointer: a newly made category with scheme s and term
    // 1 takes out the stored object. Only the second one remains.
    object->removeObjectForExtensionClass(*GDataCategory::categoryWithScheme(QStringLiteral("s"), QStringLiteral("1")),
                                          C::GDataCategory());
    EXPECT_EQ(object->objectsForExtensionClass(C::GDataCategory()), GDataObjectList{two});

    // A value equal to its default is stored as no attribute at all. The row order matters, since
    // every row writes the same attribute: row two leaves "true" behind, so the null expected by
    // row three proves that setting the default removes an earlier value and doesn't merely skip
    // the write.
    struct Case {
        bool value, defaultValue;
        const char *stored;
    } cases[] = {
        {false, false, nullptr},
        {true, false, "true"},
        {true, true, nullptr},
        {false, true, "false"},
    };
    for (const auto &c : cases) {
        object->setBoolValueForAttribute(c.value, c.defaultValue, QStringLiteral("b"));
        EXPECT_EQ(object->stringValueForAttribute(QStringLiteral("b")).isNull(), c.stored == nullptr);
        if (c.stored) {
            EXPECT_EQ(object->stringValueForAttribute(QStringLiteral("b")), QString::fromLatin1(c.stored));
        }
    }
    // Only the words true and false are recognised, in either case, and other text falls back to
    // the default. So "no" with default true reads as true, and "yes" with default false reads as
    // false. A missing attribute gives the default too.
    struct Read {
        const char *text;
        bool defaultValue, result;
    } reads[] = {
        {"FALSE", true, false}, {"no", true, true}, {"TRUE", false, true}, {"yes", false, false}, {nullptr, true, true},
    };
    for (const auto &r : reads) {
        object->setStringValueForAttribute(r.text ? QString::fromLatin1(r.text) : QString(), QStringLiteral("r"));
        EXPECT_EQ(object->boolValueForAttribute(QStringLiteral("r"), r.defaultValue), r.result) << (r.text ? r.text : "nil");
    }
    // The number is written in its short decimal form, without the digits that a binary 0.1 would
    // show at full precision.
    object->setDecimalNumberValueForAttribute(0.1, QStringLiteral("d"));
    EXPECT_EQ(object->stringValueForAttribute(QStringLiteral("d")), QString("0.1"));
    object->setContentStringValue(QStringLiteral("undeclared")); // logged, changes nothing
    EXPECT_TRUE(object->contentStringValue().isNull());
}

// The helpers subclasses write with: an integer attribute is always written,
// a text child only when there is text, and a list of objects in order, an
// attribute object as an attribute and a missing object as nothing.
TEST(ObjectCore, WritingHelpers)
{
    GDataXMLElement element = GDataXMLNode::elementWithName(QStringLiteral("e"));
    // The gd prefix is bound on the element first, with the URI taken from the attribute class
    // itself, so the etag added later can be written under that prefix.
    element.addNamespace(GDataXMLNode::namespaceWithName(QStringLiteral("gd"), C::GDataETagAttribute().uri));
    // The value lies outside the 32-bit range, so a narrowing anywhere on the way to the text
    // would change the digits.
    GDataObject::addToElementAttributeValueWithInteger(element, -5000000000LL, QStringLiteral("n"));
    GDataObject::addToElementAttributeValueWithInteger(element, 0, QStringLiteral("zero"));
    GDataObject::addToElementChildWithStringValueIfNonEmpty(element, QString(), QStringLiteral("nil"));
    GDataObject::addToElementChildWithStringValueIfNonEmpty(element, QStringLiteral(""), QStringLiteral("empty"));
    GDataObject::addToElementChildWithStringValueIfNonEmpty(element, QStringLiteral("a < b"), QStringLiteral("text"));
    // The null pointer sits in the middle on purpose: it has to be skipped without ending the
    // walk, or the etag and the second category would be lost.
    const GDataObjectList objects{GDataCategory::categoryWithScheme(QStringLiteral("s"), QStringLiteral("1")), nullptr,
                                  GDataAttribute::attributeWithValue(C::GDataETagAttribute(), QStringLiteral("W/x")),
                                  GDataCategory::categoryWithScheme(QStringLiteral("s"), QStringLiteral("2"))};
    GDataObject::addToElementXMLElementsForArray(element, objects);
    // The etag is third in the list but lands in the start tag, behind the two integers. The text
    // child precedes the categories because it was added earlier, and its less-than sign comes out
    // escaped.
    EXPECT_EQ(element.XMLString().toStdString(),
              std::string("<e xmlns:gd=\"http://schemas.google.com/g/2005\" n=\"-5000000000\" zero=\"0\" gd:etag=\"W/x\">"
                          "<text>a &lt; b</text><category scheme=\"s\" term=\"1\"/><category scheme=\"s\" term=\"2\"/></e>"));
}

// An explicit boolean is stored even when it equals a default; a date is
// stored as its RFC 3339 text and read back, and no date removes it.
TEST(ObjectCore, ExplicitBooleanAndDateAttributes)
{
    auto object = GDataObject::object(C::GDataCategory());
    for (bool value : {false, true}) {
        object->setExplicitBoolValueForAttribute(value, QStringLiteral("b"));
        EXPECT_EQ(object->stringValueForAttribute(QStringLiteral("b")), QString::fromLatin1(value ? "true" : "false"));
    }
    const auto date = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2011-03-04T05:06:07.123-08:00"));
    object->setDateTimeValueForAttribute(date, QStringLiteral("when"));
    // The fraction .123 is dropped when the date is stored, while the -08:00 offset is kept and
    // not converted to UTC. The next line shows that the date read back still equals the original,
    // so the lost fraction doesn't break equality.
    EXPECT_EQ(object->stringValueForAttribute(QStringLiteral("when")), QString("2011-03-04T05:06:07-08:00"));
    EXPECT_EQ(object->dateTimeForAttribute(QStringLiteral("when")), date);
    object->setDateTimeValueForAttribute(std::nullopt, QStringLiteral("when"));
    EXPECT_TRUE(object->stringValueForAttribute(QStringLiteral("when")).isNull());
    EXPECT_FALSE(object->dateTimeForAttribute(QStringLiteral("when")).has_value());
}

TEST(ObjectCore, KindRegistryAndClassChoice)
{
    const QString folder = GDataDocConstants::kindTerm("#folder");
    EXPECT_EQ(GDataEntryBase::entryClassForCategory(gdataconfig::kindScheme(), folder), &C::GDataEntryFolderDoc());
    // A scheme that was not registered doesn't prevent a match: the term alone still finds the
    // folder class. Only when the term is unknown as well is the answer null, so callers need a
    // default class of their own.
    EXPECT_EQ(GDataEntryBase::entryClassForCategory(QStringLiteral("urn:any"), folder), &C::GDataEntryFolderDoc());
    EXPECT_EQ(GDataEntryBase::entryClassForCategory(QStringLiteral("urn:any"), QStringLiteral("unknown")), nullptr);
    EXPECT_EQ(GDataFeedBase::feedClassForCategory(gdataconfig::kindScheme(), GDataDocConstants::kindTerm("#item")),
              &C::GDataFeedDocList());

    // The registrations below go into this local map, which keeps them apart from the registry
    // queried above.
    GDataClassMap map;
    GDataObject::registerClass(C::GDataEntryPDFDoc(), map, QStringLiteral("urn:s"), QStringLiteral("t"));
    GDataObject::registerClass(C::GDataEntryFolderDoc(), map, QStringLiteral("urn:s"), QStringLiteral("t")); // logged, refused
    // A registration without a term serves as the fallback for its scheme. "other" has no
    // registration and gets the standard document class, while "t" has an exact match that takes
    // precedence. That lookup also shows that the first registration survived the refused second
    // one.
    GDataObject::registerClass(C::GDataEntryStandardDoc(), map, QStringLiteral("urn:s"), QString());
    EXPECT_EQ(GDataObject::classForCategory(QStringLiteral("urn:s"), QStringLiteral("t"), map), &C::GDataEntryPDFDoc());
    EXPECT_EQ(GDataObject::classForCategory(QStringLiteral("urn:s"), QStringLiteral("other"), map), &C::GDataEntryStandardDoc());
    // Pins the text form of the map key, which joins scheme and term.
    EXPECT_TRUE(map.contains(QStringLiteral("{\"urn:s\":\"t\"}")));

    // The entry carries neither a category nor a gd:kind, so the class of the feed alone decides
    // what its entry becomes.
    const char *plain = "<feed xmlns='http://www.w3.org/2005/Atom'><entry><id>1</id></entry></feed>";
    auto docList = parse<GDataFeedBase>(C::GDataFeedDocList(), plain);
    // Class descriptors are compared by address: each accessor hands out one shared instance, and
    // identity of that instance means the same class.
    EXPECT_EQ(&docList->firstEntry()->gdataClass(), &C::GDataEntryDocBase()) << "the feed's default entry class";
    auto base = parse<GDataFeedBase>(C::GDataFeedBase(), plain);
    EXPECT_EQ(&base->firstEntry()->gdataClass(), &C::GDataEntryBase());
    auto byKindAttribute =
        parse<GDataFeedBase>(C::GDataFeedBase(),
                             "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:gd='http://schemas.google.com/g/2005'>"
                             "<entry gd:kind='http://schemas.google.com/docs/2007#pdf'/></feed>");
    EXPECT_EQ(&byKindAttribute->firstEntry()->gdataClass(), &C::GDataEntryPDFDoc()) << "a gd:kind value is looked up as a term";
    auto acl = parse<GDataFeedBase>(C::GDataFeedACL(), plain);
    EXPECT_EQ(&acl->firstEntry()->gdataClass(), &C::GDataEntryACL()) << "rule feeds always hold rules";
}

TEST(ObjectCore, ServerInputThatBreaksExpectationsIsSkipped)
{
    // Two elements where one is expected: no value, no abort.
    auto link =
        parse<GDataEntryLink>(C::GDataEntryLink(),
                              "<gd:entryLink xmlns:gd='http://schemas.google.com/g/2005' xmlns='http://www.w3.org/2005/Atom' "
                              "href='h' readOnly='TRUE'><entry><id>1</id></entry><entry><id>2</id></entry></gd:entryLink>");
    ASSERT_TRUE(link);
    // The ambiguous child is dropped as a whole instead of the first entry being picked, yet the
    // link and its attributes are still parsed.
    EXPECT_EQ(link->entry(), nullptr);
    EXPECT_TRUE(link->isReadOnly());
    // False is the default here, so setting it removes the attribute instead of storing "false".
    link->setIsReadOnly(false);
    EXPECT_TRUE(link->stringValueForAttribute(QStringLiteral("readOnly")).isNull());

    auto single =
        parse<GDataEntryLink>(C::GDataEntryLink(),
                              "<gd:entryLink xmlns:gd='http://schemas.google.com/g/2005' xmlns='http://www.w3.org/2005/Atom'>"
                              "<entry><category scheme='http://schemas.google.com/g/2005#kind' "
                              "term='http://schemas.google.com/docs/2007#pdf'/></entry></gd:entryLink>");
    // The assertion is fatal because the entry is dereferenced next. Its kind category selects the
    // PDF class even though the entry sits inside a link and not a feed.
    ASSERT_TRUE(single->entry());
    EXPECT_EQ(&single->entry()->gdataClass(), &C::GDataEntryPDFDoc());
    EXPECT_TRUE(single->copy()->isEqual(*single));
}

TEST(Constructs, ValuesAndText)
{
    // Numbers are read from the front: leading space is skipped and reading stops at the first
    // character that doesn't fit, so " 42abc" gives 42. Out-of-range integers saturate. 6442450944
    // is 0x180000000, and cutting it to 32 bits would give INT_MIN, but INT_MAX is expected. The
    // last row exceeds 64 bits as well and stops at both minimums, while the double still holds
    // -1e20. "1" is not a true boolean, and INF has meaning only for the double.
    struct Case {
        const char *text;
        int intValue;
        long long longValue;
        bool boolValue;
        double doubleValue;
    } cases[] = {
        {" 42abc", 42, 42, false, 42},
        {"letters", 0, 0, false, 0},
        {"TRUE", 0, 0, true, 0},
        {"1", 1, 1, false, 1},
        {"INF", 0, 0, false, HUGE_VAL},
        {"", 0, 0, false, 0},
        {"6442450944", INT_MAX, 6442450944LL, false, 6442450944.0},
        {"-99999999999999999999", INT_MIN, LLONG_MIN, false, -1e20},
    };
    for (const auto &c : cases) {
        // Names the row in any failure message, since the four checks below look alike for each
        // case.
        SCOPED_TRACE(c.text);
        auto value = GDataValueConstruct::valueWithString(C::GDataOpenSearchTotalResults(), QString::fromLatin1(c.text));
        EXPECT_EQ(value->intValue(), c.intValue);
        EXPECT_EQ(value->longLongValue(), c.longValue);
        EXPECT_EQ(value->boolValue(), c.boolValue);
        EXPECT_EQ(value->doubleValue(), c.doubleValue);
    }
    // This class keeps its value in a value attribute and not as element text. Infinity is written
    // as INF with its sign, the spelling that the table above reads back.
    auto attribute = GDataValueConstruct::valueWithDouble(C::GDataDocChangestamp(), -HUGE_VAL);
    EXPECT_EQ(attribute->XMLElement().XMLString(), QString("<docs:changestamp value=\"-INF\"/>"));
    EXPECT_TRUE(GDataValueConstruct::implicitValue(C::GDataDeleted())->stringValue().isNull());
    // A null string produces no object at all, so callers must be ready for a null pointer.
    EXPECT_FALSE(GDataValueConstruct::valueWithString(C::GDataAtomID(), QString()));

    auto text = GDataTextConstruct::textConstructWithString(C::GDataAtomTitle(), QStringLiteral("same"));
    auto typed = GDataTextConstruct::textConstructWithString(C::GDataAtomTitle(), QStringLiteral("same"));
    typed->setType(QStringLiteral("text"));
    // A missing type counts as "text", so an unset type and an explicit one are equal. The html
    // copy then shows that the type does matter once it differs from that default, even with
    // identical text.
    EXPECT_TRUE(text->isEqual(*typed));
    auto html = typed->copyAs<GDataTextConstruct>();
    html->setType(QStringLiteral("html"));
    EXPECT_FALSE(typed->isEqual(*html));
    EXPECT_FALSE(text->isEqual(*GDataTextConstruct::textConstructWithString(C::GDataAtomTitle(), QStringLiteral("other"))));
}

TEST(Constructs, PersonsLinksContentCategories)
{
    // The class passed last decides the element name, here author, and the name is written before
    // the email.
    auto person = GDataPerson::personWithName(QStringLiteral("Ann"), QStringLiteral("ann@example.org"), C::GDataAtomAuthor());
    EXPECT_EQ(person->XMLElement().XMLString(), QString("<author><name>Ann</name><email>ann@example.org</email></author>"));
    person->setEmail(QString());
    EXPECT_TRUE(person->email().isNull());

    // The calls here create links, whereas the overload that takes a list, used below, searches
    // one. The first link is given no rel and answers as "alternate".
    GDataLink::List links = {
        GDataLink::linkWithRel(QString(), QStringLiteral("text/html"), QStringLiteral("h1")),
        GDataLink::linkWithRel(gdataconfig::gdataNamespace() + QLatin1String("#post"), QString(), QStringLiteral("")),
        GDataLink::linkWithRel(QStringLiteral("edit"), QString(), QStringLiteral("h3"))};
    EXPECT_EQ(links[0]->rel(), QString("alternate"));
    EXPECT_EQ(GDataLink::linkWithRel(QStringLiteral("alternate"), QString(), links), links[0]);
    // A null rel or type in a search matches anything, so with both null the first link in the
    // list is returned. An empty list gives null even then.
    EXPECT_EQ(GDataLink::linkWithRel(QString(), QString(), links), links[0]);
    EXPECT_EQ(GDataLink::linkWithRel(QString(), QString(), GDataLink::List()), nullptr);
    // A rel that contains a hash is shortened to the part after it, so the second link is named
    // "post". The others are used whole, and the link without a rel appears under its default
    // name.
    EXPECT_EQ(GDataLink::linkNamesFromLinks(links), QStringList({"alternate", "post", "edit"}));
    EXPECT_EQ(GDataLink::linkWithRelAttributeSuffix(QStringLiteral("#post"), links), links[1]);
    // The default rel is reported by the getter but not written, so it doesn't turn into an
    // explicit attribute on output.
    EXPECT_FALSE(links[0]->XMLElement().XMLString().contains(QStringLiteral("rel=")));
    EXPECT_TRUE(links[1]->URL().isEmpty());

    // Content that points to a source has no inline text, so its string is null and the address is
    // read from src.
    auto pdf = parse<GDataEntryContent>(
        C::GDataAtomContent(), "<content xmlns='http://www.w3.org/2005/Atom' type='application/pdf' src='http://e/x.pdf'/>");
    EXPECT_TRUE(pdf->stringValue().isNull());
    EXPECT_EQ(pdf->sourceURL(), QUrl(QStringLiteral("http://e/x.pdf")));
    auto plain = parse<GDataEntryContent>(C::GDataAtomContent(),
                                          "<content xmlns='http://www.w3.org/2005/Atom' type='text/plain'>hi</content>");
    EXPECT_EQ(plain->stringValue(), QString("hi"));
    // Content parsed with an explicit text/plain type equals content built from the bare string.
    EXPECT_TRUE(plain->isEqual(*GDataEntryContent::contentWithString(QStringLiteral("hi"))));
    // The type decides how the body is held. With the entry type the child becomes a full entry
    // object, reachable through childObject(). The KML type further down keeps its child as a raw
    // XML value.
    auto embedded =
        parse<GDataEntryContent>(C::GDataAtomContent(),
                                 "<content xmlns='http://www.w3.org/2005/Atom' type='application/atom+xml;type=entry'>"
                                 "<entry><title>inner</title></entry></content>");
    auto inner = std::dynamic_pointer_cast<GDataEntryBase>(embedded->childObject());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->title()->stringValue(), QString("inner"));
    EXPECT_TRUE(embedded->XMLElement().XMLString().contains(QStringLiteral("<entry><title>inner</title></entry>")));
    auto kml = parse<GDataEntryContent>(C::GDataAtomContent(),
                                        "<content xmlns='http://www.w3.org/2005/Atom' "
                                        "type='application/vnd.google-earth.kml+xml'><k>1</k></content>");
    EXPECT_EQ(kml->XMLValues().size(), 1);

    auto starred = GDataCategory::categoryWithLabel(QStringLiteral("starred"));
    // A label category derives its term from the labels scheme, a hash and the label itself.
    EXPECT_EQ(starred->term(), gdataconfig::labelsScheme() + QLatin1String("#starred"));
    auto english = starred->copyAs<GDataCategory>();
    english->setLabelLang(QStringLiteral("en"));
    // The language of the label takes no part in equality.
    EXPECT_TRUE(english->isEqual(*starred));
    const GDataCategory::List categories = {GDataCategory::categoryWithScheme(QString(), QStringLiteral("x")), starred,
                                            GDataCategory::categoryWithLabel(QStringLiteral("B")), english};
    // The labels scheme lies under the gdata namespace, so starred, B and english match the
    // prefix. The category without a scheme is left out, which gives three of the four.
    EXPECT_EQ(GDataCategory::categoriesWithSchemePrefix(gdataconfig::gdataNamespace(), categories).size(), 3);
    // Starred and its English copy share a label, which is listed once, and the labels keep the
    // order of their first appearance.
    EXPECT_EQ(GDataCategory::categoryLabelsFromCategories(categories), QStringList({"starred", "B"}));
    // Null arguments act as wildcards here, so any category satisfies the search, but an empty
    // list still has nothing to match.
    EXPECT_TRUE(GDataCategory::containsCategory(categories, QString(), QString(), QString()));
    EXPECT_FALSE(GDataCategory::containsCategory({}, QString(), QString(), QString()));
    // A null scheme is no wildcard in this call, unlike in containsCategory: it selects the one
    // category that has no scheme.
    EXPECT_EQ(GDataCategory::categoriesWithScheme(QString(), categories).size(), 1);
}

TEST(Constructs, PublishingAndBatchElements)
{
    // The draft text is compared without regard to case, so an upper-case YES counts.
    auto yes = parse<GDataAtomPubControl>(
        C::GDataAtomPubControl(), "<app:control xmlns:app='http://www.w3.org/2007/app'><app:draft>YES</app:draft></app:control>");
    EXPECT_TRUE(yes->isDraft());
    auto no = parse<GDataAtomPubControl>(
        C::GDataAtomPubControl(), "<app:control xmlns:app='http://www.w3.org/2007/app'><app:draft>no</app:draft></app:control>");
    EXPECT_FALSE(no->isDraft());
    auto control = GDataAtomPubControl::atomPubControlWithIsDraft(true);
    // Clearing the flag removes the draft child altogether instead of writing "no", which leaves
    // an empty control element.
    control->setIsDraft(false);
    EXPECT_EQ(control->XMLElement().XMLString(), QString("<app:control xmlns:app=\"http://www.w3.org/2007/app\"/>"));

    EXPECT_TRUE(GDataBatch::batchStatusWithCode(404, QStringLiteral("Not Found"))
                    ->XMLElement()
                    .XMLString()
                    .contains(QStringLiteral("code=\"404\"")));
    auto interrupted =
        parse(C::GDataBatchInterrupted(), "<batch:interrupted xmlns:batch='http://schemas.google.com/gdata/batch' parsed='3'/>");
    // A missing integer comes back as an empty optional, so callers can tell it from a real zero.
    EXPECT_FALSE(interrupted->intNumberForAttribute(QStringLiteral("failures")).has_value());
    EXPECT_EQ(interrupted->intNumberForAttribute(QStringLiteral("parsed")), 3);
    EXPECT_EQ(frameworkVersionString(), QString("1.12"));
}

TEST(ServerErrors, DocumentsBecomeSummaries)
{
    // The first error has two codes and a reason, the second one code and no reason. The main
    // error is the first in the document, and its summary uses the first code, "invalid", followed
    // by the quoted reason. Without a reason the summary ends after the code, as in "GData error
    // other".
    const QByteArray body = "<errors xmlns='http://schemas.google.com/g/2005'><error><domain>GData</domain>"
                            "<code>invalid</code><code>second</code><internalReason>Bad value</internalReason></error>"
                            "<error><domain>GData</domain><code>other</code></error></errors>";
    const auto group = GDataServerErrorGroup::groupWithData(body);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->errors().size(), 2);
    EXPECT_EQ(group->mainError()->summary(), QString("GData error invalid: \"Bad value\""));
    EXPECT_EQ(group->errors()[1].summary(), QString("GData error other"));
    EXPECT_TRUE(group->errors()[1].description().contains(QStringLiteral("code=\"other\"")));
    EXPECT_FALSE(GDataServerErrorGroup::groupWithData("not xml"));
    // Well-formed XML is not enough to get a group; the result is null here just as for text that
    // can't be parsed.
    EXPECT_FALSE(GDataServerErrorGroup::groupWithData("<errors><error/></errors>"));
}

namespace {

// A feed class that also declares gd:etag, as an element, for its entries.
class DeclaringFeed : public GDataFeedBase {
public:
    using GDataFeedBase::GDataFeedBase;

protected:
    void addExtensionDeclarations() override
    {
        // Keeps the declarations of the base feed and adds to them; without this call the override
        // would replace them.
        GDataFeedBase::addExtensionDeclarations();
        addExtensionDeclaration(C::GDataEntryBase(), C::GDataETagAttribute(), false);
    }
};

// The static local is built once, on first use, and gives the descriptor one lasting address,
// which class comparisons and objects made from it can rely on.
const GDataClass &declaringFeedClass()
{
    static const GDataClass cls = [] {
        GDataClass c;
        c.name = QStringLiteral("DeclaringFeed");
        c.base = &C::GDataFeedBase();
        // The factory takes the descriptor as a parameter and so doesn't refer to cls, which is
        // still being initialised while this lambda is created.
        c.factory = [](const GDataClass &d) -> GDataObjectPtr { return std::make_shared<DeclaringFeed>(d); };
        c.finish();
        return c;
    }();
    return cls;
}

} // namespace

TEST(ObjectCore, TheObjectsOwnDeclarationComesBeforeAnAncestors)
{
    // The entry carries the etag in both forms with different values, so the result shows which
    // declaration won. The entry's own attribute declaration yields A. The feed's element
    // declaration goes unused, and the child holding B ends up among the unknown children.
    auto feed = parse<GDataFeedBase>(declaringFeedClass(),
                                     "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:gd='http://schemas.google.com/g/2005'>"
                                     "<entry gd:etag='A'><gd:etag>B</gd:etag></entry></feed>");
    ASSERT_TRUE(feed && feed->firstEntry());
    EXPECT_EQ(feed->firstEntry()->ETag(), QString("A"));
    EXPECT_EQ(feed->firstEntry()->unknownChildren().size(), 1) << "the element declaration was not used";
}

TEST(FeedBase, EntriesParentsAndEdgeCases)
{
    auto one =
        parse<GDataFeedBase>(C::GDataFeedBase(), "<feed xmlns='http://www.w3.org/2005/Atom'><entry><id>1</id></entry></feed>");
    ASSERT_EQ(one->entries().size(), 1);
    // An index past the end gives null and not a failure; with one entry, index 1 is already
    // outside.
    EXPECT_EQ(one->entryAtIndex(1), nullptr);
    EXPECT_EQ(one->entryForIdentifier(QStringLiteral("1")), one->firstEntry());
    EXPECT_EQ(one->entriesWithCategoryKind(QStringLiteral("x")).size(), 0);
    auto none = parse<GDataFeedBase>(C::GDataFeedBase(), "<feed xmlns='http://www.w3.org/2005/Atom'/>");
    EXPECT_TRUE(none->entries().isEmpty());
    EXPECT_EQ(none->firstEntry(), nullptr);

    none->addEntry(one->firstEntry()); // has another parent: logged and refused
    EXPECT_TRUE(none->entries().isEmpty());
    // Adds a copy, which is why an entry that belongs to another feed is accepted here though
    // addEntry refuses it. The copy gets this feed as its parent, and the pointers differ because
    // the original stays where it was.
    none->addEntryWithEntry(one->firstEntry());
    ASSERT_EQ(none->entries().size(), 1);
    EXPECT_EQ(none->firstEntry()->parent(), none);
    EXPECT_NE(none->firstEntry(), one->firstEntry());

    none->setIcon(QStringLiteral("http://e/i.png"));
    EXPECT_EQ(none->icon(), QString("http://e/i.png"));
    EXPECT_TRUE(none->XMLElement().XMLString().contains(QStringLiteral("<icon>http://e/i.png</icon>")));
    auto other = none->copyAs<GDataFeedBase>();
    other->setGenerator(GDataGenerator::generatorWithName(QStringLiteral("g"), QStringLiteral("1"), QString()));
    EXPECT_TRUE(other->isEqual(*none)) << "the generator takes no part";

    auto link =
        parse<GDataFeedLink>(C::GDataFeedLink(),
                             "<gd:feedLink xmlns:gd='http://schemas.google.com/g/2005' xmlns='http://www.w3.org/2005/Atom' "
                             "href='h' countHint='3'><feed><id>inner</id></feed></gd:feedLink>");
    ASSERT_TRUE(link->feed());
    // The feed sits inside the link yet has no parent, so code that walks up from it can't reach
    // the link.
    EXPECT_EQ(link->feed()->parent(), nullptr) << "a feed is always a top object";
    EXPECT_EQ(link->feed()->identifier(), QString("inner"));
    EXPECT_EQ(link->countHint(), 3);
}
