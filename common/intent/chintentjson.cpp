// JSON form of intents: reading through jsoncpp, writing by hand.
#include "chintent.h"
#include "intentformat.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <exception>

namespace {

typedef QList<QSharedPointer<CHIntent>> HIntentList;

// Integers outside this window are read as reals, as the older 32-bit
// jsoncpp did; stored documents and peers were shaped by that typing.
const long long INTEGER_LOWEST = -2147483639LL;
const unsigned long long INTEGER_HIGHEST = 4294967289ULL;

QString fromUtf8(std::string const& text)
{
    return QString::fromUtf8(text.c_str()); // ends at the first NUL
}

// Chooses between integer and real. 3000000000 is under the upper limit and stays an integer;
// 5000000000 and -3000000000 fall outside the window and are stored as doubles.
void setNumber(CHIntent& intent, QString const& key, Json::Value const& value)
{
    if (value.type() == Json::intValue && value.asInt64() >= INTEGER_LOWEST)
        intent.amm(key, static_cast<long long>(value.asInt64()));
    else if (value.type() == Json::uintValue && value.asUInt64() <= INTEGER_HIGHEST)
        intent.amm(key, static_cast<long long>(value.asUInt64()));
    else
        intent.amm(key, value.asDouble());
}

// Text of an array element that is no object; numbers and nested arrays
// have no string form in jsoncpp and would throw.
QString elementText(Json::Value const& element)
{
    switch (element.type()) {
    case Json::nullValue:
        return QLatin1String("");
    case Json::booleanValue:
        return QLatin1String(element.asBool() ? "true" : "false");
    case Json::stringValue:
        return fromUtf8(element.asString());
    case Json::intValue:
        // The window of setNumber does not apply to array elements: 5000000000 becomes the text
        // "5000000000", not a real.
        return QString::number(element.asInt64());
    case Json::uintValue:
        return QString::number(element.asUInt64());
    case Json::realValue:
        return intentformat::doubleText(element.asDouble());
    default: {
        Json::StreamWriterBuilder builder;
        // Empty indentation keeps the output on one line, so an inner array [1,2] becomes the
        // string "[1,2]".
        builder["indentation"] = "";
        return fromUtf8(Json::writeString(builder, element));
    }
    }
}

QString quoted(QString const& text)
{
    return QLatin1Char('"') + CHIntent::removeJSONSpecialCharacters(text) + QLatin1Char('"');
}

// The callback must return finished JSON for one element, quotes and escapes included, as nothing
// is added here but commas and brackets. An empty list gives "[]".
template <typename L, typename F>
QString arrayText(L const& list, F elementText)
{
    QStringList parts;
    for (auto const& element : list)
        parts.append(elementText(element));
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

// Returns a null pointer for empty or malformed text, for a top level that is not an object, and
// for "{}". A nested "{}" is accepted, because that test is made on the root only.
QSharedPointer<CHIntent> CHIntent::toHIntentFromJson(QString text)
{
    if (text.isEmpty())
        return QSharedPointer<CHIntent>();
    QByteArray utf8 = text.toUtf8();
    int nul = utf8.indexOf('\0');
    // Text after the first NUL is dropped before parsing, in line with fromUtf8, which also stops
    // there.
    if (nul >= 0)
        utf8.truncate(nul);
    try {
        Json::Reader reader;
        Json::Value root;
        if (!reader.parse(utf8.toStdString(), root, true) || !root.isObject() || root.empty())
            return QSharedPointer<CHIntent>();
        return toHIntentFromJsonObject(root, QStringLiteral("anonymous"));
    } catch (std::exception const&) {
        // jsoncpp reports some faults (nesting too deep, wrong value kinds)
        // by exception; outside text must never end the program.
        return QSharedPointer<CHIntent>();
    }
}

// Calls itself for nested objects, passing the member's key as the name for the factory.
// Exceptions from jsoncpp pass through to the caller.
QSharedPointer<CHIntent> CHIntent::toHIntentFromJsonObject(Json::Value const& value, QString name)
{
    if (value.isNull() || !value.isObject())
        return QSharedPointer<CHIntent>();
    QSharedPointer<CHIntent> intent(factory(name, true));
    // jsoncpp hands out names sorted, not in document order: {"b":1,"a":2} is read with "a" first.
    for (std::string const& member : value.getMemberNames()) {
        QString key = fromUtf8(member);
        Json::Value const& element = value[member];
        switch (element.type()) {
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            setNumber(*intent, key, element);
            break;
        case Json::stringValue:
            intent->amm(key, element.asString().c_str());
            break;
        case Json::booleanValue:
            intent->amm(key, element.asBool());
            break;
        case Json::nullValue:
            // A JSON null is kept as an empty intent, so the key does not vanish from the result.
            intent->amm(key, QSharedPointer<CHIntent>(new CHIntent()), true);
            break;
        case Json::objectValue: {
            QSharedPointer<CHIntent> nested = toHIntentFromJsonObject(element, key);
            if (nested)
                intent->adoptMember(key, nested);
            break;
        }
        case Json::arrayValue:
            pr_readJsonArray(*intent, key, element);
            break;
        }
    }
    return intent;
}

// Objects become a list of intents, everything else a string list; the
// larger side wins and a tie goes to the strings.
void CHIntent::pr_readJsonArray(CHIntent& intent, QString const& key, Json::Value const& array)
{
    HIntentList intents;
    QStringList texts;
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        Json::Value const& element = array[i];
        if (element.isObject()) {
            QSharedPointer<CHIntent> nested = toHIntentFromJsonObject(element, key);
            if (nested)
                intents.append(nested);
        } else {
            texts.append(elementText(element));
        }
    }
    // Two objects and a number give 2 against 1, so the intents are stored and the number is lost.
    // One object and one number tie, so only the number's text is kept. An empty array ends as an
    // empty string list. As numbers are stored as text, [1,2] is written back as ["1","2"].
    if (intents.size() > texts.size())
        intent.adoptMember(key, intents);
    else
        intent.amm(key, texts);
}

QString CHIntent::toJsonFromHIntent() const
{
    return generateJson();
}

// Writes members in the order of m_memberOrder and leaves out the default ones. Members of a kind
// that has no JSON form are omitted, key included.
QString CHIntent::generateJson() const
{
    QStringList const defaults = pr_defaultMemberNames();
    QStringList parts;
    for (QString const& name : m_memberOrder) {
        if (defaults.contains(name))
            continue;
        QString value = pr_jsonValue(m_members.value(name));
        // Tests for a null string, not an empty one: null is how pr_jsonValue reports a kind it
        // cannot write.
        if (!value.isNull())
            parts.append(quoted(name) + QLatin1Char(':') + value);
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString CHIntent::pr_jsonValue(QVariant const& value)
{
    auto number = [](auto n) { return QString::number(n); };
    auto real = [](double d) { return intentformat::doubleText(d); };
    auto boolean = [](bool b) { return QString::fromLatin1(b ? "true" : "false"); };
    // userType() is needed because type() does not tell the registered list and pointer types
    // apart.
    int kind = value.userType();
    if (kind == QMetaType::Bool)
        return boolean(value.toBool());
    if (kind == QMetaType::LongLong)
        return number(value.toLongLong());
    if (kind == QMetaType::Double)
        return real(value.toDouble());
    if (kind == QMetaType::QString) {
        QString text = value.toString();
        // A string reading "null" in any letter case is written as a bare JSON null. This holds
        // for direct members only; the same text inside a string list stays quoted.
        return text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 ? QStringLiteral("null") : quoted(text);
    }
    if (kind == QMetaType::QStringList)
        return arrayText(value.toStringList(), quoted);
    if (kind == m_intlist_id)
        return arrayText(value.value<QList<qlonglong>>(), number);
    if (kind == m_doublelist_id)
        return arrayText(value.value<QList<double>>(), real);
    if (kind == m_boollist_id)
        return arrayText(value.value<QList<bool>>(), boolean);
    if (kind == m_hintentlist_id) {
        HIntentList present;
        for (auto const& element : value.value<HIntentList>()) {
            // Null elements are dropped because generateJson() is called on each one below, so the
            // written list can be shorter than the stored one.
            if (element)
                present.append(element);
        }
        return arrayText(present, [](QSharedPointer<CHIntent> const& e) { return e->generateJson(); });
    }
    if (kind == m_hsharedptr_id)
        return value.value<QSharedPointer<CHIntent>>()->generateJson();
    return QString();
}

// Escapes text for use between quotes; the quotes themselves are added by quoted().
QString CHIntent::removeJSONSpecialCharacters(QString text)
{
    // Backslashes must go first. Done later, this step would double those added for quotes and
    // line breaks, turning the escaped \" into \\" and ending the string early.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    text.replace(QLatin1Char('\b'), QLatin1String("\\b"));
    text.replace(QLatin1Char('\f'), QLatin1String("\\f"));
    // Any other control character would make the text invalid JSON.
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 0x20)
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}
