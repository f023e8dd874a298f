#pragma once
// The base of every object that stands for one XML element of a feed. A
// class is a descriptor (GDataClass): its element names, its value kind,
// the attributes, content and children it understands. The object parses an
// element from those declarations, keeps whatever it does not understand,
// and writes, copies, compares and describes itself from them.
//
// Objects are held by std::shared_ptr; the parent is a weak reference and
// every walk up the ancestors tolerates a parent that is gone. Kept unknown
// nodes share the parsed tree (GDataXMLNode), so they stay valid as long as
// the object. One object tree is used by one thread at a time.
//
// Programming errors that server input can reach (two elements where one is
// expected, registry conflicts, undeclared content) are logged and skipped.
#include "gdata/GDataDateTime.h"
#include "gdata/GDataXMLNode.h"
#include "gdata/GTMMIMEDocument.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace tw {

class GDataObject;
struct GDataClass;
using GDataObjectPtr = std::shared_ptr<GDataObject>;
using GDataObjectList = QList<GDataObjectPtr>;
using GDataSurrogates = QHash<const GDataClass *, const GDataClass *>;
using GDataClassMap = QHash<QString, const GDataClass *>;

// Where a value construct keeps its value.
enum class GDataValueKind : quint8 {
    None, // a plain object
    Text, // text construct: element text, "type" and "xml:lang"
    AttributeValue, // "value" attribute
    ElementValue, // element text
    Implicit, // presence only
    BoolValue, // "value" attribute, "true" or "false"
    NameValue, // "value" and "name" attributes
    Attribute, // an XML attribute of its parent (GDataAttribute)
};

// The declared attribute values of one object: a handful of names, kept in a
// small list (a hash table per object would cost more than it saves).
class GDataAttributeValues {
public:
    QString value(const QString &name) const
    {
        for (const auto &[n, v] : m_values)
            if (n == name)
                return v;
        return {};
    }
    bool contains(const QString &name) const { return !value(name).isNull(); }
    void insert(const QString &name, const QString &value);
    void remove(const QString &name)
    {
        m_values.removeIf([&](const auto &p) { return p.first == name; });
    }
    QHash<QString, QString> toHash() const;
    bool operator==(const GDataAttributeValues &other) const; // same names and values, any order

private:
    QList<std::pair<QString, QString>> m_values;
};

// One class of feed object: names, value kind and declarations. Descriptors
// are made once by registerFeedClasses() and read-only afterwards; fields
// left empty are inherited from the base when the table is frozen.
struct GDataClass {
    QString name;
    const GDataClass *base = nullptr;
    QString uri, prefix, localName; // extension names; no local name: not an extension
    QString qualifiedName; // the local name for Atom or no URI, else prefix:local
    QByteArray localNameUtf8;
    GDataObjectPtr (*factory)(const GDataClass &) = nullptr;
    GDataValueKind valueKind = GDataValueKind::None;
    QStringList attributes; // local attributes declared by this class
    bool content = false;
    bool childXML = false;
    QList<QPair<const GDataClass *, bool>> extensions; // children of this class: class, is attribute
    QStringList ignoredForEquality;
    QString standardKind; // the kind term of entries and feeds
    const GDataClass *classForEntries = nullptr;
    const GDataClass *defaultClassForEntries = nullptr;
    QString defaultServiceVersion;
    bool docsVersionRule = false; // core protocol version by the document service's rule

    bool isKindOf(const GDataClass &other) const;
    bool isExtension() const { return !localName.isEmpty(); }
    // Fills inherited fields and the qualified name.
    void finish();
};

struct GDataExtensionDeclaration {
    const GDataClass *parentClass = nullptr;
    const GDataClass *childClass = nullptr;
    bool isAttribute = false;
    bool operator==(const GDataExtensionDeclaration &) const = default;
    QString description() const;
};

struct GDataDeclarationCaches {
    // declaring class -> parent class -> declarations
    QHash<const GDataClass *, QHash<const GDataClass *, QList<GDataExtensionDeclaration>>> extensions;
    // class -> the declared attribute names all its instances share
    QHash<const GDataClass *, std::shared_ptr<QStringList>> attributes;
};

class GDataObject : public std::enable_shared_from_this<GDataObject> {
public:
    explicit GDataObject(const GDataClass &cls) : m_class(&cls) {}
    virtual ~GDataObject() = default;
    GDataObject(const GDataObject &) = delete;
    GDataObject &operator=(const GDataObject &) = delete;

    const GDataClass &gdataClass() const { return *m_class; }
    bool isKindOf(const GDataClass &cls) const { return m_class->isKindOf(cls); }

    // A new empty object of the class (its parse declarations made).
    static GDataObjectPtr object(const GDataClass &cls);
    template <class T> static std::shared_ptr<T> make(const GDataClass &cls) { return std::dynamic_pointer_cast<T>(object(cls)); }
    // An object parsed from an element; with a parent, the parent's version
    // and ignore flag win. Null when the class cannot be made.
    static GDataObjectPtr objectWithXMLElement(const GDataClass &cls, const GDataXMLElement &element,
                                               const GDataObjectPtr &parent, const QString &serviceVersion = {},
                                               const GDataSurrogates &surrogates = {}, bool shouldIgnoreUnknowns = false);

    // Writing
    virtual GDataXMLElement XMLElement() const { return XMLElementWithExtensionsAndDefaultName(QString()); }
    GDataXMLDocument XMLDocument() const;
    GDataXMLElement XMLElementWithExtensionsAndDefaultName(const QString &defaultName) const;
    static void addToElementAttributeValueIfNonNil(GDataXMLElement &element, const QString &value, const QString &name);
    static void addToElementAttributeValueIfNonNil(GDataXMLElement &element, const QString &value, const QString &qualifiedName,
                                                   const QString &uri);
    static void addToElementAttributeValueWithInteger(GDataXMLElement &element, long long value, const QString &name);
    static void addToElementChildWithStringValueIfNonEmpty(GDataXMLElement &element, const QString &value, const QString &name);
    static void addToElementXMLElementForObject(GDataXMLElement &element, const GDataObject *object);
    // Each object of a list of objects (of any object class), in order.
    template <class List> static void addToElementXMLElementsForArray(GDataXMLElement &element, const List &objects)
    {
        for (const auto &object : objects)
            addToElementXMLElementForObject(element, object.get());
    }

    // Media upload hooks: nothing to send here; entries with media answer
    // with the body's streams, its length and the request's headers.
    virtual bool generateContentInputStream(GTMInputStreamFactory *stream, quint64 *length,
                                            QMap<QString, QString> *headers) const;
    virtual QString uploadMIMEType() const { return {}; }
    virtual QByteArray uploadData() const { return {}; }
    virtual bool shouldUploadDataOnly() const { return false; }

    // Parsing helpers; each marks what it reads as parsed.
    GDataObjectPtr objectForChildOfElement(const GDataXMLElement &element, const QString &qualifiedName, const QString &uri,
                                           const GDataClass *cls);
    GDataObjectList objectOrArrayForChildrenOfElement(const GDataXMLElement &element, const QString &qualifiedName,
                                                      const QString &uri, const GDataClass *cls);
    GDataXMLElement childWithQualifiedName(const QString &qualifiedName, const QString &uri, const GDataXMLElement &element);
    static QList<GDataXMLElement> elementsForName(const QString &qualifiedName, const QString &uri,
                                                  const GDataXMLElement &parent);
    static QList<GDataXMLElement> childrenOfElementWithPrefix(const GDataXMLElement &element, const QString &prefix);
    QString stringValueFromElement(const GDataXMLElement &element);
    std::optional<GDataDateTime> dateTimeFromElement(const GDataXMLElement &element);
    std::optional<int> intNumberValueFromElement(const GDataXMLElement &element);
    std::optional<double> doubleNumberValueFromElement(const GDataXMLElement &element);
    GDataXMLNode attributeForName(const QString &name, const GDataXMLElement &element);
    GDataXMLNode attributeForLocalName(const QString &localName, const QString &uri, const GDataXMLElement &element);
    QString stringForAttributeName(const QString &name, const GDataXMLElement &element);
    QString stringForAttributeLocalName(const QString &localName, const QString &uri, const GDataXMLElement &element);
    std::optional<GDataDateTime> dateTimeForAttributeName(const QString &name, const GDataXMLElement &element);
    bool boolForAttributeName(const QString &name, const GDataXMLElement &element);
    std::optional<double> doubleNumberForAttributeName(const QString &name, const GDataXMLElement &element);
    std::optional<int> intNumberForAttributeName(const QString &name, const GDataXMLElement &element);

    // Declarations
    void addExtensionDeclaration(const GDataClass &parentClass, const GDataClass &childClass, bool isAttribute = false);
    void addAttributeExtensionDeclaration(const GDataClass &parentClass, const GDataClass &childClass)
    {
        addExtensionDeclaration(parentClass, childClass, true);
    }
    void removeExtensionDeclaration(const GDataClass &parentClass, const GDataClass &childClass, bool isAttribute = false);
    QList<GDataExtensionDeclaration> extensionDeclarationsForParentClass(const GDataClass &parentClass) const;
    void clearExtensionDeclarationsCache() { m_caches.reset(); }
    std::shared_ptr<GDataDeclarationCaches> declarationCaches() const;
    void addLocalAttributeDeclarations(const QStringList &names);
    void addAttributeDeclarationMarker(const QString &marker);
    void addContentValueDeclaration();
    bool hasDeclaredContentValue() const;
    void addChildXMLElementsDeclaration();
    bool hasDeclaredChildXMLElements() const;
    QStringList attributeDeclarations() const { return m_attributeDeclarations ? *m_attributeDeclarations : QStringList(); }

    // Extensions (child elements and attribute classes), in insertion order.
    GDataObjectList objectsForExtensionClass(const GDataClass &cls) const;
    GDataObjectPtr objectForExtensionClass(const GDataClass &cls) const;
    template <class T> std::shared_ptr<T> objectForExtensionClass(const GDataClass &cls) const
    {
        return std::dynamic_pointer_cast<T>(objectForExtensionClass(cls));
    }
    template <class T> QList<std::shared_ptr<T>> objectsForExtensionClass(const GDataClass &cls) const
    {
        QList<std::shared_ptr<T>> result;
        for (const GDataObjectPtr &o : objectsForExtensionClass(cls))
            if (auto t = std::dynamic_pointer_cast<T>(o))
                result.append(t);
        return result;
    }
    QString attributeValueForExtensionClass(const GDataClass &cls) const;
    void setAttributeValueForExtensionClass(const QString &value, const GDataClass &cls);
    void setObjectForExtensionClass(const GDataObjectPtr &object, const GDataClass &cls);
    void setObjectsForExtensionClass(const GDataObjectList &objects, const GDataClass &cls);
    void addObjectForExtensionClass(const GDataObjectPtr &object, const GDataClass &cls);
    void removeObjectForExtensionClass(const GDataObject &object, const GDataClass &cls);
    static QString qualifiedNameForExtensionClass(const GDataClass &cls) { return cls.qualifiedName; }

    // Declared attributes
    QString stringValueForAttribute(const QString &name) const { return m_attributes.value(name); }
    std::optional<int> intNumberForAttribute(const QString &name) const;
    std::optional<double> doubleNumberForAttribute(const QString &name) const;
    std::optional<long long> longLongNumberForAttribute(const QString &name) const;
    std::optional<double> decimalNumberForAttribute(const QString &name) const;
    std::optional<GDataDateTime> dateTimeForAttribute(const QString &name) const;
    bool boolValueForAttribute(const QString &name, bool defaultValue) const;
    void setStringValueForAttribute(const QString &value, const QString &name);
    void setBoolValueForAttribute(bool value, bool defaultValue, const QString &name);
    void setExplicitBoolValueForAttribute(bool value, const QString &name);
    void setDecimalNumberValueForAttribute(std::optional<double> value, const QString &name);
    void setDateTimeValueForAttribute(const std::optional<GDataDateTime> &value, const QString &name);
    QStringList attributesIgnoredForEquality() const;
    QHash<QString, QString> attributes() const { return m_attributes.toHash(); }

    // Content and kept child XML
    void setContentStringValue(const QString &value);
    QString contentStringValue() const;
    QList<GDataXMLElement> childXMLElements() const { return m_childXMLElements; }
    void setChildXMLElements(const QList<GDataXMLElement> &elements) { m_childXMLElements = elements; }
    void addChildXMLElement(const GDataXMLElement &element) { m_childXMLElements.append(element); }

    // Namespaces (prefix -> URI; the default namespace has the empty prefix)
    QMap<QString, QString> namespaces() const { return m_namespaces; }
    void setNamespaces(const QMap<QString, QString> &namespaces) { m_namespaces = namespaces; }
    void addNamespaces(const QMap<QString, QString> &namespaces);
    QMap<QString, QString> completeNamespaces() const;
    void pruneInheritedNamespaces();
    static QMap<QString, QString> dictionaryForElementNamespaces(const GDataXMLElement &element);

    // Versions, user data and properties
    QString serviceVersion() const;
    void setServiceVersion(const QString &version);
    bool isServiceVersionAtLeast(const QString &version) const;
    bool isServiceVersionAtMost(const QString &version) const;
    QString coreProtocolVersion() const;
    bool isCoreProtocolVersion1() const;
    static QString coreProtocolVersionForServiceVersion(const GDataClass &cls, const QString &serviceVersion);
    QVariant userData() const { return m_userData; }
    void setUserData(const QVariant &data) { m_userData = data; }
    QVariantMap properties() const { return m_properties; }
    void setProperties(const QVariantMap &properties) { m_properties = properties; }
    void setProperty(const QVariant &value, const QString &key);
    QVariant propertyForKey(const QString &key) const { return m_properties.value(key); }

    // Plain accessors
    QString elementName() const { return m_elementName; }
    void setElementName(const QString &name) { m_elementName = name; }
    GDataObjectPtr parent() const { return m_parent.lock(); }
    void setParent(const GDataObjectPtr &parent) { m_parent = parent; }
    QList<GDataXMLNode> unknownChildren() const { return m_unknownChildren; }
    void setUnknownChildren(const QList<GDataXMLNode> &nodes) { m_unknownChildren = nodes; }
    QList<GDataXMLNode> unknownAttributes() const { return m_unknownAttributes; }
    void setUnknownAttributes(const QList<GDataXMLNode> &nodes) { m_unknownAttributes = nodes; }
    GDataSurrogates surrogates() const { return m_surrogates; }
    void setSurrogates(const GDataSurrogates &surrogates) { m_surrogates = surrogates; }
    bool shouldIgnoreUnknowns() const { return m_shouldIgnoreUnknowns; }
    void setShouldIgnoreUnknowns(bool ignore) { m_shouldIgnoreUnknowns = ignore; }

    // Class registry
    static void registerClass(const GDataClass &cls, GDataClassMap &map, const QString &scheme, const QString &term);
    static const GDataClass *classForCategory(const QString &scheme, const QString &term, const GDataClassMap &map);
    // The class for a child element, chosen by this object's class.
    static const GDataClass *objectClassForXMLElement(const GDataClass &receiver, const GDataXMLElement &element);
    const GDataClass *classOrSurrogateForClass(const GDataClass &cls) const;

    // Description, equality, copy
    virtual QString description() const;
    virtual QStringList itemsForDescription() const;
    virtual bool isEqual(const GDataObject &other) const;
    GDataObjectPtr copy() const;
    template <class T> std::shared_ptr<T> copyAs() const { return std::dynamic_pointer_cast<T>(copy()); }

protected:
    virtual void init();
    virtual bool initWithXMLElement(const GDataXMLElement &element, const GDataObjectPtr &parent);
    virtual void addExtensionDeclarations();
    virtual void addParseDeclarations();
    virtual void parseAttributesForElement(const GDataXMLElement &element);
    virtual void copyFieldsTo(GDataObject &target) const;

    void markParsed(const GDataXMLNode &node);
    void markParsed(const QList<GDataXMLElement> &elements);
    static QString contentMarker();
    static QString childXMLMarker();

private:
    void parseExtensionsForElement(const GDataXMLElement &element);
    void parseContentValueForElement(const GDataXMLElement &element);
    void keepChildXMLElementsForElement(const GDataXMLElement &element);
    void ensureObjectHasXMLName(GDataObject &object, const GDataClass &cls) const;
    struct Slot {
        const GDataClass *cls;
        GDataObjectList objects;
        bool isArray;
    };
    Slot *slotFor(const GDataClass &cls);
    const Slot *slotFor(const GDataClass &cls) const;
    bool extensionsEqual(const GDataObject &other) const;
    bool attributesEqual(const GDataObject &other) const;

    const GDataClass *m_class;
    QString m_elementName;
    std::weak_ptr<GDataObject> m_parent;
    QMap<QString, QString> m_namespaces;
    std::shared_ptr<GDataDeclarationCaches> m_caches;
    std::shared_ptr<QStringList> m_attributeDeclarations;
    QList<Slot> m_extensions;
    GDataAttributeValues m_attributes;
    QString m_contentValue;
    QList<GDataXMLElement> m_childXMLElements;
    QList<GDataXMLNode> m_unknownChildren;
    QList<GDataXMLNode> m_unknownAttributes;
    bool m_shouldIgnoreUnknowns = false;
    GDataSurrogates m_surrogates;
    QString m_serviceVersion;
    mutable QString m_coreProtocolVersion;
    QVariant m_userData;
    QVariantMap m_properties;
};

// An extension that is an XML attribute of its parent (gd:etag and the like).
class GDataAttribute : public GDataObject {
public:
    using GDataObject::GDataObject;
    static std::shared_ptr<GDataAttribute> attributeWithValue(const GDataClass &cls, const QString &value);
    QString stringValue() const { return m_value; }
    void setStringValue(const QString &value) { m_value = value; }
    bool isEqual(const GDataObject &other) const override;
    QString description() const override;

protected:
    void copyFieldsTo(GDataObject &target) const override;

private:
    QString m_value;
};

} // namespace tw
