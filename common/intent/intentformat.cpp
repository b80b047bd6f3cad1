/*
 * Writes doubles as text and gives the XML intent readers their common steps. readText() puts a
 * reader over the string and passes it to readDocument(), which moves to the document start and
 * calls the supplied root reader. Inside, a reader holds a LevelGuard, opens with enterElement(),
 * loops on nextInside() and hands results to linkElement(). Failure travels in an error flag that
 * the helpers set but do not clear; readDocument() turns it into null.
 */
#include "intentformat.h"

#include "chintent.h"

#include <QXmlStreamReader>

#include <charconv>
#include <cmath>

namespace intentformat {

QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return QLatin1String(value < 0 ? "-inf" : "inf");
    if (value == 0)
        return QStringLiteral("0");
    // Without this branch 100000 would come out as 1e+05, because to_chars picks the shorter form.
    if (value == std::trunc(value) && std::fabs(value) <= 9007199254740992.0)
        return QString::number(static_cast<long long>(value));
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

bool readFailed(QXmlStreamReader const& reader)
{
    // A fresh reader is at NoToken, not Invalid, so the loops below can start on it.
    return reader.hasError() || reader.tokenType() == QXmlStreamReader::Invalid;
}

bool toRootElement(QXmlStreamReader& reader)
{
    while (!reader.atEnd() && !readFailed(reader) && !reader.isStartElement())
        reader.readNext();
    return reader.isStartElement() && !readFailed(reader);
}

bool toNamedElement(QXmlStreamReader& reader, QString& elementName)
{
    // With a name given, the reader is not moved: the caller already stands on that element.
    if (!elementName.isEmpty())
        return true;
    if (!toRootElement(reader))
        return false;
    elementName = reader.name().toString();
    return true;
}

void toStartDocument(QXmlStreamReader& reader)
{
    while (!reader.atEnd() && !readFailed(reader) && !reader.isStartDocument())
        reader.readNext();
}

QSharedPointer<CHIntent> readDocument(QXmlStreamReader& reader, RootReader const& readRoot)
{
    toStartDocument(reader);
    bool error = false;
    QSharedPointer<CHIntent> result = readRoot(reader, error);
    return error ? QSharedPointer<CHIntent>() : result;
}

QSharedPointer<CHIntent> readText(QString const& xml, RootReader const& readRoot)
{
    if (xml.isEmpty())
        return QSharedPointer<CHIntent>();
    QXmlStreamReader reader(xml);
    return readDocument(reader, readRoot);
}

namespace {
thread_local int t_levels = 0;
} // namespace

LevelGuard::LevelGuard()
{
    ++t_levels;
}

LevelGuard::~LevelGuard()
{
    --t_levels;
}

bool LevelGuard::tooDeep() const
{
    // Level 1000 still passes, level 1001 does not.
    return t_levels > MAX_DEPTH;
}

bool enterElement(LevelGuard const& level, QXmlStreamReader& reader, QString& elementName, bool& error)
{
    if (!level.tooDeep() && toNamedElement(reader, elementName))
        return true;
    error = true;
    return false;
}

bool nextInside(QXmlStreamReader& reader, bool& error)
{
    reader.readNext();
    if (readFailed(reader) || reader.atEnd()) {
        error = true;
        return false;
    }
    // The end tag leaves the flag alone, so callers must test it after their loop. They must also
    // consume each child whole, or the child's end tag would end the parent.
    return !reader.isEndElement();
}

QSharedPointer<CHIntent> anonymousRoot(QString const& elementName, QString const& text)
{
    QSharedPointer<CHIntent> root(new CHIntent(QStringLiteral("anonymous")));
    root->amm(elementName, text);
    return root;
}

// Links an element read as intent R (may be null) and text T into its parent;
// a repeated name turns the member into a list. R was made by the reader and
// is handed over, not copied.
void linkElement(CHIntent& parent, QString const& name, QSharedPointer<CHIntent> const& element, QString const& text)
{
    int kind = parent.type(name);
    if (kind == QMetaType::UnknownType) {
        if (element)
            parent.adoptMember(name, element);
        else
            parent.amm(name, text);
    } else if (kind == QMetaType::QString) {
        // The member must be a list before the append; a third occurrence then takes the
        // QStringList branch.
        parent.changeBasicToList(name);
        parent.append(name, text);
    } else if (kind == QMetaType::QStringList) {
        parent.append(name, text);
    } else if (kind == CHIntent::m_hsharedptr_id || kind == CHIntent::m_hintentlist_id) {
        parent.adoptIntoList(name, element);
    }
}

} // namespace intentformat
