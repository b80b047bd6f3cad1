// What reading outside text costs and where it stops: children are linked
// without copies, nesting past the limit fails, long runs of siblings are
// read in one pass.
#include "chintent.h"
#include "chintentinheritor.h"
#include "cregisterhelper.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

// The readers make every object of a registered class through the factory,
// so a copy made while linking shows in the count.
class CCountedCopies : public CHIntentInheritor
{
public:
    CCountedCopies() : CHIntentInheritor("CCountedCopies") {}
    CCountedCopies(CCountedCopies const& other) = default;
    CHIntent* clone() override
    {
        ++s_clones;
        return new CCountedCopies(*this);
    }
    CHIntent* instance() override { return new CCountedCopies(); }
    static int s_clones;
};

int CCountedCopies::s_clones = 0;
CRegisterHelper<CCountedCopies> g_counted("CCountedCopies");

QString const COUNTED = QStringLiteral("CCountedCopies");

// Follows member NAME down from INTENT; the number of intents on the way, or
// -1 when one is not a counted object or has not its holder as parent.
int countedChain(QSharedPointer<CHIntent> intent, QString const& name)
{
    bool ok = false;
    int depth = 0;
    for (CHIntent* holder = nullptr; intent; intent = intent->gh(name, ok)) {
        if (!dynamic_cast<CCountedCopies*>(intent.data()) || (holder && intent->getParent() != holder))
            return -1;
        holder = intent.data();
        ++depth;
    }
    return depth;
}

// The last intent of the chain of member NAME below INTENT.
QSharedPointer<CHIntent> chainEnd(QSharedPointer<CHIntent> intent, QString const& name)
{
    bool ok = false;
    while (intent && intent->type(name) == CHIntent::m_hsharedptr_id)
        intent = intent->gh(name, ok);
    return intent;
}

QString nested(QString const& open, QString const& inner, QString const& close, int levels)
{
    return open.repeated(levels) + inner + close.repeated(levels);
}

QString typedChain(int levels, QString const& inner)
{
    return nested("<CHIntent CType=\"A\"><Member Name=\"c\" Type=\"CHIntent\">", inner, "</Member></CHIntent>", levels);
}

} // namespace

TEST(IntentReading, ChildrenAreLinkedWithoutCopies)
{
    int const levels = 60;
    struct Case
    {
        char const* form;
        QString text;
        QSharedPointer<CHIntent> (*read)(QString);
        QString chain; // the member that leads down
        int depth;     // counted intents along it
        QString list;  // the list of two at the bottom
    } const cases[] = {
        // The root of a JSON document is always a plain "anonymous" intent.
        {"JSON", nested("{\"CCountedCopies\":", "[{\"x\":1},{\"x\":2}]", "}", levels), CHIntent::toHIntentFromJson,
         COUNTED, levels - 1, COUNTED},
        {"typed",
         nested("<CHIntent CType=\"CCountedCopies\"><Member Name=\"c\" Type=\"CHIntent\">",
                "<CHIntent CType=\"CCountedCopies\"><Member Name=\"l\" Type=\"HIntentList\">"
                "<CHIntent CType=\"CCountedCopies\"/><CHIntent CType=\"CCountedCopies\"/></Member></CHIntent>",
                "</Member></CHIntent>", levels),
         CHIntent::toHIntent, "c", levels + 1, "l"},
        {"typed plain",
         nested("<CCountedCopies>",
                "<CCountedCopies><x>1</x></CCountedCopies><CCountedCopies><x>2</x></CCountedCopies>",
                "</CCountedCopies>", levels),
         CHIntent::iToHIntentFromNormalXML, COUNTED, levels, COUNTED},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.form);
        CCountedCopies::s_clones = 0;
        QSharedPointer<CHIntent> root = c.read(c.text);
        ASSERT_TRUE(root);
        EXPECT_EQ(CCountedCopies::s_clones, 0);

        bool ok = false;
        QSharedPointer<CHIntent> top = dynamic_cast<CCountedCopies*>(root.data()) ? root : root->gh(c.chain, ok);
        EXPECT_EQ(countedChain(top, c.chain), c.depth);
        QSharedPointer<CHIntent> bottom = chainEnd(top, c.chain);
        ASSERT_TRUE(bottom);
        QList<QSharedPointer<CHIntent>> list = bottom->ghl(c.list, ok);
        ASSERT_EQ(list.size(), 2);
        for (auto const& element : list) {
            EXPECT_NE(dynamic_cast<CCountedCopies*>(element.data()), nullptr);
            EXPECT_EQ(element->getParent(), bottom.data());
        }
    }
}

TEST(IntentReading, XmlNestedPastTheLimitGivesNull)
{
    auto plainChain = [](int levels) { return nested("<a>", "x", "</a>", levels); };
    for (auto read : {CHIntent::toHIntentFromNormalXML, CHIntent::iToHIntentFromNormalXML}) {
        QSharedPointer<CHIntent> deepest = read(plainChain(1000));
        ASSERT_TRUE(deepest);
        bool ok = false;
        QSharedPointer<CHIntent> last = chainEnd(deepest, "a");
        EXPECT_EQ(last->gs("a", ok), "x");
        EXPECT_TRUE(read(plainChain(1001)).isNull());
        EXPECT_TRUE(read(plainChain(100000)).isNull()); // far beyond what the stack holds
    }

    QSharedPointer<CHIntent> typed = CHIntent::toHIntent(typedChain(999, "<CHIntent CType=\"A\"/>"));
    ASSERT_TRUE(typed);
    EXPECT_EQ(chainEnd(typed, "c")->getName(), "A");
    EXPECT_TRUE(CHIntent::toHIntent(typedChain(1000, "<CHIntent CType=\"A\"/>")).isNull());
    EXPECT_TRUE(CHIntent::toHIntent(typedChain(50000, "")).isNull());
}

TEST(IntentReading, LongRunsOfSiblingsAreReadInOnePass)
{
    // Long enough that copying the list on every append would run for minutes.
    int const siblings = 50000;
    bool ok = false;
    QSharedPointer<CHIntent> texts =
        CHIntent::toHIntentFromNormalXML("<r>" + QStringLiteral("<e>t</e>").repeated(siblings - 1) + "<e>last</e></r>");
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->lcount("e"), siblings);
    EXPECT_EQ(texts->gslAt("e", siblings - 1, ok), "last");

    QSharedPointer<CHIntent> intents =
        CHIntent::toHIntentFromNormalXML("<r>" + QStringLiteral("<e><x>1</x></e>").repeated(siblings) + "</r>");
    ASSERT_TRUE(intents);
    EXPECT_EQ(intents->lcount("e"), siblings);
    EXPECT_EQ(intents->ghlAt("e", siblings - 1, ok)->getParent(), intents.data());
}
