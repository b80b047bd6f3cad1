/*
 * Pins down how CHIntent trees are read from and written to XML in two forms: plain XML, where
 * element names become members, and a typed form, where Member elements carry a name and a type.
 * toXml(true) writes the plain form, which toHIntentFromNormalXML reads back; toXml(false) writes
 * the typed form for toHIntent. A third reader, iToHIntentFromNormalXML, takes plain XML but picks
 * the class by the root name and lets its members keep their kinds. Written output is compared
 * character by character, so indentation, line breaks and CDATA use are part of the contract.
 */
#include "chintent.h"
#include "ckrtvskdetails.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "qtprint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

typedef QList<QSharedPointer<CHIntent>> HList;

QSharedPointer<CHIntent> intentNamed(QString name)
{
    return QSharedPointer<CHIntent>(new CHIntent(name));
}

// Shaped like the update-manager tool's reports.
char const* const REPORT = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- combined report -->
<report xmlns:x="urn:x">
  <summary x:result="ok" count="2">done</summary>
  <version value="2.1" revision="B"/>
  <component>
    <filename>a.zip</filename><name>Driver A</name><version>1.0</version>
  </component>
  <component>
    <filename>b.zip</filename><name>Driver B</name><version>2.0</version>
  </component>
  <log>one</log><log>two</log><log>three</log>
  <empty/>
  <nested><nested>inner</nested><after>yes</after></nested>
</report>)";

} // namespace

// One document covers the mapping rules of the plain reader: attributes become name__attr, text
// beside attributes becomes element__value, a leaf without attributes becomes a string member, and
// repeated siblings become a list.
TEST(IntentXmlPlainRead, ReportFixture)
{
    auto report = CHIntent::toHIntentFromNormalXML(REPORT);
    ASSERT_TRUE(report);
    bool ok = false;
    EXPECT_EQ(report->getName(), "report");

    QSharedPointer<CHIntent> summary = report->gh("summary", ok);
    ASSERT_TRUE(summary);
    // The attribute is written x:result, so this holds only if the reader drops the namespace
    // prefix before it adds __attr.
    EXPECT_EQ(summary->gs("result__attr", ok), "ok");
    EXPECT_EQ(summary->gs("count__attr", ok), "2");
    EXPECT_EQ(summary->gs("summary__value", ok), "done");

    QSharedPointer<CHIntent> version = report->gh("version", ok);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->getName(), "version");
    // The exact list proves two things: members keep document order, and an element without text
    // gets no version__value member.
    EXPECT_EQ(version->getMemberList(), (QStringList{"value__attr", "revision__attr"}));

    // Two siblings of the same name make an intent list. Their inner version is a plain string,
    // although the report's own version is an intent, because the form is chosen for each element
    // and not for each name.
    HList components = report->ghl("component", ok);
    ASSERT_EQ(components.size(), 2);
    EXPECT_EQ(components[0]->gs("filename", ok), "a.zip");
    EXPECT_EQ(components[1]->gs("name", ok), "Driver B");
    EXPECT_EQ(components[1]->gs("version", ok), "2.0");
    // Entries of a list point back to the intent that holds the list, not to a node in between.
    EXPECT_EQ(components[1]->getParent(), report.data());

    EXPECT_EQ(report->gsl("log", ok), (QStringList{"one", "two", "three"}));
    // An element with neither text nor attributes still makes a member. It is an empty string, not
    // an intent and not an absence.
    EXPECT_EQ(report->type("empty"), QMetaType::QString);
    EXPECT_EQ(report->gs("empty", ok), "");
    QSharedPointer<CHIntent> nested = report->gh("nested", ok);
    ASSERT_TRUE(nested);
    // The inner element has the same name as its parent. A reader that took the first closing tag
    // as the end of the outer element would lose the after member checked next.
    EXPECT_EQ(nested->gs("nested", ok), "inner");
    EXPECT_EQ(nested->gs("after", ok), "yes");
}

// The shape of the root decides what comes back, and the file variant must give the same tree as
// the text variant or null when there is nothing to read.
TEST(IntentXmlPlainRead, RootFormsAndFiles)
{
    auto anonymous = CHIntent::toHIntentFromNormalXML("<status>Ready &amp; idle</status>");
    ASSERT_TRUE(anonymous);
    bool ok = false;
    // A root with text alone would be a string, not an intent, so it is wrapped: the result is
    // named anonymous and holds the root as its single member status. The entity is resolved on
    // the way.
    EXPECT_EQ(anonymous->getName(), "anonymous");
    EXPECT_EQ(anonymous->gs("status", ok), "Ready & idle");
    auto attributed = CHIntent::toHIntentFromNormalXML("<v a=\"1\">7</v>");
    ASSERT_TRUE(attributed);
    // With an attribute the root can be an intent itself, so there is no wrapper here and its text
    // moves to v__value.
    EXPECT_EQ(attributed->getName(), "v");
    EXPECT_EQ(attributed->gs("v__value", ok), "7");

    QTemporaryDir dir;
    QString path = dir.filePath("report.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(REPORT);
    // Closing flushes QFile's buffer; without it the reader could find an empty or cut file.
    file.close();
    auto fromFile = CHIntent::toHIntentFromNormalXMLFile(path);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->lcount("component"), 2);
    EXPECT_TRUE(CHIntent::toHIntentFromNormalXMLFile("").isNull());
    EXPECT_TRUE(CHIntent::toHIntentFromNormalXMLFile(dir.filePath("missing.xml")).isNull());
    EXPECT_TRUE(CHIntent::toHIntentFromNormalXMLFile(dir.path()).isNull()); // a directory
}

// A reader must give null for broken input and never a half-built tree. Inputs such as <a><b>t</b>
// break only after a complete child was read, so what was gathered up to then has to be thrown
// away.
TEST(IntentXmlRead, MalformedGivesNull)
{
    char const* cases[] = {"",
                           "   ",
                           "not xml",
                           "<a>",
                           "<a><b></a>",
                           "<a></b>",
                           "<a x=1></a>",
                           "<a>&undefined;</a>",
                           "<?xml version=\"1.0\"?>",
                           "<a><b>t</b>",
                           "<a><c/><b>t</a>",
                           "<a>\x01</a>"};
    // The same texts go through all three readers, since none of them may be more lenient about
    // well-formedness than the others.
    for (char const* text : cases) {
        EXPECT_TRUE(CHIntent::toHIntentFromNormalXML(text).isNull()) << text;
        EXPECT_TRUE(CHIntent::iToHIntentFromNormalXML(text).isNull()) << text;
        EXPECT_TRUE(CHIntent::toHIntent(text).isNull()) << text;
    }
    // These fail on the rules of the typed form: an element where a number's text belongs, the
    // same inside a list item, the class name NULL, a foreign root, and a document that ends
    // inside a member. All but the last are well-formed XML.
    char const* typed[] = {"<CHIntent CType=\"A\"><Member Name=\"n\" Type=\"LongLong\"><x/></Member>"
                           "</CHIntent>",
                           "<CHIntent CType=\"A\"><Member Name=\"l\" Type=\"IntList\">"
                           "<qlonglong><x/></qlonglong></Member></CHIntent>",
                           "<CHIntent CType=\"NULL\"/>", "<Other CType=\"A\"/>",
                           "<CHIntent CType=\"A\"><Member Name=\"n\" Type=\"CHIntent\">"};
    for (char const* text : typed)
        EXPECT_TRUE(CHIntent::toHIntent(text).isNull()) << text;
}

TEST(IntentXmlWrite, PlainGolden)
{
    CHIntent map("ComponentMap");
    HList components;
    for (char const* letter : {"a", "b"}) {
        // This name must not show up in the output: a nested intent is written under the name of
        // the member that holds it, here Component.
        auto component = intentNamed("ignored");
        component->amm("ComponentFile", QString("%1.zip").arg(letter));
        component->amm("ComponentName", QString("Driver %1").arg(QString(letter).toUpper()));
        components.append(component);
    }
    map.amm("Component", components, false);
    // The text begins with a line break. That stays readable because no XML declaration follows
    // it; a declaration would have to be the very first thing in a document.
    EXPECT_EQ(map.toXml(true), "\n<ComponentMap>\n"
                               "  <Component>\n"
                               "    <ComponentFile>a.zip</ComponentFile>\n"
                               "    <ComponentName>Driver A</ComponentName>\n"
                               "  </Component>\n"
                               "  <Component>\n"
                               "    <ComponentFile>b.zip</ComponentFile>\n"
                               "    <ComponentName>Driver B</ComponentName>\n"
                               "  </Component>\n"
                               "</ComponentMap>");

    auto back = CHIntent::toHIntentFromNormalXML(map.toXml(true));
    ASSERT_TRUE(back);
    bool ok = false;
    EXPECT_EQ(back->ghlAt("Component", 1, ok)->gs("ComponentName", ok), "Driver B");
}

// Shows how the plain writer treats each kind of member, with the suffixes __attr and __value
// deciding the place instead of giving an element name.
TEST(IntentXmlWrite, PlainMemberForms)
{
    CHIntent intent("item");
    intent.enableActiveRecord();
    intent.amm("size__attr", 4);
    intent.amm("n", -3);
    intent.amm("item__value", "text & more");
    intent.amm("d", 2.5);
    intent.amm("b", false);
    intent.amm("tags", QStringList{"x<y", "z"});
    // An empty list leaves no trace in the plain output, so this form can't bring it back. The
    // typed form can, as its round trip with an empty list shows.
    intent.amm("none", QStringList{});
    intent.amm("ints", QList<long long>{1, 2});
    intent.amm("reals", QList<double>{0.25});
    intent.amm("truths", QList<bool>{true});
    // Text from item__value goes out without a line break or indent, so the d element follows it
    // on the same line. Single strings are escaped, while strings in a list are wrapped in CDATA,
    // even z, which would not need it.
    EXPECT_EQ(intent.toXml(true), "\n<item size=\"4\">\n"
                                  "  <n>-3</n>text &amp; more<d>2.5</d>\n"
                                  "  <b>false</b>\n"
                                  "  <tags><![CDATA[x<y]]></tags>\n"
                                  "  <tags><![CDATA[z]]></tags>\n"
                                  "  <ints>1</ints>\n"
                                  "  <ints>2</ints>\n"
                                  "  <reals>0.25</reals>\n"
                                  "  <truths>true</truths>\n"
                                  "</item>");
    CHIntent bare("bare");
    EXPECT_EQ(bare.toXml(true), "\n<bare/>");
}

// The layout of the typed form. The kind is written out for each member: the int 3 appears as
// LongLong, true as True with a capital, and list entries and nested intents sit two levels deeper
// than their Member element's parent.
TEST(IntentXmlTyped, Golden)
{
    CHIntent settings("Settings");
    settings.amm("Count", 3);
    settings.amm("Enabled", true);
    settings.amm("Tags", QStringList{"a", "b"});
    CHIntent item("Item");
    item.amm("Ratio", 0.5);
    settings.amm("Item", &item, false);
    EXPECT_EQ(settings.toXml(false), "\n<CHIntent CType=\"Settings\">\n"
                                     "  <Member Name=\"Count\" Type=\"LongLong\">3</Member>\n"
                                     "  <Member Name=\"Enabled\" Type=\"Bool\">True</Member>\n"
                                     "  <Member Name=\"Tags\" Type=\"StringList\">\n"
                                     "    <string><![CDATA[a]]></string>\n"
                                     "    <string><![CDATA[b]]></string>\n"
                                     "  </Member>\n"
                                     "  <Member Name=\"Item\" Type=\"CHIntent\">\n"
                                     "    <CHIntent CType=\"Item\">\n"
                                     "      <Member Name=\"Ratio\" Type=\"Double\">0.5</Member>\n"
                                     "    </CHIntent>\n"
                                     "  </Member>\n"
                                     "</CHIntent>");
}

// Writes one member of each kind in typed form and reads it back. The values are picked to break a
// careless writer or reader.
TEST(IntentXmlTyped, EveryKindRoundTrips)
{
    CHIntent intent("Everything");
    intent.enableActiveRecord();
    intent.amm("h_id", 5);
    intent.amm("b", false);
    // This is 1099511627777, beyond 32 bits, so a conversion through int anywhere on the way would
    // show.
    intent.amm("ll", (1LL << 40) + 1);
    // The sum is not the double nearest to 0.3; it takes 17 significant digits to restore it
    // exactly.
    intent.amm("d", 0.1 + 0.2);
    // The sequence ]]> ends a CDATA section, so the writer can't put this text into one as it
    // stands.
    intent.amm("s", "text ]]> <&>");
    intent.amm("empty", "");
    intent.amm("sl", QStringList{"a", ""});
    intent.amm("il", QList<long long>{-1, 7});
    // -0.0 equals 0.0 when compared as a number, so a lost sign could be noticed only in the text
    // comparisons below.
    intent.amm("dl", QList<double>{1.5, -0.0});
    intent.amm("bl", QList<bool>{true, false});
    intent.amm("none", QList<bool>{});
    auto child = intentNamed("Child");
    child->amm("x", 1);
    intent.amm("one", child, false);
    // The same child object is held by two members, so the writer has to write it out in both
    // places.
    intent.amm("many", HList{child, intentNamed("Other")}, false);

    auto back = CHIntent::toHIntent(intent.toXml(false));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getName(), "Everything");
    EXPECT_EQ(back->getMemberList(), intent.getMemberList());
    // Types are compared one by one, because two members of different kinds, such as a number and
    // its text, could otherwise look alike to a converting getter.
    for (QString const& name : intent.getMemberList())
        EXPECT_EQ(back->type(name), intent.type(name)) << name.toStdString();
    // Writing the copy again must give the same text, which covers the values of every member
    // without a getter for each.
    EXPECT_EQ(back->toXml(false), intent.toXml(false));
    EXPECT_EQ(back->toJsonFromHIntent(), intent.toJsonFromHIntent());
    bool ok = false;
    EXPECT_EQ(back->gd("d", ok), 0.1 + 0.2);
    EXPECT_EQ(back->gs("s", ok), "text ]]> <&>");
    EXPECT_EQ(back->ghlAt("many", 1, ok)->getName(), "Other");
    EXPECT_EQ(back->gh("one", ok)->getParent(), back.data());
}

// Covers what the typed reader does with odd but well-formed input: it skips or converts the
// member concerned and keeps the rest, instead of returning null for the whole document.
TEST(IntentXmlTyped, ReaderRules)
{
    auto plain =
        CHIntent::toHIntent("<CHIntent><Member Name=\"t\" Type=\"Bool\">TRUE</Member>"
                            "<Member Name=\"f\" Type=\"Bool\">yes</Member>"
                            "<Member Name=\"n\" Type=\"LongLong\">12x</Member>"
                            "<Member Name=\"r\" Type=\"Double\">2.5e3</Member>"
                            "<Member Name=\"u\" Type=\"Unknown\">x</Member>"
                            "<Member Name=\"bl\" Type=\"BoolList\"><bool>1</bool><bool>0</bool><BOOL>no</BOOL>"
                            "<bool>17</bool><other>1</other></Member>"
                            "<Member Name=\"il\" Type=\"IntList\"><qlonglong>4</qlonglong><qlonglong>x</qlonglong>"
                            "</Member>"
                            "<Member Name=\"sl\" Type=\"StringList\"></Member>"
                            "<Member Name=\"hl\" Type=\"HIntentList\"><chintent CType=\"A\"/><CHIntent CType=\"B\"/>"
                            "</Member>"
                            "<Foreign><Member Name=\"lost\" Type=\"String\">x</Member></Foreign>"
                            "</CHIntent>");
    ASSERT_TRUE(plain);
    bool ok = false;
    // Without a CType the intent is called NULL and is still returned, whereas an explicit CType
    // of NULL gives a null pointer in the malformed cases.
    EXPECT_EQ(plain->getName(), "NULL");
    EXPECT_TRUE(plain->gb("t", ok));
    // The word yes is no accepted truth value, but the member stays, as false. A bad number is
    // treated differently: 12x leaves no member n at all.
    EXPECT_EQ(plain->type("f"), QMetaType::Bool);
    EXPECT_FALSE(plain->gb("f", ok));
    EXPECT_FALSE(plain->hasMember("n"));
    EXPECT_EQ(plain->gd("r", ok), 2500.0);
    EXPECT_FALSE(plain->hasMember("u"));
    // Four of the five children count. BOOL matches in spite of its case, other is skipped, no
    // reads as false and 17 as true, which gives true, false, false, true.
    EXPECT_EQ(plain->gbl("bl", ok), (QList<bool>{true, false, false, true}));
    // The entry x is left out rather than stored as 0, so a list can come back shorter than it was
    // written.
    EXPECT_EQ(plain->gil("il", ok), QList<qlonglong>{4});
    EXPECT_EQ(plain->type("sl"), QMetaType::QStringList);
    EXPECT_EQ(plain->lcount("sl"), 0);
    EXPECT_EQ(plain->lcount("hl"), 1); // only the exact element name makes an intent
    // Members are taken only from the intent element itself; those inside an unknown element are
    // not lifted up.
    EXPECT_FALSE(plain->hasMember("lost"));

    // The CType chooses the class to create, and members of that class that the text doesn't
    // mention keep their preset values, as vskname does with localvsk.
    auto record =
        CHIntent::toHIntent("<CHIntent CType=\"CKRTVskDetails\"><Member Name=\"username\" Type=\"String\">"
                            "<![CDATA[admin]]></Member><Member Name=\"providertype\" Type=\"String\">x</Member>"
                            "</CHIntent>");
    ASSERT_TRUE(record);
    EXPECT_NE(dynamic_cast<CKRTVskDetails*>(record.data()), nullptr);
    EXPECT_EQ(record->gs("username", ok), "admin");
    EXPECT_EQ(record->gll("providertype", ok), 0);
    EXPECT_EQ(record->gs("vskname", ok), "localvsk");
}

// Here the class behind the root name brings members with kinds and preset values, and the plain
// text is fitted to them.
TEST(IntentXmlTypedPlain, MembersKeepTheirKinds)
{
    auto record =
        CHIntent::iToHIntentFromNormalXML("<CKRTVskDetails><providertype>42</providertype><h_id>abc</h_id>"
                                          "<vskname>other</vskname><username a=\"1\">ad<!-- c -->min</username>"
                                          "<child><x>1</x></child><child><x>2</x></child></CKRTVskDetails>");
    ASSERT_TRUE(record);
    bool ok = false;
    EXPECT_NE(dynamic_cast<CKRTVskDetails*>(record.data()), nullptr);
    EXPECT_EQ(record->gll("providertype", ok), 42);
    // The text abc is no number, so h_id reads as -1 instead of turning into a string member.
    EXPECT_EQ(record->gll("h_id", ok), -1);
    // A string member that already exists is not replaced. It grows into a list with the preset
    // value first, which is why username below starts with an empty string.
    EXPECT_EQ(record->gsl("vskname", ok), (QStringList{"localvsk", "other"}));
    // The last piece of text counts; attributes are not read.
    EXPECT_EQ(record->gsl("username", ok), (QStringList{"", "min"}));
    EXPECT_FALSE(record->hasMember("a__attr"));
    EXPECT_EQ(record->lcount("child"), 2);
    EXPECT_EQ(record->ghlAt("child", 1, ok)->gs("x", ok), "2");

    auto anonymous = CHIntent::iToHIntentFromNormalXML("<only>text</only>");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->getName(), "anonymous");
    EXPECT_EQ(anonymous->gs("only", ok), "text");
}
