// Readers that give members their kinds: the typed form, and the plain form
// read into the kinds of a registered class's members.
#include "chintent.h"
#include "intentformat.h"

#include <QXmlStreamReader>

namespace {

// Turns XML text into intents whose members have definite kinds. toHIntent reads the typed form,
// where each Member names its kind in a Type attribute; iToHIntentFromNormalXML reads plain
// elements and takes the kinds from members that a factory-made object already has. Both recurse
// over one shared QXmlStreamReader, so each helper must consume its element up to the end tag
// before it returns. One error flag is passed through the calls and ends the loops once it is set.
typedef QList<QSharedPointer<CHIntent>> HIntentList;

// Accepts decimal text that fits in 64 bits; 12x, 0x10 and an overflowing number fail. out is
// written even then, so callers must test the result first.
bool wholeNumber(QString const& text, qlonglong& out)
{
    bool ok = false;
    out = text.toLongLong(&ok, 10);
    return ok;
}

bool realNumber(QString const& text, double& out)
{
    bool ok = false;
    out = text.toDouble(&ok);
    return ok;
}

// There is no failure case: 1, 2 and TRUE are true, while 0, -1, yes and empty text are false.
bool truthValue(QString const& text)
{
    qlonglong number = 0;
    return (wholeNumber(text, number) && number > 0) || text.toLower() == QLatin1String("true");
}

bool isListType(QString const& type)
{
    static char const* const lists[] = {"StringList", "IntList", "DoubleList", "BoolList", "HIntentList"};
    for (char const* list : lists) {
        if (type == QLatin1String(list))
            return true;
    }
    return false;
}

// Ignores case, so String and string are the same entry tag, unlike the Type names, which must
// match exactly.
bool sameName(QStringRef name, char const* expected)
{
    return name.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

// The text of the current element; a child element inside is an error.
bool elementText(QXmlStreamReader& reader, QString& text, bool& error)
{
    text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (intentformat::readFailed(reader))
        error = true;
    return !error;
}

void skipElement(QXmlStreamReader& reader, bool& error)
{
    reader.skipCurrentElement();
    if (intentformat::readFailed(reader))
        error = true;
}

// Stores nothing when the type is unknown or the number does not parse: a LongLong with the text
// 12x leaves any value the object already had.
void setScalar(CHIntent& intent, QString const& type, QString const& name, QString const& text)
{
    qlonglong whole = 0;
    double real = 0;
    if (type == QLatin1String("Bool"))
        intent.amm(name, truthValue(text));
    else if (type == QLatin1String("Double") && realNumber(text, real))
        intent.amm(name, real);
    else if (type == QLatin1String("LongLong") && wholeNumber(text, whole))
        intent.amm(name, static_cast<long long>(whole));
    else if (type == QLatin1String("String"))
        intent.amm(name, text);
}

// A Member of Type CHIntent: the first element inside it is the nested intent.
void readNestedMember(QXmlStreamReader& reader, CHIntent& intent, QString const& name, bool& error)
{
    bool found = false;
    while (intentformat::nextInside(reader, error)) {
        if (!reader.isStartElement())
            continue;
        // Further elements are still read past one by one, so that the reader ends on the Member's
        // own end tag.
        if (found) {
            skipElement(reader, error);
        } else {
            found = true;
            QSharedPointer<CHIntent> nested = CHIntent::readHIntentNextNode(reader, reader.name().toString(), error);
            if (nested && !error)
                intent.adoptMember(name, nested);
        }
        if (error)
            return;
    }
}

// Linking of the typed plain reader: members the parent already has take the
// text in their own kind.
void linkTyped(CHIntent& parent, QString const& name, QSharedPointer<CHIntent> const& element, QString const& text)
{
    // The kind the parent already has decides: for a LongLong member, 12 is stored as a number and
    // x leaves the value alone. List kinds gain one entry per repeated element. Strings, nested
    // intents and names new to the parent go to linkElement.
    int kind = parent.type(name);
    qlonglong whole = 0;
    double real = 0;
    if (kind == QMetaType::Bool) {
        parent.amm(name, truthValue(text));
    } else if (kind == QMetaType::LongLong) {
        if (wholeNumber(text, whole))
            parent.amm(name, static_cast<long long>(whole));
    } else if (kind == QMetaType::Double) {
        if (realNumber(text, real))
            parent.amm(name, real);
    } else if (kind == CHIntent::m_intlist_id) {
        if (wholeNumber(text, whole))
            parent.append(name, static_cast<long long>(whole));
    } else if (kind == CHIntent::m_doublelist_id) {
        if (realNumber(text, real))
            parent.append(name, real);
    } else if (kind == CHIntent::m_boollist_id) {
        parent.append(name, truthValue(text));
    } else {
        intentformat::linkElement(parent, name, element, text);
    }
}

} // namespace

QSharedPointer<CHIntent> CHIntent::toHIntent(QString xml)
{
    if (xml.trimmed().isEmpty())
        return QSharedPointer<CHIntent>();
    return intentformat::readText(
        xml, [](QXmlStreamReader& reader, bool& error) { return readHIntentNextNode(reader, QString(), error); });
}

QSharedPointer<CHIntent> CHIntent::readHIntentNextNode(QXmlStreamReader& reader, QString elementName, bool& error)
{
    intentformat::LevelGuard level;
    if (!intentformat::enterElement(level, reader, elementName, error))
        return QSharedPointer<CHIntent>();
    // Attributes belong to the current start tag, so they are taken before the loop moves the
    // reader on.
    QXmlStreamAttributes const attributes = reader.attributes();
    bool typed = attributes.hasAttribute(QLatin1String("CType"));
    QString className = typed ? attributes.value(QLatin1String("CType")).toString() : QStringLiteral("NULL");
    // A missing CType is accepted and uses NULL as the class name, but an explicit CType of NULL
    // gives no intent. The rejected element is skipped whole, so the caller can go on with the
    // next sibling.
    if ((typed && className == QLatin1String("NULL")) || elementName != QLatin1String("CHIntent")) {
        skipElement(reader, error);
        return QSharedPointer<CHIntent>();
    }
    QSharedPointer<CHIntent> intent(factory(className, true));
    while (!error && intentformat::nextInside(reader, error)) {
        if (!reader.isStartElement())
            continue;
        QXmlStreamAttributes const member = reader.attributes();
        QString type = member.value(QLatin1String("Type")).toString();
        QString name = member.value(QLatin1String("Name")).toString();
        bool isMember = reader.name() == QLatin1String("Member");
        QString text;
        // Each branch reads to the end of its element, which the next nextInside call depends on.
        // A Member with an unknown Type still has its text read, and setScalar then drops it.
        if (type == QLatin1String("CHIntent"))
            readNestedMember(reader, *intent, name, error);
        else if (isMember && isListType(type))
            populateMembers(reader, type, QStringLiteral("Member"), name, intent, error);
        else if (isMember && elementText(reader, text, error))
            setScalar(*intent, type, name, text);
        else if (!isMember)
            skipElement(reader, error);
    }
    // After an error this may be a partly filled intent, so callers have to test error and not
    // just the pointer.
    return intent;
}

// Entries are gathered locally and stored once at the end, so a Member without entries still sets
// an empty list of its kind. Entries with another tag or a bad number are passed over: 4, x, 7 in
// an IntList gives [4, 7].
void CHIntent::populateMembers(QXmlStreamReader& reader, QString type, QString endName, QString name,
                               QSharedPointer<CHIntent> intent, bool& error)
{
    QStringList strings;
    QList<qlonglong> wholes;
    QList<double> reals;
    QList<bool> truths;
    HIntentList intents;
    bool intentList = type == QLatin1String("HIntentList");
    while (!error && intentformat::nextInside(reader, error)) {
        if (!reader.isStartElement())
            continue;
        QStringRef entry = reader.name();
        QString text;
        qlonglong whole = 0;
        double real = 0;
        if (intentList) {
            if (sameName(entry, "chintent")) {
                QSharedPointer<CHIntent> nested = readHIntentNextNode(reader, entry.toString(), error);
                if (nested)
                    intents.append(nested);
            } else {
                skipElement(reader, error);
            }
        } else if (elementText(reader, text, error)) {
            if (type == QLatin1String("StringList") && sameName(entry, "string"))
                strings.append(text);
            else if (type == QLatin1String("IntList") && sameName(entry, "qlonglong") && wholeNumber(text, whole))
                wholes.append(whole);
            else if (type == QLatin1String("DoubleList") && sameName(entry, "double") && realNumber(text, real))
                reals.append(real);
            else if (type == QLatin1String("BoolList") && sameName(entry, "bool"))
                truths.append(truthValue(text));
        }
    }
    // The loop has to stop on the end tag of the enclosing Member; any other name here counts as
    // an error.
    if (!error && reader.name() != endName)
        error = true;
    if (!intent)
        return;
    if (type == QLatin1String("StringList"))
        intent->amm(name, strings);
    else if (type == QLatin1String("IntList"))
        intent->amm(name, wholes);
    else if (type == QLatin1String("DoubleList"))
        intent->amm(name, reals);
    else if (type == QLatin1String("BoolList"))
        intent->amm(name, truths);
    else if (intentList)
        intent->adoptMember(name, intents);
}

QSharedPointer<CHIntent> CHIntent::iToHIntentFromNormalXML(QString xml)
{
    return intentformat::readText(
        xml, [](QXmlStreamReader& reader, bool& error) { return iReadNextNode(reader, QString(), {}, error); });
}

// Works depth first: each child links itself into result before this element is linked into its
// parent. That is why the recursive call's return value can be ignored and only the root's is
// used.
QSharedPointer<CHIntent> CHIntent::iReadNextNode(QXmlStreamReader& reader, QString elementName,
                                                 QSharedPointer<CHIntent> parent, bool& error)
{
    intentformat::LevelGuard level;
    if (!intentformat::enterElement(level, reader, elementName, error))
        return QSharedPointer<CHIntent>();
    QSharedPointer<CHIntent> result;
    QString text;
    while (!error && intentformat::nextInside(reader, error)) {
        if (reader.isStartElement()) {
            // Made at the first child, so an element with text alone keeps result null. The
            // factory supplies the registered class's members, from which linkTyped learns the
            // kinds to convert to.
            if (!result)
                result.reset(factory(elementName, true));
            iReadNextNode(reader, reader.name().toString(), result, error);
        } else if (reader.isCharacters()) {
            text = reader.text().toString();
        }
    }
    if (error)
        return QSharedPointer<CHIntent>();
    if (parent)
        linkTyped(*parent, elementName, result, text);
    else if (!result)
        result = intentformat::anonymousRoot(elementName, text);
    return result;
}
