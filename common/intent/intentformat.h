#ifndef INTENTFORMAT_H
#define INTENTFORMAT_H

#include <QSharedPointer>
#include <QString>

#include <functional>

class CHIntent;
class QXmlStreamReader;

// Helpers shared by the JSON and XML forms of intents.
namespace intentformat {

// Shortest text that reads back to the same double; integral values up to
// 2^53 without an exponent; -0 as 0; inf, -inf and nan as such.
QString doubleText(double value);

// True when the reader met malformed input.
bool readFailed(QXmlStreamReader const& reader);

// Moves to the root element, passing a declaration, comments or a DTD;
// false when there is none or the text is malformed.
bool toRootElement(QXmlStreamReader& reader);

// An empty name means the document's root: moves to it and takes its name;
// false when there is none or the text is malformed.
bool toNamedElement(QXmlStreamReader& reader, QString& elementName);

// Links an element read as intent (may be null) and text into its parent's
// member of the element's name; a repeated name turns the member into a list.
void linkElement(CHIntent& parent, QString const& name, QSharedPointer<CHIntent> const& element, QString const& text);

// Moves to the start of the document (reported also without a declaration).
void toStartDocument(QXmlStreamReader& reader);

// Reads the root element of a document; sets the flag on malformed input.
typedef std::function<QSharedPointer<CHIntent>(QXmlStreamReader& reader, bool& error)> RootReader;

// Reads a whole document with readRoot; null when it set its flag.
QSharedPointer<CHIntent> readDocument(QXmlStreamReader& reader, RootReader const& readRoot);

// The same over the text XML; null for an empty text.
QSharedPointer<CHIntent> readText(QString const& xml, RootReader const& readRoot);

// The deepest element level the XML readers go into: a deeper document fails
// to read, so that no document can exhaust the stack (jsoncpp holds JSON to
// the same depth).
const int MAX_DEPTH = 1000;

// Held by a reader while it is inside one element level; the count is the
// calling thread's.
class LevelGuard
{
public:
    LevelGuard();
    ~LevelGuard();
    LevelGuard(LevelGuard const&) = delete;
    LevelGuard& operator=(LevelGuard const&) = delete;
    // True past MAX_DEPTH levels.
    bool tooDeep() const;
};

// The opening of each element reader, under the level it holds: false, with
// the flag set, past MAX_DEPTH levels or when an empty name finds no root.
bool enterElement(LevelGuard const& level, QXmlStreamReader& reader, QString& elementName, bool& error);

// Reads the next token inside an element; false at its end tag, and false
// with the flag set on malformed input or at the document's end.
bool nextInside(QXmlStreamReader& reader, bool& error);

// A root element that read as no intent: an "anonymous" intent holding its
// text under the element's name.
QSharedPointer<CHIntent> anonymousRoot(QString const& elementName, QString const& text);

} // namespace intentformat

#endif // INTENTFORMAT_H
