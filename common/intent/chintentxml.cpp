// XML forms of intents: the plain element and typed writers, the plain reader.
#include "chintent.h"
#include "intentformat.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Writes an intent tree as XML in two forms and reads the plain one back. The plain form uses
// member names as element names and does not record kinds, while the typed form wraps each member
// in a Member element with its Name and Type. Both writers follow m_memberOrder and recurse into
// nested intents with the same QXmlStreamWriter. The plain reader builds the tree from the inside
// out and uses the same __attr and __value names for attributes and element text.
typedef QList<QSharedPointer<CHIntent>> HIntentList;

// A member id__attr holding 5 is written as the attribute id with value 5. Names are tested with
// contains, so the mark counts anywhere in a name.
QString const ATTR_SUFFIX = QStringLiteral("__attr");
QString const VALUE_SUFFIX = QStringLiteral("__value");

// Typed scalars use True and False instead; truthValue ignores case and reads both.
QString boolText(bool value)
{
    return QLatin1String(value ? "true" : "false");
}

void textElement(QXmlStreamWriter& writer, QString const& name, QString const& text)
{
    writer.writeStartElement(name);
    writer.writeCharacters(text);
    writer.writeEndElement();
}

void cdataElement(QXmlStreamWriter& writer, QString const& name, QString const& text)
{
    writer.writeStartElement(name);
    writer.writeCDATA(text);
    writer.writeEndElement();
}

} // namespace

// No XML declaration is written, so the text is a bare element. The empty name passed on makes the
// plain root use m_name.
QString CHIntent::toXml(bool plain) const
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    if (plain)
        generateNormalXML(writer, QString());
    else
        generateHIntentXML(writer);
    return text;
}

// A nested intent is written under its member name, not its own m_name. Attributes must go out
// straight after the start tag, because QXmlStreamWriter cannot add them once content has been
// written.
void CHIntent::generateNormalXML(QXmlStreamWriter& writer, QString elementName) const
{
    writer.writeStartElement(elementName.isEmpty() ? m_name : elementName);
    writeAttributes(writer);
    QStringList const defaults = pr_defaultMemberNames();
    for (QString const& name : m_memberOrder) {
        if (!defaults.contains(name) && !name.contains(ATTR_SUFFIX))
            pr_writeNormalMember(writer, name, m_members.value(name));
    }
    writer.writeEndElement();
}

void CHIntent::writeAttributes(QXmlStreamWriter& writer) const
{
    for (QString const& name : m_memberOrder) {
        if (name.contains(ATTR_SUFFIX))
            writer.writeAttribute(QString(name).remove(ATTR_SUFFIX), m_members.value(name).toString());
    }
}

// Lists get no wrapper element: [1, 2] in a member n becomes two n elements, and an empty list
// writes nothing.
void CHIntent::pr_writeNormalMember(QXmlStreamWriter& writer, QString const& name, QVariant const& value) const
{
    int kind = value.userType();
    if (kind == QMetaType::LongLong) {
        textElement(writer, name, QString::number(value.toLongLong()));
    } else if (kind == QMetaType::Bool) {
        textElement(writer, name, boolText(value.toBool()));
    } else if (kind == QMetaType::Double) {
        textElement(writer, name, intentformat::doubleText(value.toDouble()));
    } else if (kind == QMetaType::QString) {
        // Text marked __value belongs to the enclosing element, so it is written without a child
        // element around it.
        if (name.contains(VALUE_SUFFIX))
            writer.writeCharacters(value.toString());
        else
            textElement(writer, name, value.toString());
    } else if (kind == QMetaType::QStringList) {
        for (QString const& entry : value.toStringList())
            cdataElement(writer, name, entry);
    } else if (kind == m_intlist_id) {
        for (qlonglong entry : value.value<QList<qlonglong>>())
            textElement(writer, name, QString::number(entry));
    } else if (kind == m_doublelist_id) {
        for (double entry : value.value<QList<double>>())
            textElement(writer, name, intentformat::doubleText(entry));
    } else if (kind == m_boollist_id) {
        for (bool entry : value.value<QList<bool>>())
            textElement(writer, name, boolText(entry));
    } else if (kind == m_hintentlist_id) {
        for (auto const& entry : value.value<HIntentList>()) {
            if (entry)
                entry->generateNormalXML(writer, name);
        }
    } else if (kind == m_hsharedptr_id) {
        value.value<QSharedPointer<CHIntent>>()->generateNormalXML(writer, name);
    }
}

// Unlike the plain form, this includes default and __attr members. CType carries m_name, which
// readHIntentNextNode passes to the factory to choose the class.
void CHIntent::generateHIntentXML(QXmlStreamWriter& writer) const
{
    writer.writeStartElement(QStringLiteral("CHIntent"));
    writer.writeAttribute(QStringLiteral("CType"), m_name);
    for (QString const& name : m_memberOrder)
        pr_writeTypedMember(writer, name, m_members.value(name));
    writer.writeEndElement();
}

// Name and Type must both be written before any text or child. The list branches write Type even
// for an empty list, so that the reader can restore it with the right kind.
void CHIntent::pr_writeTypedMember(QXmlStreamWriter& writer, QString const& name, QVariant const& value) const
{
    writer.writeStartElement(QStringLiteral("Member"));
    writer.writeAttribute(QStringLiteral("Name"), name);
    auto typeAttribute = [&writer](char const* type) {
        writer.writeAttribute(QStringLiteral("Type"), QLatin1String(type));
    };
    int kind = value.userType();
    if (kind == QMetaType::LongLong) {
        typeAttribute("LongLong");
        writer.writeCharacters(QString::number(value.toLongLong()));
    } else if (kind == QMetaType::Bool) {
        typeAttribute("Bool");
        writer.writeCharacters(QLatin1String(value.toBool() ? "True" : "False"));
    } else if (kind == QMetaType::Double) {
        typeAttribute("Double");
        writer.writeCharacters(intentformat::doubleText(value.toDouble()));
    } else if (kind == QMetaType::QString) {
        typeAttribute("String");
        writer.writeCDATA(value.toString());
    } else if (kind == QMetaType::QStringList) {
        typeAttribute("StringList");
        for (QString const& entry : value.toStringList())
            cdataElement(writer, QStringLiteral("string"), entry);
    } else if (kind == m_intlist_id) {
        typeAttribute("IntList");
        for (qlonglong entry : value.value<QList<qlonglong>>())
            textElement(writer, QStringLiteral("qlonglong"), QString::number(entry));
    } else if (kind == m_doublelist_id) {
        typeAttribute("DoubleList");
        for (double entry : value.value<QList<double>>())
            textElement(writer, QStringLiteral("double"), intentformat::doubleText(entry));
    } else if (kind == m_boollist_id) {
        typeAttribute("BoolList");
        for (bool entry : value.value<QList<bool>>())
            textElement(writer, QStringLiteral("bool"), boolText(entry));
    } else if (kind == m_hintentlist_id) {
        typeAttribute("HIntentList");
        for (auto const& entry : value.value<HIntentList>()) {
            if (entry)
                entry->generateHIntentXML(writer);
        }
    } else if (kind == m_hsharedptr_id) {
        typeAttribute("CHIntent");
        value.value<QSharedPointer<CHIntent>>()->generateHIntentXML(writer);
    }
    writer.writeEndElement();
}

namespace {

// A root starts with an empty element name and no parent to link to. Both root functions share the
// signature that readXML needs to choose between them.
QSharedPointer<CHIntent> plainRoot(QXmlStreamReader& reader, bool& error)
{
    return CHIntent::readNextNode(reader, QString(), {}, error);
}

QSharedPointer<CHIntent> typedRoot(QXmlStreamReader& reader, bool& error)
{
    return CHIntent::readHIntentNextNode(reader, QString(), error);
}

// An element with attributes is an intent: each attribute a member, and its
// text, when it has one, a member of its own.
void takeAttributes(QSharedPointer<CHIntent>& result, QString const& elementName,
                    QXmlStreamAttributes const& attributes, QString const& text)
{
    // An element without children has no intent yet, so its attributes force one: item with id 5
    // and text x becomes an intent item with the string members id__attr and item__value. The
    // plain writer turns these back into an attribute and text.
    if (!result)
        result.reset(new CHIntent(elementName));
    for (QXmlStreamAttribute const& attribute : attributes)
        result->amm(attribute.name().toString() + ATTR_SUFFIX, attribute.value().toString());
    if (!text.isEmpty())
        result->amm(elementName + VALUE_SUFFIX, text);
}

} // namespace

QSharedPointer<CHIntent> CHIntent::readXML(QXmlStreamReader& reader, bool plain)
{
    return intentformat::readDocument(reader, plain ? plainRoot : typedRoot);
}

// An element with neither children nor attributes gets no intent of its own; its text goes to
// linkElement as a value for the parent. Intents are created directly as CHIntent, so registered
// classes play no part here, unlike in iReadNextNode.
QSharedPointer<CHIntent> CHIntent::readNextNode(QXmlStreamReader& reader, QString elementName,
                                                QSharedPointer<CHIntent> parent, bool& error)
{
    intentformat::LevelGuard level;
    if (!intentformat::enterElement(level, reader, elementName, error))
        return QSharedPointer<CHIntent>();
    QSharedPointer<CHIntent> result;
    QString text;
    // Copied before the loop, because the reader drops them when it moves to the next token.
    QXmlStreamAttributes const attributes = reader.attributes();
    // Children are read to their own end tags, so the next end tag met here is ours.
    while (!error && intentformat::nextInside(reader, error)) {
        if (reader.isStartElement()) {
            if (!result)
                result.reset(new CHIntent(elementName));
            readNextNode(reader, reader.name().toString(), result, error);
        } else if (reader.isCharacters()) {
            // Text can arrive in several pieces, for instance around child elements, so the pieces
            // are joined.
            text += reader.text();
        }
    }
    // Returns before linking, so the parent does not receive a half-read element.
    if (error)
        return result;
    if (!attributes.isEmpty())
        takeAttributes(result, elementName, attributes, text);
    if (parent)
        intentformat::linkElement(*parent, elementName, result, text);
    else if (!result)
        result = intentformat::anonymousRoot(elementName, text);
    return result;
}

QSharedPointer<CHIntent> CHIntent::toHIntentFromNormalXML(QString xml)
{
    return intentformat::readText(xml, plainRoot);
}

// Null stands alike for an empty path, a missing file and one that cannot be opened.
QSharedPointer<CHIntent> CHIntent::toHIntentFromNormalXMLFile(QString path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return QSharedPointer<CHIntent>();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QSharedPointer<CHIntent>();
    // The reader pulls its data from file while parsing, so file has to stay open until readXML
    // returns.
    QXmlStreamReader reader(&file);
    return readXML(reader, true);
}
