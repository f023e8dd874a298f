/*
 * Maps the typed elements of a feed to and from the text, attributes and children that GDataObject
 * stores. A value construct takes its layout from the value kind of its registered class, and the
 * free valueOf and setValueOf helpers read or build such constructs as children of any object;
 * persons and document entries rest on them. A null string or empty optional generally stands for
 * "no value" on both paths. Elements that embed a further object keep it outside the generic
 * store, so they extend XML output, comparison and copying themselves, and those overrides must
 * change together.
 */
#include "gdata/GDataElements.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataEntryBase.h"
#include "gdata/GDataFeedBase.h"
#include "gdata/GDataUtilities.h"
#include "platform/core/Values.h"

#include <cmath>

namespace tw {

using C = GDataClasses;

// Text constructs

std::shared_ptr<GDataTextConstruct> GDataTextConstruct::textConstructWithString(const GDataClass &cls, const QString &text)
{
    // The class comes from the caller, so the result may be null and is then returned as it is.
    auto construct = make<GDataTextConstruct>(cls);
    if (construct)
        construct->setStringValue(text);
    return construct;
}

bool GDataTextConstruct::isTypeEqualToText(const QString &type)
{
    // No type, "text" and "text/plain" all mean plain text. The first test is for null, so a type
    // that is present but empty does not count.
    return type.isNull() || type == u"text" || type == u"text/plain";
}

bool GDataTextConstruct::isEqual(const GDataObject &other) const
{
    // The base comparison comes first; the type test below is an added condition and can't make up
    // for a difference found here.
    if (!GDataObject::isEqual(other))
        return false;
    const auto *text = dynamic_cast<const GDataTextConstruct *>(&other);
    if (!text)
        return false;
    // If one side has no type and the other says "text", the first half fails but the second
    // holds, so they match. "html" matches only another "html".
    return GDataUtilities::equalOrBothNil(type(), text->type()) || (isTypeEqualToText(type()) && isTypeEqualToText(text->type()));
}

// Value constructs

std::shared_ptr<GDataValueConstruct> GDataValueConstruct::valueWithString(const GDataClass &cls, const QString &value)
{
    // Null means that no element is wanted, while an empty string still makes an element. The
    // setters further down rely on this to turn a null value into a null object.
    if (value.isNull())
        return nullptr;
    auto construct = make<GDataValueConstruct>(cls);
    if (construct)
        construct->setStringValue(value);
    return construct;
}

std::shared_ptr<GDataValueConstruct> GDataValueConstruct::valueWithLongLong(const GDataClass &cls, long long value)
{
    // QString::number ignores the locale, so no digit grouping gets into the XML. Its result is
    // never null, so the null exit of valueWithString is not taken.
    return valueWithString(cls, QString::number(value));
}

std::shared_ptr<GDataValueConstruct> GDataValueConstruct::valueWithNumber(const GDataClass &cls, std::optional<long long> value)
{
    // Zero is a real value: an optional holding 0 gives an element reading "0", and only an empty
    // optional gives null.
    return value ? valueWithLongLong(cls, *value) : nullptr;
}

std::shared_ptr<GDataValueConstruct> GDataValueConstruct::valueWithDouble(const GDataClass &cls, double value)
{
    auto construct = make<GDataValueConstruct>(cls);
    // Goes through setDoubleValue, not straight to text, so that infinities get their special
    // spelling.
    if (construct)
        construct->setDoubleValue(value);
    return construct;
}

std::shared_ptr<GDataValueConstruct> GDataValueConstruct::valueWithBool(const GDataClass &cls, bool value)
{
    // Written in lower case; boolValue accepts other letter cases when reading.
    return valueWithString(cls, QString::fromLatin1(value ? "true" : "false"));
}

std::shared_ptr<GDataValueConstruct> GDataValueConstruct::valueWithDateTime(const GDataClass &cls,
                                                                            const std::optional<GDataDateTime> &value)
{
    // The stored form is RFC 3339 text, which dateTimeValue parses again on reading.
    return value ? valueWithString(cls, value->RFC3339String()) : nullptr;
}

std::shared_ptr<GDataValueConstruct> GDataValueConstruct::valueWithName(const GDataClass &cls, const QString &name,
                                                                        const QString &value)
{
    // One of the two is enough: a name without a value, or a value without a name, still makes an
    // element.
    if (name.isNull() && value.isNull())
        return nullptr;
    auto construct = make<GDataValueConstruct>(cls);
    if (construct) {
        construct->setStringValue(value);
        // Has an effect only if the class is of the NameValue kind; setName drops the name for the
        // others.
        construct->setName(name);
    }
    return construct;
}

std::shared_ptr<GDataValueConstruct> GDataValueConstruct::implicitValue(const GDataClass &cls)
{
    // An element with nothing in it, for cases where being there is the message, such as the
    // removed mark of a document.
    return make<GDataValueConstruct>(cls);
}

void GDataValueConstruct::addParseDeclarations()
{
    // The base declarations come first, then those for this construct's own value.
    GDataObject::addParseDeclarations();
    // The kind decides where the value lives. attributeName makes the same choice for reading and
    // writing, so a new kind has to be handled in both places.
    const GDataValueKind kind = gdataClass().valueKind;
    if (kind == GDataValueKind::ElementValue || kind == GDataValueKind::Implicit) {
        // The marker declares the element's content in place of a named attribute; returning here
        // keeps "value" from being declared as well.
        addLocalAttributeDeclarations({contentMarker()});
        return;
    }
    QStringList names{QStringLiteral("value")};
    if (kind == GDataValueKind::NameValue)
        names << QStringLiteral("name");
    addLocalAttributeDeclarations(names);
}

QString GDataValueConstruct::attributeName() const
{
    const GDataValueKind kind = gdataClass().valueKind;
    // A null name is the signal for "use the element's content", which stringValue and
    // setStringValue both test for.
    return kind == GDataValueKind::ElementValue || kind == GDataValueKind::Implicit ? QString() : QStringLiteral("value");
}

QString GDataValueConstruct::stringValue() const
{
    // An implicit element never reports a value, even if it has content. The optional integer,
    // bool and date readers are therefore empty for it.
    if (gdataClass().valueKind == GDataValueKind::Implicit)
        return {};
    const QString attribute = attributeName();
    return attribute.isNull() ? contentStringValue() : stringValueForAttribute(attribute);
}

void GDataValueConstruct::setStringValue(const QString &value)
{
    // Follows the same choice of place as stringValue, so a value set on an element or attribute
    // kind is read back from where it was put.
    const QString attribute = attributeName();
    if (attribute.isNull())
        setContentStringValue(value);
    else
        setStringValueForAttribute(value, attribute);
}

// The tw:: prefix is needed: inside the class the plain name finds this member, which hides the
// free function.
int GDataValueConstruct::intValue() const { return tw::intValue(stringValue()); }

std::optional<int> GDataValueConstruct::intNumberValue() const
{
    const QString text = stringValue();
    // Only a missing value is empty. Text that is present but blank goes on to the conversion and
    // yields a number.
    if (text.isNull())
        return std::nullopt;
    return tw::intValue(text);
}

// Gives a plain number even without a value; use longLongNumberValue where a missing value must be
// told from a stored one.
long long GDataValueConstruct::longLongValue() const { return tw::longLongValue(stringValue()); }

std::optional<long long> GDataValueConstruct::longLongNumberValue() const
{
    const QString text = stringValue();
    if (text.isNull())
        return std::nullopt;
    return tw::longLongValue(text);
}

std::optional<double> GDataValueConstruct::doubleNumberValue() const
{
    return GDataUtilities::doubleNumberOrInfForString(stringValue()).value_or(0.0);
}

void GDataValueConstruct::setDoubleValue(double value)
{
    // QString::number would spell infinity "inf"; XML Schema doubles use "INF" and "-INF".
    if (std::isinf(value))
        setStringValue(QString::fromLatin1(value > 0 ? "INF" : "-INF"));
    else
        setStringValue(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

// Anything but "true" is false, including a missing value: "TRUE" gives true, "yes" gives false.
bool GDataValueConstruct::boolValue() const { return stringValue().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }

std::optional<bool> GDataValueConstruct::boolNumberValue() const
{
    // Separates a missing value from false, which boolValue alone can't do.
    if (stringValue().isNull())
        return std::nullopt;
    return boolValue();
}

std::optional<GDataDateTime> GDataValueConstruct::dateTimeValue() const
{
    const QString text = stringValue();
    // Tests for empty, not just null, so blank text counts as no date; the integer readers test
    // for null only.
    if (text.isEmpty())
        return std::nullopt;
    return GDataDateTime::dateTimeWithRFC3339String(text);
}

void GDataValueConstruct::setDateTimeValue(const std::optional<GDataDateTime> &value)
{
    // An empty optional becomes a null string, so the element stays but its value is unset.
    setStringValue(value ? value->RFC3339String() : QString());
}

QString GDataValueConstruct::name() const
{
    // Other kinds have no name, and asking for it gives a null string.
    return gdataClass().valueKind == GDataValueKind::NameValue ? stringValueForAttribute(QStringLiteral("name")) : QString();
}

void GDataValueConstruct::setName(const QString &name)
{
    // Quietly does nothing for other kinds, which lets valueWithName call it for any class.
    if (gdataClass().valueKind == GDataValueKind::NameValue)
        setStringValueForAttribute(name, QStringLiteral("name"));
}

// Shared reader for a child element's text. A null result covers both a missing child and a child
// without a value.
QString valueStringOf(const GDataObject &object, const GDataClass &cls)
{
    const auto value = object.objectForExtensionClass<GDataValueConstruct>(cls);
    return value ? value->stringValue() : QString();
}

std::optional<GDataDateTime> dateTimeValueOf(const GDataObject &object, const GDataClass &cls)
{
    const auto value = object.objectForExtensionClass<GDataValueConstruct>(cls);
    // Either step can end empty: no such child, or a child whose text is empty.
    return value ? value->dateTimeValue() : std::nullopt;
}

std::optional<int> intNumberValueOf(const GDataObject &object, const GDataClass &cls)
{
    const auto value = object.objectForExtensionClass<GDataValueConstruct>(cls);
    return value ? value->intNumberValue() : std::nullopt;
}

std::optional<long long> longLongNumberValueOf(const GDataObject &object, const GDataClass &cls)
{
    const auto value = object.objectForExtensionClass<GDataValueConstruct>(cls);
    // The 64-bit counterpart of intNumberValueOf, for byte counts and changestamps that may not
    // fit an int.
    return value ? value->longLongNumberValue() : std::nullopt;
}

std::optional<bool> boolNumberValueOf(const GDataObject &object, const GDataClass &cls)
{
    const auto value = object.objectForExtensionClass<GDataValueConstruct>(cls);
    return value ? value->boolNumberValue() : std::nullopt;
}

void setValueStringOf(GDataObject &object, const GDataClass &cls, const QString &value)
{
    // The class is used twice, to build the element and to name the slot it goes into. Both must
    // be the same one the getter asks for, or the value would not be found again. A null string
    // gives a null object for the slot.
    object.setObjectForExtensionClass(GDataValueConstruct::valueWithString(cls, value), cls);
}

void setDateTimeValueOf(GDataObject &object, const GDataClass &cls, const std::optional<GDataDateTime> &value)
{
    object.setObjectForExtensionClass(GDataValueConstruct::valueWithDateTime(cls, value), cls);
}

void setNumberValueOf(GDataObject &object, const GDataClass &cls, std::optional<long long> value)
{
    // The optional passes straight through, since valueWithNumber itself turns an empty one into
    // null.
    object.setObjectForExtensionClass(GDataValueConstruct::valueWithNumber(cls, value), cls);
}

void setBoolValueOf(GDataObject &object, const GDataClass &cls, std::optional<bool> value)
{
    // The test stands here because valueWithBool takes a plain bool and has no way to say "no
    // value".
    object.setObjectForExtensionClass(value ? GDataValueConstruct::valueWithBool(cls, *value) : nullptr, cls);
}

// Persons

std::shared_ptr<GDataPerson> GDataPerson::personWithName(const QString &name, const QString &email, const GDataClass &cls)
{
    // Name and email become child elements of the person, not attributes. A null argument creates
    // no child for that part.
    auto person = make<GDataPerson>(cls);
    if (person) {
        person->setName(name);
        person->setEmail(email);
    }
    return person;
}

QString GDataPerson::name() const { return valueStringOf(*this, C::GDataPersonName()); }
void GDataPerson::setName(const QString &name) { setValueStringOf(*this, C::GDataPersonName(), name); }
QString GDataPerson::email() const { return valueStringOf(*this, C::GDataPersonEmail()); }
void GDataPerson::setEmail(const QString &email) { setValueStringOf(*this, C::GDataPersonEmail(), email); }
QString GDataPerson::URI() const { return valueStringOf(*this, C::GDataPersonURI()); }
void GDataPerson::setURI(const QString &uri) { setValueStringOf(*this, C::GDataPersonURI(), uri); }

// Links

std::shared_ptr<GDataLink> GDataLink::linkWithRel(const QString &rel, const QString &type, const QString &href)
{
    // Builds a new link. The overload with a list as its third argument creates nothing and
    // searches instead.
    auto link = make<GDataLink>(C::GDataLink());
    link->setRel(rel);
    link->setType(type);
    link->setHref(href);
    return link;
}

QString GDataLink::rel() const
{
    const QString rel = stringValueForAttribute(QStringLiteral("rel"));
    // Atom reads a link without rel as "alternate". The result is thus never empty, a search for
    // "alternate" also finds links without the attribute, and callers can't see here whether it
    // was written.
    return rel.isEmpty() ? QStringLiteral("alternate") : rel;
}

std::optional<long long> GDataLink::resourceLength() const
{
    const QString text = stringValueForAttribute(QStringLiteral("length"));
    // No length is reported as empty, not as 0, so an unknown size is not mistaken for an empty
    // resource.
    if (text.isEmpty())
        return std::nullopt;
    return tw::longLongValue(text);
}

void GDataLink::setResourceLength(std::optional<long long> length)
{
    // A length of 0 is written as "0"; only an empty optional passes a null string for the
    // attribute.
    setStringValueForAttribute(length ? QString::number(*length) : QString(), QStringLiteral("length"));
}

std::shared_ptr<GDataEntryContent> GDataLink::content() const
{
    // Content carried inside the link itself; it is stored as an ordinary child element, so the
    // base class handles it without an override here.
    return objectForExtensionClass<GDataEntryContent>(C::GDataAtomContent());
}

void GDataLink::setContent(const std::shared_ptr<GDataEntryContent> &content)
{
    setObjectForExtensionClass(content, C::GDataAtomContent());
}

QUrl GDataLink::URL() const
{
    const QString h = href();
    return h.isEmpty() ? QUrl() : QUrl(h);
}

std::shared_ptr<GDataLink> GDataLink::linkWithRel(const QString &rel, const QString &type, const List &links)
{
    // A null rel or type matches any link, and the first link that fits both wins, so list order
    // matters. An empty rel is no wildcard: rel() is never empty, so nothing would match it.
    for (const auto &link : links)
        if ((rel.isNull() || link->rel() == rel) && (type.isNull() || link->type() == type))
            return link;
    return nullptr;
}

std::shared_ptr<GDataLink> GDataLink::linkWithRelAttributeSuffix(const QString &suffix, const List &links)
{
    // Lets callers search by fragment, such as "#parent", whatever namespace precedes it. Every
    // string ends with the empty string, so an empty suffix returns the first link.
    for (const auto &link : links)
        if (link->rel().endsWith(suffix))
            return link;
    return nullptr;
}

QStringList GDataLink::linkNamesFromLinks(const List &links)
{
    QStringList names;
    for (const auto &link : links) {
        const QString rel = link->rel();
        // Keeps what follows the last "#". Without one, lastIndexOf gives -1 and mid(0) returns
        // the whole rel, so "alternate" stays as it is. Names are not made unique.
        names << rel.mid(rel.lastIndexOf(u'#') + 1);
    }
    return names;
}

// Entry and feed links

bool GDataEmbeddingLink::initWithXMLElement(const GDataXMLElement &element, const GDataObjectPtr &parent)
{
    // The base class reads the ordinary attributes and children first; if it fails, no embedded
    // object is created.
    if (!GDataObject::initWithXMLElement(element, parent))
        return false;
    // The embedded entry's (or feed's) kind chooses its class.
    m_embedded = objectForChildOfElement(element, QLatin1String(m_embeddedName), gdataconfig::atomNamespace(), nullptr);
    return true;
}

GDataXMLElement GDataEmbeddingLink::XMLElement() const
{
    // The base class does not know the embedded object, so it is appended here, after whatever the
    // base has written. Without this step a parsed entry or feed would be lost on output.
    GDataXMLElement element = GDataObject::XMLElement();
    if (m_embedded)
        element.addChild(m_embedded->XMLElement());
    return element;
}

bool GDataEmbeddingLink::isEqual(const GDataObject &other) const
{
    const auto *link = dynamic_cast<const GDataEmbeddingLink *>(&other);
    if (!link || !GDataObject::isEqual(other))
        return false;
    // With one side missing, the two are equal only if both are. This also ensures that both
    // pointers are set before they are followed.
    if (!m_embedded || !link->m_embedded)
        return !m_embedded && !link->m_embedded;
    return m_embedded->isEqual(*link->m_embedded);
}

void GDataEmbeddingLink::copyFieldsTo(GDataObject &target) const
{
    GDataObject::copyFieldsTo(target);
    // Goes through copy() instead of sharing the pointer, so the new link gets its own embedded
    // object. The cast is unchecked: the target must be an embedding link.
    static_cast<GDataEmbeddingLink &>(target).m_embedded = m_embedded ? m_embedded->copy() : nullptr;
}

// The embedded object is held under a general type, so this is null when it is missing and also
// when it is not an entry.
std::shared_ptr<GDataEntryBase> GDataEntryLink::entry() const { return std::dynamic_pointer_cast<GDataEntryBase>(m_embedded); }
// Keeps the caller's pointer, not a copy; later changes to that entry show up in the link.
void GDataEntryLink::setEntry(const std::shared_ptr<GDataEntryBase> &entry) { m_embedded = entry; }

// Null when nothing is embedded or the object is not a feed. The link may still have an address to
// fetch the feed from, see URL().
std::shared_ptr<GDataFeedBase> GDataFeedLink::feed() const { return std::dynamic_pointer_cast<GDataFeedBase>(m_embedded); }
void GDataFeedLink::setFeed(const std::shared_ptr<GDataFeedBase> &feed) { m_embedded = feed; }

void GDataFeedLink::setCountHint(std::optional<int> hint)
{
    // A hint of 0 is written as "0"; an empty optional passes a null string for the attribute.
    setStringValueForAttribute(hint ? QString::number(*hint) : QString(), QStringLiteral("countHint"));
}

QUrl GDataFeedLink::URL() const
{
    const QString h = href();
    return h.isEmpty() ? QUrl() : QUrl(h);
}

// Content

std::shared_ptr<GDataEntryContent> GDataEntryContent::contentWithString(const QString &text, const GDataClass &cls)
{
    auto content = make<GDataEntryContent>(cls);
    // Also declares the text content, which a newly made content element has to have before its
    // text is set.
    content->setStringValue(text);
    return content;
}

std::shared_ptr<GDataEntryContent> GDataEntryContent::contentWithSourceURI(const QString &uri, const QString &type,
                                                                           const GDataClass &cls)
{
    auto content = make<GDataEntryContent>(cls);
    // Refers to data held elsewhere, so only address and type are set and no text content is
    // declared.
    content->setSourceURI(uri);
    content->setType(type);
    return content;
}

std::shared_ptr<GDataEntryContent> GDataEntryContent::contentWithXMLValue(const GDataXMLElement &value, const QString &type,
                                                                          const GDataClass &cls)
{
    auto content = make<GDataEntryContent>(cls);
    // Child XML is declared before anything is added, as in setXMLValues and addXMLValue. With a
    // null value the declaration stays and no child is added.
    content->addChildXMLElementsDeclaration();
    content->setType(type);
    if (!value.isNull())
        content->addChildXMLElement(value);
    return content;
}

bool GDataEntryContent::isTextType(const QString &type)
{
    // Decides whether the content is read as text: a missing type, "html" and "text/csv" qualify,
    // "image/png" does not. A missing type counts because Atom's default is text.
    return type.isNull() || type == u"text" || type.startsWith(u"text/") || type == u"html" || type == u"xhtml";
}

void GDataEntryContent::parseAttributesForElement(const GDataXMLElement &element)
{
    // Must run first: type() below reads an attribute that this call parses, and the type decides
    // how the rest of the element is read.
    GDataObject::parseAttributesForElement(element);
    const QString t = type();
    if (isTextType(t)) {
        addContentValueDeclaration();
    } else if (t.startsWith(u"application/atom+xml;")) {
        // The content is itself an entry or feed. The wildcards accept a child of any name and
        // namespace. The prefix includes the semicolon, so "application/atom+xml;type=entry" comes
        // here but the type without a parameter does not.
        m_childObject = objectForChildOfElement(element, QStringLiteral("*"), QStringLiteral("*"), nullptr);
    } else if (t.startsWith(u"application/vnd.google-earth.kml+xml")) {
        // The markup is kept as raw XML children, since it belongs to another schema and has no
        // classes here.
        addChildXMLElementsDeclaration();
    }
}

QUrl GDataEntryContent::sourceURL() const
{
    const QString src = sourceURI();
    return src.isEmpty() ? QUrl() : QUrl(src);
}

// Content is asked for only once it has been declared; content held as an object or as raw XML
// therefore gives a null string.
QString GDataEntryContent::stringValue() const { return hasDeclaredContentValue() ? contentStringValue() : QString(); }

void GDataEntryContent::setStringValue(const QString &text)
{
    // The declaration has to come before the text is set, since content made from a source address
    // or with another type may not have it yet.
    addContentValueDeclaration();
    setContentStringValue(text);
}

void GDataEntryContent::setXMLValues(const QList<GDataXMLElement> &values)
{
    // Declares child XML first, then hands over the whole list; addXMLValue adds a single element
    // instead.
    addChildXMLElementsDeclaration();
    setChildXMLElements(values);
}

void GDataEntryContent::addXMLValue(const GDataXMLElement &value)
{
    addChildXMLElementsDeclaration();
    addChildXMLElement(value);
}

GDataXMLElement GDataEntryContent::XMLElement() const
{
    // The child object is kept outside the generic store, so it has to be appended here to appear
    // in the output.
    GDataXMLElement element = GDataObject::XMLElement();
    if (m_childObject)
        element.addChild(m_childObject->XMLElement());
    return element;
}

bool GDataEntryContent::isEqual(const GDataObject &other) const
{
    const auto *content = dynamic_cast<const GDataEntryContent *>(&other);
    if (!content || !GDataObject::isEqual(other))
        return false;
    // Any two text types pass this test, so a missing type and "html" agree here. That is wider
    // than for text constructs, where "html" matches only itself. Other types must be the same.
    const bool sameType =
        GDataUtilities::equalOrBothNil(type(), content->type()) || (isTextType(type()) && isTextType(content->type()));
    if (!sameType)
        return false;
    // Two contents without a child object are equal at this point; if only one has a child they
    // differ, and the call below is not reached with a null.
    if (!m_childObject || !content->m_childObject)
        return !m_childObject && !content->m_childObject;
    return m_childObject->isEqual(*content->m_childObject);
}

void GDataEntryContent::copyFieldsTo(GDataObject &target) const
{
    GDataObject::copyFieldsTo(target);
    // The child is duplicated through copy(), so the two contents do not share it. The target must
    // be an entry content, as the cast does not check.
    static_cast<GDataEntryContent &>(target).m_childObject = m_childObject ? m_childObject->copy() : nullptr;
}

// Generator

std::shared_ptr<GDataGenerator> GDataGenerator::generatorWithName(const QString &name, const QString &version, const QString &uri)
{
    auto generator = make<GDataGenerator>(C::GDataGenerator());
    // The name is the element's main value; version and address are set beside it.
    generator->setName(name);
    generator->setVersion(version);
    generator->setURI(uri);
    return generator;
}

// Major and minor number joined by a dot, giving "1.12". Compare the parts as integers: as a
// decimal, 1.12 would wrongly sort before 1.9.
QString frameworkVersionString() { return QString::asprintf("%d.%d", 1, 12); }

// Categories

std::shared_ptr<GDataCategory> GDataCategory::categoryWithScheme(const QString &scheme, const QString &term)
{
    auto category = make<GDataCategory>(C::GDataCategory());
    category->setScheme(scheme);
    category->setTerm(term);
    return category;
}

std::shared_ptr<GDataCategory> GDataCategory::categoryWithLabel(const QString &label)
{
    const QString scheme = gdataconfig::labelsScheme();
    // The term repeats the scheme, then "#" and the label. Passing both values to one arg() call
    // fills them in a single pass, so a "%1" inside either one is not replaced again.
    auto category = categoryWithScheme(scheme, QStringLiteral("%1#%2").arg(scheme, label));
    category->setLabel(label);
    return category;
}

GDataCategory::List GDataCategory::categoriesWithScheme(const QString &scheme, const List &categories)
{
    // Exact match on the scheme; use the prefix version for a family of schemes.
    return GDataUtilities::objectsFromArray(categories, scheme, [](const auto &c) { return c->scheme(); });
}

GDataCategory::List GDataCategory::categoriesWithSchemePrefix(const QString &prefix, const List &categories)
{
    List result;
    // Categories without a scheme are skipped explicitly, so even an empty prefix does not select
    // them.
    for (const auto &c : categories)
        if (!c->scheme().isNull() && c->scheme().startsWith(prefix))
            result.append(c);
    return result;
}

QStringList GDataCategory::categoryLabelsFromCategories(const List &categories)
{
    QStringList labels;
    // Keeps the order of first appearance and drops repeats: "starred", "viewed", "starred" gives
    // two labels. Categories without a label are left out.
    for (const auto &c : categories)
        if (!c->label().isNull() && !labels.contains(c->label()))
            labels << c->label();
    return labels;
}

bool GDataCategory::containsCategory(const List &categories, const QString &scheme, const QString &term, const QString &label)
{
    // Each null argument matches anything, and the others must all fit the same category. With all
    // three null, any non-empty list gives true.
    for (const auto &c : categories)
        if ((scheme.isNull() || c->scheme() == scheme) && (term.isNull() || c->term() == term) &&
            (label.isNull() || c->label() == label))
            return true;
    return false;
}

bool GDataCategory::containsCategoryWithLabel(const List &categories, const QString &label)
{
    // The term is passed as null and so is not compared; a null label would match any category of
    // the labels scheme.
    return containsCategory(categories, gdataconfig::labelsScheme(), QString(), label);
}

// Publishing control

std::shared_ptr<GDataAtomPubControl> GDataAtomPubControl::atomPubControl()
{
    auto control = make<GDataAtomPubControl>(C::GDataAtomPubControl());
    // The element can be made apart from an entry, so it brings the "app" prefix it needs.
    control->setNamespaces({{QStringLiteral("app"), gdataconfig::atomPubNamespace()}});
    return control;
}

std::shared_ptr<GDataAtomPubControl> GDataAtomPubControl::atomPubControlWithIsDraft(bool isDraft)
{
    auto control = atomPubControl();
    control->setIsDraft(isDraft);
    return control;
}

bool GDataAtomPubControl::isDraft() const
{
    const auto draft = objectForExtensionClass<GDataValueConstruct>(C::GDataAtomPubDraft());
    // The word is "yes" in any letter case, not "true", so the bool helpers can't be used. A
    // missing element means not a draft.
    return draft && draft->stringValue().compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

void GDataAtomPubControl::setIsDraft(bool isDraft)
{
    // False is expressed by a null object, not by "no", which agrees with isDraft reading a
    // missing element as false.
    setObjectForExtensionClass(isDraft ? GDataValueConstruct::valueWithString(C::GDataAtomPubDraft(), QStringLiteral("yes"))
                                       : nullptr,
                               C::GDataAtomPubDraft());
}

// Batch

GDataObjectPtr GDataBatch::batchOperationWithType(const QString &type)
{
    GDataObjectPtr operation = GDataObject::object(C::GDataBatchOperation());
    // The operation is an attribute, whereas the batch ID below is the element's content; reading
    // code has to look in the matching place.
    operation->setStringValueForAttribute(type, QStringLiteral("type"));
    return operation;
}

GDataObjectPtr GDataBatch::batchIDWithString(const QString &text)
{
    GDataObjectPtr id = GDataObject::object(C::GDataBatchID());
    // The text is kept as given, so an ID can be any string and need not be a number.
    id->setContentStringValue(text);
    return id;
}

GDataObjectPtr GDataBatch::batchStatusWithCode(int code, const QString &reason)
{
    GDataObjectPtr status = GDataObject::object(C::GDataBatchStatus());
    status->setStringValueForAttribute(reason, QStringLiteral("reason"));
    // Code and reason are both attributes; the number is stored as decimal text, so 404 becomes
    // "404".
    status->setStringValueForAttribute(QString::number(code), QStringLiteral("code"));
    return status;
}

// Starts without attributes or content; the caller fills in any details.
GDataObjectPtr GDataBatch::batchInterrupted() { return GDataObject::object(C::GDataBatchInterrupted()); }

// Access-control scope

std::shared_ptr<GDataACLScope> GDataACLScope::scopeWithType(const QString &type, const QString &value)
{
    // Type and value are stored as given. The result is what GDataEntryACL takes as the scope of a
    // rule.
    auto scope = make<GDataACLScope>(C::GDataACLScope());
    scope->setType(type);
    scope->setValue(value);
    return scope;
}

} // namespace tw
