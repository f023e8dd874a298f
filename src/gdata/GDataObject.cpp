/*
 * Turns XML elements into objects and back, guided by class descriptors that say which children,
 * attributes and content a class takes. objectWithXMLElement creates an object, and
 * initWithXMLElement first lists all children and attributes as unknown; each parsing step then
 * strikes off what it understands, so the rest can be written back. Children are parsed
 * recursively with this object as parent and borrow its declaration caches.
 * XMLElementWithExtensionsAndDefaultName writes the same fields out again. A registry keyed by
 * category picks the class of feeds and entries.
 */
#include "gdata/GDataObject.h"
#include "gdata/GDataLogging.h"

#include "gdata/GDataClasses.h"
#include "gdata/GDataConfig.h"
#include "gdata/GDataUtilities.h"
#include "platform/core/Values.h"

#include <QDebug>
#include <QSet>

#include <libxml/tree.h>

namespace tw {

namespace {

const QString &atomURI()
{
    // Built once and returned by reference, since this URI is compared again and again while
    // parsing.
    static const QString uri = gdataconfig::atomNamespace();
    return uri;
}

// Only logs. The caller carries on with a fallback, such as a null element or an ignored value.
void programmingError(const QString &message) { qCWarning(lcGData).noquote() << "GDataObject:" << message; }

} // namespace

// GDataAttributeValues

void GDataAttributeValues::insert(const QString &name, const QString &value)
{
    // A linear search keeps the order of insertion and updates a repeated name in place: inserting
    // a=1, b=2, a=3 leaves a=3, b=2.
    for (auto &[n, v] : m_values) {
        if (n == name) {
            v = value;
            return;
        }
    }
    m_values.append({name, value});
}

QHash<QString, QString> GDataAttributeValues::toHash() const
{
    QHash<QString, QString> hash;
    for (const auto &[n, v] : m_values)
        hash.insert(n, v);
    return hash;
}

bool GDataAttributeValues::operator==(const GDataAttributeValues &other) const
{
    // insert() keeps names unique, so with equal sizes it is enough to look up this side's names
    // in the other. The order of the names doesn't matter.
    if (m_values.size() != other.m_values.size())
        return false;
    // QString's == treats null and empty as equal, so the isNull test is what keeps an empty value
    // here from matching a name the other side lacks.
    for (const auto &[n, v] : m_values)
        if (other.value(n) != v || other.value(n).isNull())
            return false;
    return true;
}

// GDataClass

bool GDataClass::isKindOf(const GDataClass &other) const
{
    // Descriptors are compared by address, so a class must have a single descriptor object. A
    // class counts as a kind of itself.
    for (const GDataClass *c = this; c; c = c->base)
        if (c == &other)
            return true;
    return false;
}

void GDataClass::finish()
{
    // Only settings the class leaves unset are taken from the base. The base must be finished
    // before its derived classes: if A has a factory, B derives from A and C from B, then C gets
    // it only once B has copied it.
    if (base) {
        if (!factory)
            factory = base->factory;
        if (valueKind == GDataValueKind::None)
            valueKind = base->valueKind;
        if (ignoredForEquality.isEmpty())
            ignoredForEquality = base->ignoredForEquality;
        if (!classForEntries)
            classForEntries = base->classForEntries;
        if (!defaultClassForEntries)
            defaultClassForEntries = base->defaultClassForEntries;
        if (defaultServiceVersion.isEmpty())
            defaultServiceVersion = base->defaultServiceVersion;
        // The rule can only be switched on along the chain; a derived class can't switch off what
        // its base has set.
        docsVersionRule = docsVersionRule || base->docsVersionRule;
    }
    // Kept as UTF-8 because hasChildNamed compares it directly with libxml2's names.
    localNameUtf8 = localName.toUtf8();
    // Atom names stay without a prefix because Atom is the default namespace. For example, prefix
    // "batch" and local name "id" give "batch:id", while an Atom "title" stays "title".
    if (isExtension())
        qualifiedName = (uri.isEmpty() || uri == atomURI() || prefix.isEmpty()) ? localName : prefix + u':' + localName;
}

QString GDataExtensionDeclaration::description() const
{
    return QStringLiteral("GDataExtensionDeclaration: {%1 can contain %2}%3")
        .arg(parentClass ? parentClass->name : QString(), childClass ? childClass->name : QString(),
             isAttribute ? QStringLiteral(" (attribute)") : QString());
}

// Creation and parsing

GDataObjectPtr GDataObject::object(const GDataClass &cls)
{
    // Runs before the descriptor's factory is read, and must stay ahead of that test.
    registerFeedClasses();
    if (!cls.factory)
        return nullptr;
    GDataObjectPtr object = cls.factory(cls);
    // An object made empty goes through init(), one made from XML through initWithXMLElement()
    // instead. Running both would add the attribute declarations twice.
    object->init();
    return object;
}

GDataObjectPtr GDataObject::objectWithXMLElement(const GDataClass &cls, const GDataXMLElement &element,
                                                 const GDataObjectPtr &parent, const QString &serviceVersion,
                                                 const GDataSurrogates &surrogates, bool shouldIgnoreUnknowns)
{
    registerFeedClasses();
    if (!cls.factory || element.isNull())
        return nullptr;
    GDataObjectPtr object = cls.factory(cls);
    // These three are set before parsing because parsing uses them at once, for instance to pick
    // surrogate classes for children. When there is a parent, its version and ignore flag replace
    // the first and third.
    object->m_serviceVersion = serviceVersion;
    object->m_surrogates = surrogates;
    object->m_shouldIgnoreUnknowns = shouldIgnoreUnknowns;
    if (!object->initWithXMLElement(element, parent))
        return nullptr;
    return object;
}

void GDataObject::init()
{
    // A fresh set of caches gives this object its own attribute list, so the declarations added
    // next can't end up in a list another object uses.
    m_caches = std::make_shared<GDataDeclarationCaches>();
    addParseDeclarations();
}

bool GDataObject::initWithXMLElement(const GDataXMLElement &element, const GDataObjectPtr &parent)
{
    // Set before anything is parsed, since declarations and surrogates are looked up through the
    // ancestors.
    m_parent = parent;
    if (parent) {
        m_serviceVersion = parent->m_serviceVersion;
        m_shouldIgnoreUnknowns = parent->m_shouldIgnoreUnknowns;
        // Borrowing the parent's caches lets the declarations of a class be built once for the
        // whole tree, however many entries of that class it has.
        m_caches = parent->declarationCaches();
    }
    if (!m_caches)
        m_caches = std::make_shared<GDataDeclarationCaches>();
    m_namespaces = dictionaryForElementNamespaces(element);
    // Everything starts out as unknown and markParsed() removes what the steps below read. When
    // unknowns are ignored the lists stay empty, and unrecognised nodes are not written back.
    if (!m_shouldIgnoreUnknowns) {
        m_unknownChildren = element.children();
        m_unknownAttributes = element.attributes();
    }
    // Without this test a second object of the same class would append the same declarations to
    // the shared cache again.
    if (!m_caches->extensions.contains(m_class))
        addExtensionDeclarations();
    // Later objects of the class take the list that the first one built.
    if (auto shared = m_caches->attributes.value(m_class))
        m_attributeDeclarations = shared;
    else
        addParseDeclarations();

    parseExtensionsForElement(element);
    parseAttributesForElement(element);
    parseContentValueForElement(element);
    keepChildXMLElementsForElement(element);
    // Keeps the name as it stood in the document, prefix included, so the object is written under
    // the same name.
    m_elementName = element.qualifiedName();
    // The caches were only borrowed. From here declarationCaches() asks the parent, while an
    // object without a parent keeps its own set.
    if (parent)
        m_caches.reset();
    return true;
}

void GDataObject::addExtensionDeclarations()
{
    // The chain runs from the root class down to this one, so base declarations come first.
    // Extensions are stored in that order while parsing, and written in it too.
    QList<const GDataClass *> chain;
    for (const GDataClass *c = m_class; c; c = c->base)
        chain.prepend(c);
    for (const GDataClass *c : chain)
        for (const auto &[child, isAttribute] : c->extensions)
            addExtensionDeclaration(*m_class, *child, isAttribute);
}

void GDataObject::addParseDeclarations()
{
    QList<const GDataClass *> chain;
    for (const GDataClass *c = m_class; c; c = c->base)
        chain.prepend(c);
    QStringList names;
    bool content = false, childXML = false;
    for (const GDataClass *c : chain) {
        names += c->attributes;
        // One class in the chain is enough to declare content or child XML for all classes derived
        // from it.
        content = content || c->content;
        childXML = childXML || c->childXML;
    }
    if (content)
        names << contentMarker();
    if (childXML)
        names << childXMLMarker();
    addLocalAttributeDeclarations(names);
}

namespace {

// Whether an element has a child element of that local name (any namespace).
bool hasChildNamed(const GDataXMLElement &element, const QByteArray &localName)
{
    // A quick test on the raw libxml2 nodes that spares the full lookup for extensions the element
    // doesn't have. It ignores namespaces, so it may say yes too often, but the lookup that
    // follows checks the URI.
    const auto *wanted = reinterpret_cast<const xmlChar *>(localName.constData());
    for (xmlNodePtr child = element.XMLNode()->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrEqual(child->name, wanted))
            return true;
        // When a prefix was never declared, libxml2 leaves it in the name and sets no namespace.
        // For "x:id" the part after the colon, "id", is compared; a name that ends in its colon is
        // skipped.
        if (!child->ns) { // a name still carrying its prefix
            const xmlChar *colon = xmlStrchr(child->name, ':');
            if (colon && colon[1] && xmlStrEqual(colon + 1, wanted))
                return true;
        }
    }
    return false;
}

} // namespace

void GDataObject::parseExtensionsForElement(const GDataXMLElement &element)
{
    GDataObjectPtr holder; // keeps the ancestor being read alive
    // Starts with this object and climbs through its ancestors, because any of them may have
    // declared extensions for this class. A feed can thus add extensions to its entries.
    for (const GDataObject *a = this; a;) {
        for (const GDataExtensionDeclaration &decl : a->extensionDeclarationsForParentClass(*m_class)) {
            const GDataClass &child = *decl.childClass;
            // A filled slot means a nearer object's declaration has already been handled, so the
            // nearest one wins and nothing is parsed twice. A wildcard has no name to test
            // beforehand, and attributes are tested below.
            if (slotFor(child) || !(decl.isAttribute || child.localName == u"*" || hasChildNamed(element, child.localNameUtf8)))
                continue;
            if (decl.isAttribute) {
                const QString value = stringForAttributeName(child.qualifiedName, element);
                // Null means the attribute is absent. One that is present but empty still becomes
                // an object.
                if (value.isNull())
                    continue;
                if (auto attribute = std::dynamic_pointer_cast<GDataAttribute>(object(child))) {
                    attribute->setStringValue(value);
                    setObjectForExtensionClass(attribute, child);
                }
            } else {
                // Passing the declared class skips the choice by category, which is meant for
                // feeds and entries.
                const GDataObjectList objects =
                    objectOrArrayForChildrenOfElement(element, child.qualifiedName, child.uri, &child);
                // The number of matches decides the form of the slot: several make an array, one
                // makes a single object, none leaves no slot. extensionsEqual compares that form
                // too.
                if (objects.size() > 1)
                    setObjectsForExtensionClass(objects, child);
                else if (objects.size() == 1)
                    setObjectForExtensionClass(objects.first(), child);
            }
        }
        // The next ancestor is obtained before the assignment releases the current one, so the
        // walk never calls into a freed object.
        holder = a->parent();
        a = holder.get();
    }
}

void GDataObject::parseAttributesForElement(const GDataXMLElement &element)
{
    // Without a list of declarations all attributes stay unknown and are written back from there.
    if (!m_attributeDeclarations)
        return;
    for (const GDataXMLNode &attribute : element.attributes()) {
        const QString name = attribute.qualifiedName();
        // Undeclared attributes are passed over and remain in the unknown list.
        if (!m_attributeDeclarations->contains(name))
            continue;
        const QString value = attribute.stringValue();
        if (!value.isNull())
            m_attributes.insert(name, value);
        // Without this the attribute would be written twice, once from m_attributes and once from
        // the unknown list.
        markParsed(attribute);
    }
}

void GDataObject::parseContentValueForElement(const GDataXMLElement &element)
{
    // In a class without declared content the text nodes stay in the unknown list, and so they
    // still come out when the object is written.
    if (hasDeclaredContentValue())
        m_contentValue = stringValueFromElement(element);
}

void GDataObject::keepChildXMLElementsForElement(const GDataXMLElement &element)
{
    if (!hasDeclaredChildXMLElements())
        return;
    QList<GDataXMLElement> kept;
    for (const GDataXMLNode &child : element.children()) {
        if (child.kind() != GDataXMLNode::ElementKind)
            continue;
        // The object keeps a copy detached from the document, while the original goes into the
        // list for markParsed(), which matches nodes by identity and wouldn't recognise a copy.
        m_childXMLElements.append(child.copy().toElement());
        kept.append(child.toElement());
    }
    markParsed(kept);
}

// Writing

GDataXMLDocument GDataObject::XMLDocument() const
{
    GDataXMLDocument document{XMLElement()};
    // An object written on its own (an entry of a parsed feed sent as an
    // update) may name extensions whose namespaces its feed declared.
    document.declareMissingNamespaces(gdataconfig::namespacePrefixes());
    document.setVersion(QStringLiteral("1.0"));
    document.setCharacterEncoding(QStringLiteral("UTF-8"));
    return document;
}

GDataXMLElement GDataObject::XMLElementWithExtensionsAndDefaultName(const QString &defaultName) const
{
    // The name from parsing or from the extension slot comes first, then the caller's default,
    // then the descriptor's own name.
    QString name = m_elementName;
    if (name.isEmpty())
        name = defaultName;
    if (name.isEmpty())
        name = m_class->isExtension() ? m_class->qualifiedName : m_class->name;
    GDataXMLElement element = GDataXMLNode::elementWithName(name);
    for (auto it = m_namespaces.begin(); it != m_namespaces.end(); ++it)
        element.addNamespace(GDataXMLNode::namespaceWithName(it.key(), it.value()));
    // The declarations drive this loop, not the stored values: a value under an undeclared name is
    // not written, and the output follows the order of declaration. Names with a leading space are
    // markers and are skipped.
    if (m_attributeDeclarations)
        for (const QString &attribute : *m_attributeDeclarations)
            if (!attribute.startsWith(u' '))
                addToElementAttributeValueIfNonNil(element, m_attributes.value(attribute), attribute);
    // Null content writes nothing, while an empty string still counts as content that was set.
    if (hasDeclaredContentValue() && !m_contentValue.isNull())
        element.addStringValue(m_contentValue);
    if (hasDeclaredChildXMLElements())
        for (const GDataXMLElement &child : m_childXMLElements)
            element.addChild(child);
    for (const Slot &slot : m_extensions)
        addToElementXMLElementsForArray(element, slot.objects);
    // Nodes that no step recognised go back in last, after the extensions, so a document with
    // additions this code doesn't know keeps them.
    if (!m_shouldIgnoreUnknowns) {
        for (const GDataXMLNode &child : m_unknownChildren)
            element.addChild(child);
        for (const GDataXMLNode &attribute : m_unknownAttributes)
            element.addAttribute(attribute);
    }
    return element;
}

void GDataObject::addToElementAttributeValueIfNonNil(GDataXMLElement &element, const QString &value, const QString &name)
{
    // Null means no attribute at all, while an empty string is written as an empty attribute.
    if (value.isNull())
        return;
    // XML 1.0 forbids most control characters, so they are filtered out before the value goes into
    // the tree.
    element.addAttribute(GDataXMLNode::attributeWithName(name, GDataUtilities::stringWithControlsFilteredForString(value)));
}

void GDataObject::addToElementAttributeValueIfNonNil(GDataXMLElement &element, const QString &value, const QString &qualifiedName,
                                                     const QString &uri)
{
    // Null, not empty, selects the form without a namespace, so callers have to turn an empty URI
    // into null.
    if (uri.isNull()) {
        addToElementAttributeValueIfNonNil(element, value, qualifiedName);
        return;
    }
    if (value.isNull())
        return;
    element.addAttribute(
        GDataXMLNode::attributeWithNameURI(qualifiedName, uri, GDataUtilities::stringWithControlsFilteredForString(value)));
}

void GDataObject::addToElementAttributeValueWithInteger(GDataXMLElement &element, long long value, const QString &name)
{
    element.addAttribute(GDataXMLNode::attributeWithName(name, QString::number(value)));
}

void GDataObject::addToElementChildWithStringValueIfNonEmpty(GDataXMLElement &element, const QString &value, const QString &name)
{
    // An empty string is skipped here as well as null, unlike in the attribute helpers above.
    if (!value.isEmpty())
        element.addChild(GDataXMLNode::elementWithName(name, value));
}

void GDataObject::addToElementXMLElementForObject(GDataXMLElement &element, const GDataObject *object)
{
    if (!object)
        return;
    // An attribute extension sits in the same slots as the child elements but has to be written
    // onto the element itself. The empty URI becomes null to fit the test in the helper.
    if (auto attribute = dynamic_cast<const GDataAttribute *>(object)) {
        const GDataClass &cls = attribute->gdataClass();
        addToElementAttributeValueIfNonNil(element, attribute->stringValue(), cls.qualifiedName,
                                           cls.uri.isEmpty() ? QString() : cls.uri);
        return;
    }
    GDataXMLElement child = object->XMLElement();
    if (!child.isNull())
        element.addChild(std::move(child));
}

// A plain object has no body to upload. GDataEntryBase overrides this.
bool GDataObject::generateContentInputStream(GTMInputStreamFactory *, quint64 *, QMap<QString, QString> *) const { return false; }

// Parsing helpers

GDataObjectPtr GDataObject::objectForChildOfElement(const GDataXMLElement &element, const QString &qualifiedName,
                                                    const QString &uri, const GDataClass *cls)
{
    const GDataXMLElement child = childWithQualifiedName(qualifiedName, uri, element);
    if (child.isNull())
        return nullptr;
    // A class given by the caller wins; otherwise the child's kind and categories decide. A
    // surrogate is applied to the result of either.
    const GDataClass *chosen = cls ? cls : objectClassForXMLElement(*m_class, child);
    GDataObjectPtr object;
    if (chosen)
        object = objectWithXMLElement(*classOrSurrogateForClass(*chosen), child, shared_from_this());
    // Struck off even when no class was found, because the caller has asked for this child by
    // name.
    markParsed(QList<GDataXMLElement>{child});
    return object;
}

GDataObjectList GDataObject::objectOrArrayForChildrenOfElement(const GDataXMLElement &element, const QString &qualifiedName,
                                                               const QString &uri, const GDataClass *cls)
{
    QList<GDataXMLElement> matches;
    // A wildcard name takes all child elements with one prefix. The prefix comes from the name
    // itself or, if it has none, from the URI as declared on this element; if neither yields one,
    // nothing matches.
    if (GDataXMLNode::localNameForName(qualifiedName) == u"*") {
        QString prefix = GDataXMLNode::prefixForName(qualifiedName);
        if (prefix.isNull())
            prefix = element.resolvePrefixForNamespaceURI(uri);
        if (!prefix.isNull())
            matches = childrenOfElementWithPrefix(element, prefix);
    } else {
        matches = elementsForName(qualifiedName, uri, element);
    }
    GDataObjectList objects;
    if (matches.isEmpty())
        return objects;
    // Each child gets this object as its parent, so it must already be owned by a shared_ptr while
    // it parses.
    const GDataObjectPtr self = shared_from_this();
    for (const GDataXMLElement &child : matches) {
        const GDataClass *chosen = cls ? cls : objectClassForXMLElement(*m_class, child);
        if (!chosen && child.localName() == u"entry" && child.URI() == atomURI())
            chosen = &GDataClasses::GDataEntryBase();
        if (!chosen)
            continue;
        if (GDataObjectPtr object = objectWithXMLElement(*classOrSurrogateForClass(*chosen), child, self))
            objects.append(object);
    }
    // Strikes off all matches together, so that the unknown list is gone through once instead of
    // once per child.
    markParsed(matches);
    return objects;
}

GDataXMLElement GDataObject::childWithQualifiedName(const QString &qualifiedName, const QString &uri,
                                                    const GDataXMLElement &element)
{
    // The double wildcard asks for the first child element, whatever its name or namespace.
    if (qualifiedName == u"*" && uri == u"*") {
        for (const GDataXMLNode &child : element.children())
            if (child.kind() == GDataXMLNode::ElementKind)
                return child.toElement();
        return {};
    }
    const QList<GDataXMLElement> matches = elementsForName(qualifiedName, uri, element);
    // With several matches there is no telling which one is meant, so the call logs them and
    // returns a null element instead of taking the first.
    if (matches.size() > 1) {
        QStringList found;
        for (const GDataXMLElement &m : matches)
            found << m.XMLString();
        programmingError(QStringLiteral("childWithQualifiedName: could not handle multiple '%1' elements in list, use "
                                        "elementsForName:\nFound elements: %2\nURI: %3")
                             .arg(qualifiedName, found.join(u' '), uri));
        return {};
    }
    return matches.isEmpty() ? GDataXMLElement() : matches.first();
}

QList<GDataXMLElement> GDataObject::elementsForName(const QString &qualifiedName, const QString &uri,
                                                    const GDataXMLElement &parent)
{
    // Looks by local name and URI first, so the prefix a document happens to use doesn't matter:
    // "gd:x" also finds "g:x" if both prefixes stand for the same URI.
    if (!uri.isEmpty()) {
        const QList<GDataXMLElement> found = parent.elementsForLocalName(GDataXMLNode::localNameForName(qualifiedName), uri);
        if (!found.isEmpty())
            return found;
    }
    // Falls back to the literal name. That serves calls without a URI and elements whose prefix
    // has no declaration.
    QList<GDataXMLElement> result;
    for (const GDataXMLNode &child : parent.children())
        if (child.kind() == GDataXMLNode::ElementKind && child.qualifiedName() == qualifiedName)
            result.append(child.toElement());
    return result;
}

QList<GDataXMLElement> GDataObject::childrenOfElementWithPrefix(const GDataXMLElement &element, const QString &prefix)
{
    QList<GDataXMLElement> result;
    for (const GDataXMLNode &child : element.children())
        if (child.kind() == GDataXMLNode::ElementKind && child.prefix() == prefix)
            result.append(child.toElement());
    return result;
}

QString GDataObject::stringValueFromElement(const GDataXMLElement &element)
{
    if (element.isNull())
        return {};
    // Starts as empty rather than null, so an element without text gives "" and only a null
    // element gives null.
    QString result = QStringLiteral("");
    for (const GDataXMLNode &child : element.children()) {
        // Only text directly inside the element counts: a<b>x</b>c gives "ac", and the b element
        // stays in the unknown list.
        if (child.kind() != GDataXMLNode::TextKind)
            continue;
        result += child.stringValue();
        markParsed(child);
    }
    return result;
}

std::optional<GDataDateTime> GDataObject::dateTimeFromElement(const GDataXMLElement &element)
{
    const QString text = stringValueFromElement(element);
    if (text.isEmpty())
        return std::nullopt;
    return GDataDateTime::dateTimeWithRFC3339String(text);
}

std::optional<int> GDataObject::intNumberValueFromElement(const GDataXMLElement &element)
{
    const QString text = stringValueFromElement(element);
    if (text.isEmpty())
        return std::nullopt;
    return intValue(text);
}

std::optional<double> GDataObject::doubleNumberValueFromElement(const GDataXMLElement &element)
{
    return GDataUtilities::doubleNumberOrInfForString(stringValueFromElement(element));
}

GDataXMLNode GDataObject::attributeForName(const QString &name, const GDataXMLElement &element)
{
    GDataXMLNode attribute = element.attributeForName(name);
    // Reading an attribute through these helpers also strikes it off the unknown list, so whoever
    // reads it has to write it out as well.
    markParsed(attribute);
    return attribute;
}

GDataXMLNode GDataObject::attributeForLocalName(const QString &localName, const QString &uri, const GDataXMLElement &element)
{
    GDataXMLNode attribute = element.attributeForLocalName(localName, uri);
    markParsed(attribute);
    return attribute;
}

QString GDataObject::stringForAttributeName(const QString &name, const GDataXMLElement &element)
{
    return attributeForName(name, element).stringValue();
}

QString GDataObject::stringForAttributeLocalName(const QString &localName, const QString &uri, const GDataXMLElement &element)
{
    return attributeForLocalName(localName, uri, element).stringValue();
}

std::optional<GDataDateTime> GDataObject::dateTimeForAttributeName(const QString &name, const GDataXMLElement &element)
{
    const QString text = stringForAttributeName(name, element);
    if (text.isEmpty())
        return std::nullopt;
    return GDataDateTime::dateTimeWithRFC3339String(text);
}

bool GDataObject::boolForAttributeName(const QString &name, const GDataXMLElement &element)
{
    // An absent attribute gives false. "TRUE" is accepted, but "1" is not.
    return stringForAttributeName(name, element).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::optional<double> GDataObject::doubleNumberForAttributeName(const QString &name, const GDataXMLElement &element)
{
    return GDataUtilities::doubleNumberOrInfForString(stringForAttributeName(name, element));
}

std::optional<int> GDataObject::intNumberForAttributeName(const QString &name, const GDataXMLElement &element)
{
    const QString text = stringForAttributeName(name, element);
    // Only an absent attribute gives no value here; an empty one still goes through intValue.
    if (text.isNull())
        return std::nullopt;
    return intValue(text);
}

void GDataObject::markParsed(const GDataXMLNode &node)
{
    if (node.isNull())
        return;
    // Attributes have a list of their own. Elements and text nodes share the other one.
    QList<GDataXMLNode> &list = node.kind() == GDataXMLNode::AttributeKind ? m_unknownAttributes : m_unknownChildren;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Compares the identity of the node and not its content, so of two identical siblings only
        // the one that was read is removed.
        if (list[i].isSameNode(node)) {
            list.removeAt(i);
            break;
        }
    }
}

void GDataObject::markParsed(const QList<GDataXMLElement> &elements)
{
    if (elements.isEmpty() || m_unknownChildren.isEmpty())
        return;
    // A single element doesn't justify building a set.
    if (elements.size() == 1) {
        markParsed(elements.first());
        return;
    }
    // With the set, one pass over the unknown list is enough. Searching the list for each element
    // would grow with the square of the number of entries in a long feed.
    QSet<const void *> parsed;
    for (const GDataXMLElement &e : elements)
        parsed.insert(e.XMLNode());
    m_unknownChildren.removeIf([&](const GDataXMLNode &n) { return parsed.contains(n.XMLNode()); });
}

// Declarations

std::shared_ptr<GDataDeclarationCaches> GDataObject::declarationCaches() const
{
    if (m_caches)
        return m_caches;
    // Climbs to the nearest ancestor that still holds caches. The result is null when there is
    // none, or when the parent no longer exists.
    const GDataObjectPtr parent = m_parent.lock();
    return parent ? parent->declarationCaches() : nullptr;
}

void GDataObject::addExtensionDeclaration(const GDataClass &parentClass, const GDataClass &childClass, bool isAttribute)
{
    auto caches = declarationCaches();
    if (!caches) {
        m_caches = caches = std::make_shared<GDataDeclarationCaches>();
    }
    // Filed first under the class of the object that declares it, then under the class it applies
    // to. parseExtensionsForElement looks declarations up with the same two keys, once for each
    // ancestor.
    caches->extensions[m_class][&parentClass].append({&parentClass, &childClass, isAttribute});
}

void GDataObject::removeExtensionDeclaration(const GDataClass &parentClass, const GDataClass &childClass, bool isAttribute)
{
    if (auto caches = declarationCaches())
        caches->extensions[m_class][&parentClass].removeAll({&parentClass, &childClass, isAttribute});
}

QList<GDataExtensionDeclaration> GDataObject::extensionDeclarationsForParentClass(const GDataClass &parentClass) const
{
    const auto caches = declarationCaches();
    if (!caches)
        return {};
    return caches->extensions.value(m_class).value(&parentClass);
}

void GDataObject::addLocalAttributeDeclarations(const QStringList &names)
{
    if (!m_attributeDeclarations) {
        auto caches = declarationCaches();
        if (!caches)
            m_caches = caches = std::make_shared<GDataDeclarationCaches>();
        // The first object of a class creates the list in the cache, and the others hold the same
        // list through the shared pointer.
        auto &shared = caches->attributes[m_class];
        if (!shared)
            shared = std::make_shared<QStringList>();
        m_attributeDeclarations = shared;
    }
    *m_attributeDeclarations += names;
}

void GDataObject::addAttributeDeclarationMarker(const QString &marker)
{
    // A marker is a flag, so it goes into the list once at most.
    if (m_attributeDeclarations && m_attributeDeclarations->contains(marker))
        return;
    // The list is shared by every instance of the class in one parse; a
    // marker that one instance adds for itself goes into its own copy.
    if (!m_attributeDeclarations)
        m_attributeDeclarations = std::make_shared<QStringList>();
    else if (m_attributeDeclarations.use_count() > 1)
        m_attributeDeclarations = std::make_shared<QStringList>(*m_attributeDeclarations);
    m_attributeDeclarations->append(marker);
}

// No XML attribute name can contain a space, so a marker can share the list with real names and
// never clash with one. Loops over the list skip names that begin with a space.
QString GDataObject::contentMarker() { return QStringLiteral(" __content"); }
QString GDataObject::childXMLMarker() { return QStringLiteral(" __childXML"); }

void GDataObject::addContentValueDeclaration() { addAttributeDeclarationMarker(contentMarker()); }
bool GDataObject::hasDeclaredContentValue() const
{
    return m_attributeDeclarations && m_attributeDeclarations->contains(contentMarker());
}
void GDataObject::addChildXMLElementsDeclaration() { addAttributeDeclarationMarker(childXMLMarker()); }
bool GDataObject::hasDeclaredChildXMLElements() const
{
    return m_attributeDeclarations && m_attributeDeclarations->contains(childXMLMarker());
}

// Extensions

GDataObject::Slot *GDataObject::slotFor(const GDataClass &cls)
{
    // Each class has at most one slot, a rule that all methods changing m_extensions keep.
    // Descriptors are matched by address.
    for (Slot &slot : m_extensions)
        if (slot.cls == &cls)
            return &slot;
    return nullptr;
}

const GDataObject::Slot *GDataObject::slotFor(const GDataClass &cls) const
{
    // The cast is sound because the other overload only searches and changes nothing.
    return const_cast<GDataObject *>(this)->slotFor(cls);
}

GDataObjectList GDataObject::objectsForExtensionClass(const GDataClass &cls) const
{
    const Slot *slot = slotFor(cls);
    return slot ? slot->objects : GDataObjectList();
}

GDataObjectPtr GDataObject::objectForExtensionClass(const GDataClass &cls) const
{
    const Slot *slot = slotFor(cls);
    // A slot may hold an empty list, for example after setObjectsForExtensionClass was given no
    // objects, so the slot's presence alone is not enough.
    return slot && !slot->objects.isEmpty() ? slot->objects.first() : nullptr;
}

QString GDataObject::attributeValueForExtensionClass(const GDataClass &cls) const
{
    const auto attribute = objectForExtensionClass<GDataAttribute>(cls);
    return attribute ? attribute->stringValue() : QString();
}

void GDataObject::setAttributeValueForExtensionClass(const QString &value, const GDataClass &cls)
{
    // Null removes the attribute, while an empty string keeps it with an empty value.
    setObjectForExtensionClass(value.isNull() ? nullptr : GDataAttribute::attributeWithValue(cls, value), cls);
}

void GDataObject::ensureObjectHasXMLName(GDataObject &object, const GDataClass &cls) const
{
    // An object made in code has no element name yet and takes that of the extension it is stored
    // under. One that already has a name, such as a parsed object, keeps it.
    if (object.m_elementName.isEmpty())
        object.m_elementName = cls.qualifiedName;
}

void GDataObject::setObjectForExtensionClass(const GDataObjectPtr &object, const GDataClass &cls)
{
    if (!object) {
        m_extensions.removeIf([&](const Slot &s) { return s.cls == &cls; });
        return;
    }
    ensureObjectHasXMLName(*object, cls);
    // Replacing the slot where it stands keeps its place in the written XML.
    if (Slot *slot = slotFor(cls))
        *slot = Slot{&cls, {object}, false};
    else
        m_extensions.append(Slot{&cls, {object}, false});
}

void GDataObject::setObjectsForExtensionClass(const GDataObjectList &objects, const GDataClass &cls)
{
    // The old slot goes and the new one is added at the end, so the objects move behind the other
    // extensions in the output.
    m_extensions.removeIf([&](const Slot &s) { return s.cls == &cls; });
    GDataObjectList kept;
    for (const GDataObjectPtr &object : objects) {
        if (!object)
            continue;
        ensureObjectHasXMLName(*object, cls);
        kept.append(object);
    }
    // Marked as an array even for one object or none, which sets it apart from a single object
    // when extensions are compared.
    m_extensions.append(Slot{&cls, kept, true});
}

void GDataObject::addObjectForExtensionClass(const GDataObjectPtr &object, const GDataClass &cls)
{
    if (!object)
        return;
    ensureObjectHasXMLName(*object, cls);
    // The first object added makes a single slot, and the second turns it into an array.
    if (Slot *slot = slotFor(cls)) {
        slot->objects.append(object);
        slot->isArray = true;
    } else {
        m_extensions.append(Slot{&cls, {object}, false});
    }
}

void GDataObject::removeObjectForExtensionClass(const GDataObject &object, const GDataClass &cls)
{
    Slot *slot = slotFor(cls);
    if (!slot)
        return;
    // A single slot holds exactly one object and is removed as a whole. An array loses all objects
    // equal to the given one, and its slot stays even if nothing is left in it.
    if (!slot->isArray) {
        if (slot->objects.first()->isEqual(object))
            setObjectForExtensionClass(nullptr, cls);
        return;
    }
    slot->objects.removeIf([&](const GDataObjectPtr &o) { return o->isEqual(object); });
}

// Attributes

std::optional<int> GDataObject::intNumberForAttribute(const QString &name) const
{
    const QString text = stringValueForAttribute(name);
    if (text.isEmpty())
        return std::nullopt;
    return intValue(text);
}

std::optional<double> GDataObject::doubleNumberForAttribute(const QString &name) const
{
    return GDataUtilities::doubleNumberOrInfForString(stringValueForAttribute(name));
}

std::optional<long long> GDataObject::longLongNumberForAttribute(const QString &name) const
{
    const QString text = stringValueForAttribute(name);
    if (text.isNull())
        return std::nullopt;
    return longLongValue(text);
}

std::optional<double> GDataObject::decimalNumberForAttribute(const QString &name) const
{
    const QString text = stringValueForAttribute(name);
    if (text.isEmpty())
        return std::nullopt;
    return GDataUtilities::doubleValue(text);
}

std::optional<GDataDateTime> GDataObject::dateTimeForAttribute(const QString &name) const
{
    const QString text = stringValueForAttribute(name);
    if (text.isEmpty())
        return std::nullopt;
    return GDataDateTime::dateTimeWithRFC3339String(text);
}

bool GDataObject::boolValueForAttribute(const QString &name, bool defaultValue) const
{
    const QString text = stringValueForAttribute(name);
    // Only the explicit opposite overrides the default: with true as default, "false" gives false,
    // while an absent attribute or a word such as "yes" gives true.
    if (defaultValue)
        return text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void GDataObject::setStringValueForAttribute(const QString &value, const QString &name)
{
    // Null deletes the attribute; an empty string is stored and will be written.
    if (value.isNull())
        m_attributes.remove(name);
    else
        m_attributes.insert(name, value);
}

void GDataObject::setBoolValueForAttribute(bool value, bool defaultValue, const QString &name)
{
    // A value equal to the default is removed rather than written, so it must be read back through
    // boolValueForAttribute with the same default.
    setStringValueForAttribute(value == defaultValue ? QString() : QString::fromLatin1(value ? "true" : "false"), name);
}

void GDataObject::setExplicitBoolValueForAttribute(bool value, const QString &name)
{
    setStringValueForAttribute(QString::fromLatin1(value ? "true" : "false"), name);
}

void GDataObject::setDecimalNumberValueForAttribute(std::optional<double> value, const QString &name)
{
    // Writes the shortest digits that read back as the same double, so 0.1 becomes "0.1" and not a
    // long tail of digits.
    setStringValueForAttribute(value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : QString(), name);
}

void GDataObject::setDateTimeValueForAttribute(const std::optional<GDataDateTime> &value, const QString &name)
{
    setStringValueForAttribute(value ? value->RFC3339String() : QString(), name);
}

QStringList GDataObject::attributesIgnoredForEquality() const { return m_class->ignoredForEquality; }

// Content

void GDataObject::setContentStringValue(const QString &value)
{
    // Undeclared content is logged and dropped, since writing, comparing and copying all skip
    // content that has no declaration.
    if (!hasDeclaredContentValue()) {
        programmingError(QStringLiteral("%1 setting undeclared content value").arg(m_class->name));
        return;
    }
    m_contentValue = value;
}

QString GDataObject::contentStringValue() const
{
    if (!hasDeclaredContentValue()) {
        programmingError(QStringLiteral("%1 getting undeclared content value").arg(m_class->name));
        return {};
    }
    return m_contentValue;
}

// Namespaces

void GDataObject::addNamespaces(const QMap<QString, QString> &namespaces)
{
    // A prefix that is already present gets the new URI.
    for (auto it = namespaces.begin(); it != namespaces.end(); ++it)
        m_namespaces.insert(it.key(), it.value());
}

QMap<QString, QString> GDataObject::completeNamespaces() const
{
    const GDataObjectPtr parent = m_parent.lock();
    // The ancestors' namespaces go in first and this object's own on top, so the nearest
    // declaration of a prefix wins, as it does in XML.
    QMap<QString, QString> result = parent ? parent->completeNamespaces() : QMap<QString, QString>();
    for (auto it = m_namespaces.begin(); it != m_namespaces.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

void GDataObject::pruneInheritedNamespaces()
{
    const GDataObjectPtr parent = m_parent.lock();
    if (!parent || m_namespaces.isEmpty())
        return;
    const QMap<QString, QString> inherited = parent->completeNamespaces();
    // Removes what the ancestors already declare identically. A prefix bound to another URI here
    // stays, because without it names using that prefix would change their meaning.
    m_namespaces.removeIf([&](const auto &it) { return GDataUtilities::equalOrBothNil(inherited.value(it.key()), it.value()); });
}

QMap<QString, QString> GDataObject::dictionaryForElementNamespaces(const GDataXMLElement &element)
{
    QMap<QString, QString> result;
    for (const GDataXMLNode &ns : element.namespaces())
        result.insert(ns.qualifiedName(), ns.stringValue());
    return result;
}

// Versions and properties

QString GDataObject::serviceVersion() const
{
    // Only null falls back to the class's default version.
    return m_serviceVersion.isNull() ? m_class->defaultServiceVersion : m_serviceVersion;
}

void GDataObject::setServiceVersion(const QString &version)
{
    if (GDataUtilities::equalOrBothNil(version, m_serviceVersion))
        return;
    // The core version is derived from the service version and cached, so it has to be cleared
    // whenever the latter changes.
    m_coreProtocolVersion.clear();
    m_serviceVersion = version;
}

bool GDataObject::isServiceVersionAtLeast(const QString &version) const
{
    return GDataUtilities::compareVersion(serviceVersion(), version) >= 0;
}

bool GDataObject::isServiceVersionAtMost(const QString &version) const
{
    return GDataUtilities::compareVersion(serviceVersion(), version) <= 0;
}

QString GDataObject::coreProtocolVersionForServiceVersion(const GDataClass &cls, const QString &serviceVersion)
{
    if (!cls.docsVersionRule)
        return serviceVersion;
    // Classes with this rule know two core versions: anything below 2.0 counts as 1.0 and the rest
    // as 2.0, so service version 3.0 gives "2.0".
    return GDataUtilities::compareVersion(serviceVersion, QStringLiteral("2.0")) < 0 ? QStringLiteral("1.0")
                                                                                     : QStringLiteral("2.0");
}

QString GDataObject::coreProtocolVersion() const
{
    // Worked out on first use and kept until setServiceVersion clears it.
    if (m_coreProtocolVersion.isNull())
        m_coreProtocolVersion = coreProtocolVersionForServiceVersion(*m_class, serviceVersion());
    return m_coreProtocolVersion;
}

bool GDataObject::isCoreProtocolVersion1() const { return intValue(coreProtocolVersion()) < 2; }

void GDataObject::setProperty(const QVariant &value, const QString &key)
{
    // An invalid QVariant removes the key, so no invalid value is ever stored.
    if (value.isValid())
        m_properties.insert(key, value);
    else
        m_properties.remove(key);
}

// Class registry

void GDataObject::registerClass(const GDataClass &cls, GDataClassMap &map, const QString &scheme, const QString &term)
{
    // Kinds are filed under the bare term. Other schemes get a combined key such as {"s":"t"}, and
    // a null term gives {"s":""}, which stands for the whole scheme.
    const QString key = (scheme.isNull() || scheme == gdataconfig::kindScheme())
        ? term
        : QStringLiteral("{\"%1\":\"%2\"}").arg(scheme, term.isNull() ? QString() : term);
    // Registering the same class twice does no harm. When two classes claim one key, the first
    // stays and the conflict is logged.
    if (const GDataClass *existing = map.value(key); existing && existing != &cls) {
        programmingError(QStringLiteral("%1 registration conflicts with %2").arg(cls.name, existing->name));
        return;
    }
    map.insert(key, &cls);
}

const GDataClass *GDataObject::classForCategory(const QString &scheme, const QString &term, const GDataClassMap &map)
{
    // Goes from the bare term to scheme with term and last to the entry for the whole scheme, so
    // an exact match comes before the general one. The keys must be built just as in
    // registerClass.
    if (const GDataClass *cls = map.value(term))
        return cls;
    if (scheme.isNull())
        return nullptr;
    if (const GDataClass *cls = map.value(QStringLiteral("{\"%1\":\"%2\"}").arg(scheme, term)))
        return cls;
    return map.value(QStringLiteral("{\"%1\":\"\"}").arg(scheme));
}

const GDataClass *GDataObject::objectClassForXMLElement(const GDataClass &receiver, const GDataXMLElement &element)
{
    const QString local = element.localName();
    const bool isFeed = local == u"feed";
    const bool isEntry = local == u"entry";
    if (isFeed || isEntry) {
        // The kind attribute is tried before the categories. If its value isn't registered, the
        // search goes on with them.
        const QString kind = element.attributeForLocalName(QStringLiteral("kind"), gdataconfig::gdataNamespace()).stringValue();
        if (!kind.isNull())
            if (const GDataClass *cls = classForCategory(QString(), kind, isFeed ? feedClassMap() : entryClassMap()))
                return cls;
    }
    QList<GDataXMLElement> categories = element.elementsForLocalName(QStringLiteral("category"), atomURI());
    // Plain "category" elements are accepted only when no prefix is bound to Atom on this element;
    // otherwise the namespace lookup above is final.
    if (categories.isEmpty() && element.resolvePrefixForNamespaceURI(atomURI()).isEmpty())
        categories = element.elementsForName(QStringLiteral("category"));
    for (const GDataXMLElement &category : categories) {
        const QString scheme = category.attributeForName(QStringLiteral("scheme")).stringValue();
        const QString term = category.attributeForName(QStringLiteral("term")).stringValue();
        // A category with neither scheme nor term says nothing about the class.
        if (scheme.isNull() && term.isNull())
            continue;
        // The first category that leads to a registered class decides, so their order in the
        // document matters.
        if (const GDataClass *cls = classForCategory(scheme, term, isFeed ? feedClassMap() : entryClassMap()))
            return cls;
    }
    if (isFeed)
        return &GDataClasses::GDataFeedBase();
    if (isEntry) {
        // A feed class can name the class for entries whose kind is not recognised. Other
        // receivers get the general entry class.
        if (receiver.isKindOf(GDataClasses::GDataFeedBase()) && receiver.defaultClassForEntries)
            return receiver.defaultClassForEntries;
        return &GDataClasses::GDataEntryBase();
    }
    return nullptr; // "service" documents have no class in this system
}

const GDataClass *GDataObject::classOrSurrogateForClass(const GDataClass &cls) const
{
    GDataObjectPtr holder;
    // The nearest object with a surrogate for the class wins, so a table given to the feed covers
    // everything below it. The surrogate is returned as it is and not looked up again.
    for (const GDataObject *o = this; o;) {
        if (const GDataClass *surrogate = o->m_surrogates.value(&cls))
            return surrogate;
        holder = o->parent();
        o = holder.get();
    }
    return &cls;
}

// Description, equality, copy

QStringList GDataObject::itemsForDescription() const
{
    QStringList items;
    if (m_attributeDeclarations)
        for (const QString &name : *m_attributeDeclarations)
            if (!name.startsWith(u' ') && m_attributes.contains(name))
                items << QStringLiteral("%1:%2").arg(name, m_attributes.value(name));
    if (hasDeclaredContentValue() && !m_contentValue.isNull())
        items << QStringLiteral("content:%1").arg(m_contentValue);
    if (!m_extensions.isEmpty()) {
        QStringList names;
        // An array shows its size unless it holds exactly one object: three objects of "batch:id"
        // appear as "batch:id(3)".
        for (const Slot &slot : m_extensions)
            names << ((slot.isArray && slot.objects.size() != 1)
                          ? QStringLiteral("%1(%2)").arg(slot.cls->qualifiedName).arg(slot.objects.size())
                          : slot.cls->qualifiedName);
        // Sorted so that the text doesn't depend on the order in which the extensions were set.
        names.sort(Qt::CaseInsensitive);
        items << QStringLiteral("extensions:(%1)").arg(names.join(u','));
    }
    if (hasDeclaredChildXMLElements() && !m_childXMLElements.isEmpty()) {
        QString xml;
        for (const GDataXMLElement &e : m_childXMLElements)
            xml += e.XMLString();
        items << QStringLiteral("XML:%1").arg(xml);
    }
    return items;
}

QString GDataObject::description() const
{
    const QString address = QString::asprintf("%p", static_cast<const void *>(this));
    const QStringList items = itemsForDescription();
    if (items.isEmpty())
        return QStringLiteral("%1 %2").arg(m_class->name, address);
    return QStringLiteral("%1 %2: {%3}").arg(m_class->name, address, items.join(u' '));
}

bool GDataObject::extensionsEqual(const GDataObject &other) const
{
    // With one slot per class and equal counts, finding each of this side's slots on the other
    // side is enough. Slots may come in any order, but the objects inside one must match in
    // sequence.
    if (m_extensions.size() != other.m_extensions.size())
        return false;
    for (const Slot &slot : m_extensions) {
        const Slot *theirs = other.slotFor(*slot.cls);
        if (!theirs || theirs->isArray != slot.isArray || theirs->objects.size() != slot.objects.size())
            return false;
        for (qsizetype i = 0; i < slot.objects.size(); ++i)
            if (!slot.objects[i]->isEqual(*theirs->objects[i]))
                return false;
    }
    return true;
}

bool GDataObject::attributesEqual(const GDataObject &other) const
{
    const QStringList ignored = attributesIgnoredForEquality();
    // With nothing to ignore, all stored values are compared. Otherwise only declared names are
    // checked, and the markers among them have no value on either side.
    if (ignored.isEmpty())
        return m_attributes == other.m_attributes;
    for (const QString &name : attributeDeclarations())
        if (!ignored.contains(name) && !GDataUtilities::equalOrBothNil(m_attributes.value(name), other.m_attributes.value(name)))
            return false;
    return true;
}

bool GDataObject::isEqual(const GDataObject &other) const
{
    if (this == &other)
        return true;
    // The other object may be of the same class or a derived one. Element name, namespaces,
    // service version and unknown nodes take no part in the comparison.
    if (!other.isKindOf(*m_class))
        return false;
    if (!extensionsEqual(other) || !attributesEqual(other))
        return false;
    if (hasDeclaredContentValue() && !GDataUtilities::equalOrBothNil(m_contentValue, other.m_contentValue))
        return false;
    if (hasDeclaredChildXMLElements()) {
        if (m_childXMLElements.size() != other.m_childXMLElements.size())
            return false;
        for (qsizetype i = 0; i < m_childXMLElements.size(); ++i)
            if (!m_childXMLElements[i].isEqual(other.m_childXMLElements[i]))
                return false;
    }
    return true;
}

GDataObjectPtr GDataObject::copy() const
{
    // Uses the factory of the object's actual class, so copying through a base pointer still gives
    // the derived type. The subclasses' copyFieldsTo casts depend on that.
    GDataObjectPtr target = m_class->factory(*m_class);
    target->init();
    // The copy starts without parent, surrogates and properties, since copyFieldsTo passes none of
    // them on.
    copyFieldsTo(*target);
    return target;
}

void GDataObject::copyFieldsTo(GDataObject &target) const
{
    target.m_elementName = m_elementName;
    target.m_serviceVersion = m_serviceVersion;
    target.m_namespaces = m_namespaces;
    target.m_extensions.clear();
    for (const Slot &slot : m_extensions) {
        GDataObjectList copies;
        // The objects are copied in turn, so changing the copy's extensions leaves the original as
        // it was.
        for (const GDataObjectPtr &o : slot.objects)
            copies.append(o->copy());
        target.m_extensions.append(Slot{slot.cls, copies, slot.isArray});
    }
    target.m_attributes = m_attributes;
    // Shares the list instead of duplicating it. addAttributeDeclarationMarker makes its own copy
    // before it adds to a shared list.
    target.m_attributeDeclarations = m_attributeDeclarations;
    if (hasDeclaredContentValue())
        target.m_contentValue = m_contentValue;
    if (hasDeclaredChildXMLElements()) {
        target.m_childXMLElements.clear();
        for (const GDataXMLElement &e : m_childXMLElements)
            target.m_childXMLElements.append(e.copy().toElement());
    }
    target.m_shouldIgnoreUnknowns = m_shouldIgnoreUnknowns;
    target.m_unknownChildren.clear();
    target.m_unknownAttributes.clear();
    if (!m_shouldIgnoreUnknowns) {
        // Each node is copied too, so the two objects don't hold the same nodes.
        for (const GDataXMLNode &n : m_unknownChildren)
            target.m_unknownChildren.append(n.copy());
        for (const GDataXMLNode &n : m_unknownAttributes)
            target.m_unknownAttributes.append(n.copy());
    }
}

// GDataAttribute

std::shared_ptr<GDataAttribute> GDataAttribute::attributeWithValue(const GDataClass &cls, const QString &value)
{
    auto attribute = make<GDataAttribute>(cls);
    if (attribute)
        attribute->setStringValue(value);
    return attribute;
}

bool GDataAttribute::isEqual(const GDataObject &other) const
{
    if (this == &other)
        return true;
    const auto *attribute = dynamic_cast<const GDataAttribute *>(&other);
    // Only the values are compared. extensionsEqual has already matched the classes through the
    // slots.
    return attribute && GDataUtilities::equalOrBothNil(m_value, attribute->m_value);
}

QString GDataAttribute::description() const
{
    return QStringLiteral("%1 %2: {%3=%4}")
        .arg(gdataClass().name, QString::asprintf("%p", static_cast<const void *>(this)),
             gdataClass().prefix.isEmpty() ? gdataClass().localName : gdataClass().prefix + u':' + gdataClass().localName,
             m_value);
}

void GDataAttribute::copyFieldsTo(GDataObject &target) const
{
    GDataObject::copyFieldsTo(target);
    static_cast<GDataAttribute &>(target).m_value = m_value;
}

} // namespace tw
