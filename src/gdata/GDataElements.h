/*
 * Gives parsed XML elements typed accessors over the generic storage of GDataObject. Most
 * accessors here are thin: a getter or setter names an XML attribute, the element text or a child,
 * and the base object holds the data, so there is no second copy to keep in step. Objects are
 * built by static factories or parsed from XML, and the descriptor passed in as a GDataClass says
 * which element an instance stands for. Embedding links and entry content are the exceptions: they
 * hold an object in a field of their own, and so override writing, comparing, copying and part of
 * parsing.
 */
#pragma once
// The element classes with behaviour of their own: text and value
// constructs, persons, links, content, generator, categories, the
// publishing control, batch elements and access-control scopes. Every other
// element class is a descriptor (GDataClasses.h) on one of these.
#include "gdata/GDataClasses.h"

#include <QUrl>

namespace tw {

// The text lives in the element content, while language and type are attributes, so setting one
// leaves the others untouched. The class adds no fields of its own.
class GDataTextConstruct : public GDataObject {
public:
    using GDataObject::GDataObject;
    // The descriptor is a parameter because one C++ class serves several elements; it fixes which
    // element the new object is, and the text only fills it.
    static std::shared_ptr<GDataTextConstruct> textConstructWithString(const GDataClass &cls, const QString &text);
    QString stringValue() const { return contentStringValue(); }
    void setStringValue(const QString &text) { setContentStringValue(text); }
    QString lang() const { return stringValueForAttribute(QStringLiteral("xml:lang")); }
    void setLang(const QString &lang) { setStringValueForAttribute(lang, QStringLiteral("xml:lang")); }
    QString type() const { return stringValueForAttribute(QStringLiteral("type")); }
    void setType(const QString &type) { setStringValueForAttribute(type, QStringLiteral("type")); }
    static bool isTypeEqualToText(const QString &type);
    bool isEqual(const GDataObject &other) const override;
};

// The value of one element: in its "value" attribute, its text, or its presence.
class GDataValueConstruct : public GDataObject {
public:
    using GDataObject::GDataObject;
    static std::shared_ptr<GDataValueConstruct> valueWithString(const GDataClass &cls, const QString &value);
    static std::shared_ptr<GDataValueConstruct> valueWithLongLong(const GDataClass &cls, long long value);
    // An empty optional stands for "no number", which the plain long long factory above cannot
    // express, since there 0 is a real value.
    static std::shared_ptr<GDataValueConstruct> valueWithNumber(const GDataClass &cls, std::optional<long long> value);
    static std::shared_ptr<GDataValueConstruct> valueWithDouble(const GDataClass &cls, double value);
    static std::shared_ptr<GDataValueConstruct> valueWithBool(const GDataClass &cls, bool value);
    static std::shared_ptr<GDataValueConstruct> valueWithDateTime(const GDataClass &cls,
                                                                  const std::optional<GDataDateTime> &value);
    // Pairs the value with a name, the second property that name() and setName() expose; the other
    // factories take no name.
    static std::shared_ptr<GDataValueConstruct> valueWithName(const GDataClass &cls, const QString &name, const QString &value);
    static std::shared_ptr<GDataValueConstruct> implicitValue(const GDataClass &cls);

    QString attributeName() const; // "value", or null when the value is the element text
    QString stringValue() const;
    void setStringValue(const QString &value);
    // The plain getters cannot report a missing value, as their return type has no room for it.
    // Use the optional forms, such as intNumberValue(), where absent and 0 must be told apart.
    int intValue() const;
    std::optional<int> intNumberValue() const;
    long long longLongValue() const;
    std::optional<long long> longLongNumberValue() const;
    // Falls back to 0.0 when doubleNumberValue() is empty, so a missing value and a stored 0 both
    // give 0.0 here.
    double doubleValue() const { return doubleNumberValue().value_or(0.0); }
    std::optional<double> doubleNumberValue() const;
    void setDoubleValue(double value);
    bool boolValue() const;
    std::optional<bool> boolNumberValue() const;
    // Passes the word "true" or "false" to setStringValue(), so a bool is stored by the same route
    // as a string. False is passed on as text and not as a null string, which keeps it distinct
    // from having no value.
    void setBoolValue(bool value) { setStringValue(QString::fromLatin1(value ? "true" : "false")); }
    std::optional<GDataDateTime> dateTimeValue() const;
    void setDateTimeValue(const std::optional<GDataDateTime> &value);
    QString name() const;
    void setName(const QString &name);

protected:
    void addParseDeclarations() override;
};

// The value of an object's single value-construct extension of that class
// (nil when absent), and setters that store one (nil removes it).
QString valueStringOf(const GDataObject &object, const GDataClass &cls);
std::optional<GDataDateTime> dateTimeValueOf(const GDataObject &object, const GDataClass &cls);
// The result is optional so that a missing extension differs from one holding 0. For example, an
// empty result means nothing was stored, while a result of 0 means that a zero was.
std::optional<int> intNumberValueOf(const GDataObject &object, const GDataClass &cls);
std::optional<long long> longLongNumberValueOf(const GDataObject &object, const GDataClass &cls);
// Three outcomes are possible: empty, false and true. Testing the optional itself in an if
// statement asks whether a value is present, not whether it is true.
std::optional<bool> boolNumberValueOf(const GDataObject &object, const GDataClass &cls);
void setValueStringOf(GDataObject &object, const GDataClass &cls, const QString &value);
void setDateTimeValueOf(GDataObject &object, const GDataClass &cls, const std::optional<GDataDateTime> &value);
// Serves both int and long long values: an optional int converts implicitly to an optional long
// long, and an empty one stays empty, so it still removes the extension.
void setNumberValueOf(GDataObject &object, const GDataClass &cls, std::optional<long long> value);
void setBoolValueOf(GDataObject &object, const GDataClass &cls, std::optional<bool> value);

// Name, email and URI are reached through functions defined out of line, unlike the language,
// which is a plain attribute of the person element itself.
class GDataPerson : public GDataObject {
public:
    using GDataObject::GDataObject;
    // The default descriptor suits a plain person; pass another one when the person plays the part
    // of a different element, since the descriptor decides what the object is.
    static std::shared_ptr<GDataPerson> personWithName(const QString &name, const QString &email,
                                                       const GDataClass &cls = GDataClasses::GDataPerson());
    QString name() const;
    void setName(const QString &name);
    QString email() const;
    void setEmail(const QString &email);
    QString URI() const;
    void setURI(const QString &uri);
    // Read from the person element, so the language is set once for the person and not separately
    // on whatever holds the name.
    QString nameLang() const { return stringValueForAttribute(QStringLiteral("xml:lang")); }
    void setNameLang(const QString &lang) { setStringValueForAttribute(lang, QStringLiteral("xml:lang")); }
};

// Declared ahead because GDataLink hands out shared pointers to it before its definition further
// down. A pointer to an incomplete type is enough for those declarations.
class GDataEntryContent;

// Everything but the content is held in attributes. The static functions that take a List work on
// links the caller already has and need no GDataLink instance.
class GDataLink : public GDataObject {
public:
    using GDataObject::GDataObject;
    // Builds a new link. The overload of the same name further down searches a list instead, and
    // only the type of the third argument, string or List, selects between them.
    static std::shared_ptr<GDataLink> linkWithRel(const QString &rel, const QString &type, const QString &href);
    // Because of this default, rel() can differ from the stored attribute: after setRel() with an
    // empty string it gives "alternate". Read the attribute directly to learn whether a relation
    // was really present.
    QString rel() const; // "alternate" when absent or empty
    void setRel(const QString &rel) { setStringValueForAttribute(rel, QStringLiteral("rel")); }
    QString type() const { return stringValueForAttribute(QStringLiteral("type")); }
    void setType(const QString &type) { setStringValueForAttribute(type, QStringLiteral("type")); }
    QString href() const { return stringValueForAttribute(QStringLiteral("href")); }
    void setHref(const QString &href) { setStringValueForAttribute(href, QStringLiteral("href")); }
    QString hrefLang() const { return stringValueForAttribute(QStringLiteral("hrefLang")); }
    void setHrefLang(const QString &lang) { setStringValueForAttribute(lang, QStringLiteral("hrefLang")); }
    QString title() const { return stringValueForAttribute(QStringLiteral("title")); }
    void setTitle(const QString &title) { setStringValueForAttribute(title, QStringLiteral("title")); }
    QString titleLang() const { return stringValueForAttribute(QStringLiteral("xml:lang")); }
    void setTitleLang(const QString &lang) { setStringValueForAttribute(lang, QStringLiteral("xml:lang")); }
    // Optional, so that a link that states no length is distinct from one that states a length of
    // 0.
    std::optional<long long> resourceLength() const;
    void setResourceLength(std::optional<long long> length);
    // Goes through the attribute's extension class and not a literal name as the accessors above
    // do, so the descriptor decides which attribute is meant. Getter and setter must use the same
    // descriptor.
    QString ETag() const { return attributeValueForExtensionClass(GDataClasses::GDataETagAttribute()); }
    void setETag(const QString &tag) { setAttributeValueForExtensionClass(tag, GDataClasses::GDataETagAttribute()); }
    std::shared_ptr<GDataEntryContent> content() const;
    void setContent(const std::shared_ptr<GDataEntryContent> &content);
    QUrl URL() const;

    using List = QList<std::shared_ptr<GDataLink>>;
    // First link of the relation and type (null: any).
    static std::shared_ptr<GDataLink> linkWithRel(const QString &rel, const QString &type, const List &links);
    static std::shared_ptr<GDataLink> linkWithRelAttributeSuffix(const QString &suffix, const List &links);
    static QStringList linkNamesFromLinks(const List &links);
};

// Forward declarations keep the entry and feed headers out of this one. Code that uses the object
// returned by entry() or feed() has to include the full definition itself.
class GDataEntryBase;
class GDataFeedBase;

// gd:entryLink and gd:feedLink: a reference that may embed what it refers to.
class GDataEmbeddingLink : public GDataObject {
public:
    QString href() const { return stringValueForAttribute(QStringLiteral("href")); }
    void setHref(const QString &href) { setStringValueForAttribute(href, QStringLiteral("href")); }
    QString rel() const { return stringValueForAttribute(QStringLiteral("rel")); }
    void setRel(const QString &rel) { setStringValueForAttribute(rel, QStringLiteral("rel")); }
    // An absent attribute reads as false. The setter is given the same default, so the two false
    // arguments have to change together, or a link would read back differently from how it was
    // set.
    bool isReadOnly() const { return boolValueForAttribute(QStringLiteral("readOnly"), false); }
    void setIsReadOnly(bool readOnly) { setBoolValueForAttribute(readOnly, false, QStringLiteral("readOnly")); }
    // The base class knows nothing of m_embedded, so writing, comparing, parsing and copying are
    // each overridden here. A field added to this class needs the same four places considered, or
    // it would be lost on output or on copying.
    GDataXMLElement XMLElement() const override;
    bool isEqual(const GDataObject &other) const override;

protected:
    // Protected, so only subclasses can supply the embedded name. The pointer is stored without
    // copying the characters, so it must outlive the object; both subclasses pass string literals,
    // which last for the whole program.
    GDataEmbeddingLink(const GDataClass &cls, const char *embeddedName) : GDataObject(cls), m_embeddedName(embeddedName) {}
    // Common body of the two public factories. T makes the result the concrete link type without a
    // cast: entryLinkWithHref(h, true) instantiates it with GDataEntryLink, then sets the href to
    // h and the read-only flag to true. No embedded object is set, so the link starts as a pure
    // reference.
    template <class T> static std::shared_ptr<T> linkWithHref(const GDataClass &cls, const QString &href, bool isReadOnly)
    {
        auto link = make<T>(cls);
        link->setHref(href);
        link->setIsReadOnly(isReadOnly);
        return link;
    }
    bool initWithXMLElement(const GDataXMLElement &element, const GDataObjectPtr &parent) override;
    void copyFieldsTo(GDataObject &target) const override;

    // Held by its base type so that one field can serve an entry or a feed; the subclasses put
    // typed accessors in front of it.
    GDataObjectPtr m_embedded;

private:
    // Not owned. Each concrete constructor sets it, "entry" or "feed", so it depends on the class
    // and never on the instance.
    const char *m_embeddedName;
};

class GDataEntryLink : public GDataEmbeddingLink {
public:
    // Written out because the base constructor needs two arguments. Fixing the second here leaves
    // a constructor that takes only the descriptor, the same shape the other element classes
    // inherit.
    explicit GDataEntryLink(const GDataClass &cls) : GDataEmbeddingLink(cls, "entry") {}
    static std::shared_ptr<GDataEntryLink> entryLinkWithHref(const QString &href, bool isReadOnly)
    {
        return linkWithHref<GDataEntryLink>(GDataClasses::GDataEntryLink(), href, isReadOnly);
    }
    std::shared_ptr<GDataEntryBase> entry() const;
    void setEntry(const std::shared_ptr<GDataEntryBase> &entry);
};

class GDataFeedLink : public GDataEmbeddingLink {
public:
    explicit GDataFeedLink(const GDataClass &cls) : GDataEmbeddingLink(cls, "feed") {}
    static std::shared_ptr<GDataFeedLink> feedLinkWithHref(const QString &href, bool isReadOnly)
    {
        return linkWithHref<GDataFeedLink>(GDataClasses::GDataFeedLink(), href, isReadOnly);
    }
    // Empty when there is no count to report, which is different from a hint of 0.
    std::optional<int> countHint() const { return intNumberForAttribute(QStringLiteral("countHint")); }
    void setCountHint(std::optional<int> hint);
    std::shared_ptr<GDataFeedBase> feed() const;
    void setFeed(const std::shared_ptr<GDataFeedBase> &feed);
    QUrl URL() const;
};

// Atom content; what its body is depends on its "type".
class GDataEntryContent : public GDataObject {
public:
    using GDataObject::GDataObject;
    static std::shared_ptr<GDataEntryContent> contentWithString(const QString &text,
                                                                const GDataClass &cls = GDataClasses::GDataAtomContent());
    // Refers to content held elsewhere: the URI goes with the "src" attribute, while the other two
    // factories take the body itself.
    static std::shared_ptr<GDataEntryContent> contentWithSourceURI(const QString &uri, const QString &type,
                                                                   const GDataClass &cls = GDataClasses::GDataAtomContent());
    static std::shared_ptr<GDataEntryContent> contentWithXMLValue(const GDataXMLElement &value, const QString &type,
                                                                  const GDataClass &cls = GDataClasses::GDataAtomContent());
    QString type() const { return stringValueForAttribute(QStringLiteral("type")); }
    void setType(const QString &type) { setStringValueForAttribute(type, QStringLiteral("type")); }
    QString lang() const { return stringValueForAttribute(QStringLiteral("xml:lang")); }
    void setLang(const QString &lang) { setStringValueForAttribute(lang, QStringLiteral("xml:lang")); }
    QString sourceURI() const { return stringValueForAttribute(QStringLiteral("src")); }
    void setSourceURI(const QString &uri) { setStringValueForAttribute(uri, QStringLiteral("src")); }
    QUrl sourceURL() const;
    QString stringValue() const;
    void setStringValue(const QString &text);
    // Returns the stored pointer, not a copy, so changes made through it alter this content's
    // child.
    GDataObjectPtr childObject() const { return m_childObject; }
    // Replaces only the child pointer; type, text and XML values stay as they were. A caller
    // switching from one kind of body to another has to bring the type into line itself.
    void setChildObject(const GDataObjectPtr &object) { m_childObject = object; }
    // These are the base object's child elements, kept apart from m_childObject, so setting a
    // child object does not make it appear in this list.
    QList<GDataXMLElement> XMLValues() const { return childXMLElements(); }
    void setXMLValues(const QList<GDataXMLElement> &values);
    void addXMLValue(const GDataXMLElement &value);
    static bool isTextType(const QString &type);
    // Overridden together with isEqual() and copyFieldsTo() because m_childObject lies outside the
    // base object's storage; the three must agree on how it is treated.
    GDataXMLElement XMLElement() const override;
    bool isEqual(const GDataObject &other) const override;

protected:
    // Hooks parsing at the attribute step, whereas the embedding links override
    // initWithXMLElement(). The body can only be interpreted once "type" is known, and that is an
    // attribute.
    void parseAttributesForElement(const GDataXMLElement &element) override;
    void copyFieldsTo(GDataObject &target) const override;

private:
    GDataObjectPtr m_childObject;
};

// The name is the element text, while version and URI are attributes, so replacing the name does
// not disturb them.
class GDataGenerator : public GDataObject {
public:
    using GDataObject::GDataObject;
    static std::shared_ptr<GDataGenerator> generatorWithName(const QString &name, const QString &version, const QString &uri);
    QString name() const { return contentStringValue(); }
    void setName(const QString &name) { setContentStringValue(name); }
    QString version() const { return stringValueForAttribute(QStringLiteral("version")); }
    void setVersion(const QString &version) { setStringValueForAttribute(version, QStringLiteral("version")); }
    QString URI() const { return stringValueForAttribute(QStringLiteral("uri")); }
    void setURI(const QString &uri) { setStringValueForAttribute(uri, QStringLiteral("uri")); }
};

// The framework version written into user agents: "1.12".
QString frameworkVersionString();

// Scheme, term and label are independent attributes, and setting one never fills in another. A
// List holds shared pointers, so copying a list leaves both copies pointing at the same
// categories, and an edit through one shows in the other.
class GDataCategory : public GDataObject {
public:
    using GDataObject::GDataObject;
    using List = QList<std::shared_ptr<GDataCategory>>;
    static std::shared_ptr<GDataCategory> categoryWithScheme(const QString &scheme, const QString &term);
    // Takes a label alone, for categories that a user names, in contrast to the scheme and term
    // pair above.
    static std::shared_ptr<GDataCategory> categoryWithLabel(const QString &label);
    QString scheme() const { return stringValueForAttribute(QStringLiteral("scheme")); }
    void setScheme(const QString &scheme) { setStringValueForAttribute(scheme, QStringLiteral("scheme")); }
    QString term() const { return stringValueForAttribute(QStringLiteral("term")); }
    void setTerm(const QString &term) { setStringValueForAttribute(term, QStringLiteral("term")); }
    QString label() const { return stringValueForAttribute(QStringLiteral("label")); }
    void setLabel(const QString &label) { setStringValueForAttribute(label, QStringLiteral("label")); }
    QString labelLang() const { return stringValueForAttribute(QStringLiteral("xml:lang")); }
    void setLabelLang(const QString &lang) { setStringValueForAttribute(lang, QStringLiteral("xml:lang")); }

    static List categoriesWithScheme(const QString &scheme, const List &categories);
    static List categoriesWithSchemePrefix(const QString &prefix, const List &categories);
    static QStringList categoryLabelsFromCategories(const List &categories);
    static bool containsCategory(const List &categories, const QString &scheme, const QString &term, const QString &label);
    static bool containsCategoryWithLabel(const List &categories, const QString &label);
};

// Wraps the draft state of an entry as a single bool.
class GDataAtomPubControl : public GDataObject {
public:
    using GDataObject::GDataObject;
    static std::shared_ptr<GDataAtomPubControl> atomPubControl();
    static std::shared_ptr<GDataAtomPubControl> atomPubControlWithIsDraft(bool isDraft);
    // With only two results, a control that carries no draft setting cannot be told apart here
    // from one with a definite answer.
    bool isDraft() const;
    void setIsDraft(bool isDraft);
};

// Batch elements: operation ("type"), id (text), status ("code", "reason",
// "content-type", text) and interrupted ("reason", "success", "failures",
// "parsed", "content-type", text).
struct GDataBatch {
    // Like the other batch factories, returns a generic object pointer, since batch elements have
    // no C++ class of their own; their attributes are reached by name through GDataObject.
    static GDataObjectPtr batchOperationWithType(const QString &type);
    static GDataObjectPtr batchIDWithString(const QString &text);
    static GDataObjectPtr batchStatusWithCode(int code, const QString &reason);
    static GDataObjectPtr batchInterrupted();
};

// Holds three attributes and no text or fields of its own. The factory takes only type and value,
// so a name has to be added afterwards with setName().
class GDataACLScope : public GDataObject {
public:
    using GDataObject::GDataObject;
    static std::shared_ptr<GDataACLScope> scopeWithType(const QString &type, const QString &value);
    QString type() const { return stringValueForAttribute(QStringLiteral("type")); }
    void setType(const QString &type) { setStringValueForAttribute(type, QStringLiteral("type")); }
    QString value() const { return stringValueForAttribute(QStringLiteral("value")); }
    void setValue(const QString &value) { setStringValueForAttribute(value, QStringLiteral("value")); }
    QString name() const { return stringValueForAttribute(QStringLiteral("name")); }
    void setName(const QString &name) { setStringValueForAttribute(name, QStringLiteral("name")); }
};

} // namespace tw
