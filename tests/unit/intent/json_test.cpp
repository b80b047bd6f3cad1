/*
 * Checks both directions between JSON text and CHIntent: how numbers, arrays, names and registered
 * classes are read, which texts give a null pointer, and how members, strings and numbers are
 * written. Many tests write an intent and read it back, so reader and writer have to agree on
 * escaping and on number forms. The last test sends a whole document through both and compares it
 * with what jsoncpp itself makes of the text.
 */
#include "chintent.h"

#include <json/reader.h>
#include <json/value.h>

#include "qtprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

typedef QList<QSharedPointer<CHIntent>> HList;

QSharedPointer<CHIntent> read(char const* text)
{
    return CHIntent::toHIntentFromJson(QString::fromUtf8(text));
}

// Uses jsoncpp directly, without CHIntent, as an independent reading. Two Json::Value objects
// compare by content, so spacing and key order do not matter.
Json::Value parsed(QString const& text)
{
    Json::Value value;
    Json::Reader().parse(text.toStdString(), value, false);
    return value;
}

} // namespace

TEST(IntentJsonRead, NumberTyping)
{
    // Whole numbers from -2147483639 to 4294967289 are read as LongLong, and the next one on
    // either side becomes a Double. A fraction or an exponent makes a Double even when the value
    // is whole, as with 1.0 and 1e2.
    struct
    {
        char const* text;
        int kind;
        double value;
    } cases[] = {{"0", QMetaType::LongLong, 0},
                 {"2147483647", QMetaType::LongLong, 2147483647.0},
                 {"2147483648", QMetaType::LongLong, 2147483648.0},
                 {"4294967289", QMetaType::LongLong, 4294967289.0},
                 {"-2147483639", QMetaType::LongLong, -2147483639.0},
                 {"4294967290", QMetaType::Double, 4294967290.0},
                 {"-2147483640", QMetaType::Double, -2147483640.0},
                 {"10000000000", QMetaType::Double, 1e10},
                 {"99999999999999999999", QMetaType::Double, 1e20},
                 {"-99999999999999999999", QMetaType::Double, -1e20},
                 {"1.0", QMetaType::Double, 1.0},
                 {"1e2", QMetaType::Double, 100.0},
                 {"-0.25", QMetaType::Double, -0.25}};
    for (auto const& c : cases) {
        auto intent = CHIntent::toHIntentFromJson(QString("{\"n\":%1}").arg(c.text));
        ASSERT_TRUE(intent) << c.text;
        bool ok = false;
        EXPECT_EQ(intent->type("n"), c.kind) << c.text;
        // gd() also serves members stored as LongLong. Exact comparison works because each
        // expected value is a double without rounding; 99999999999999999999 is read as its nearest
        // double, 1e20.
        EXPECT_EQ(intent->gd("n", ok), c.value) << c.text;
    }
}

TEST(IntentJsonRead, KindsAndNames)
{
    // Comments before and between the members and text after the closing brace are accepted.
    auto intent = read("/* lead */ {\"s\":\"t\\u00e4xt\", \"b\":true, // line\n"
                       "\"Item\":{\"x\":1}, \"dup\":1, \"dup\":2, \"\":5, \"nothing\":null}"
                       " trailing text");
    ASSERT_TRUE(intent);
    bool ok = false;
    // The outermost object has no key to be named after, unlike "Item" below.
    EXPECT_EQ(intent->getName(), "anonymous");
    EXPECT_EQ(intent->gs("s", ok), QString::fromUtf8("t\xc3\xa4xt"));
    EXPECT_EQ(intent->type("b"), QMetaType::Bool);
    EXPECT_EQ(intent->gh("Item", ok)->getName(), "Item");
    EXPECT_EQ(intent->gh("Item", ok)->getParent(), intent.data());
    // Of two members with the same key the later one wins.
    EXPECT_EQ(intent->gll("dup", ok), 2);
    QSharedPointer<CHIntent> nothing = intent->gh("nothing", ok);
    ASSERT_TRUE(nothing);
    // A null member is read as an empty intent with the default name, not the key, and is written
    // back as {}.
    EXPECT_EQ(nothing->getName(), "CHIntent");
    EXPECT_TRUE(nothing->getMemberList().isEmpty());
    EXPECT_EQ(intent->getMemberList().size(), 5); // the empty key is dropped
    // Members read from text come in sorted key order, with "Item" ahead of "b" because capitals
    // sort first.
    EXPECT_EQ(intent->toJsonFromHIntent(),
              "{\"Item\":{\"x\":1},\"b\":true,\"dup\":2,\"nothing\":{},\"s\":\"t\xc3\xa4xt\"}");
}

TEST(IntentJsonRead, ArrayRule)
{
    // An array becomes either a list of intents or a list of texts, and the other kind is dropped.
    // Two objects against one text give intents in "Members"; one against one in "tie" gives
    // texts.
    auto intent = read("{\"Members\":[{\"a\":1},{\"a\":2},\"s\"],\"tie\":[{\"a\":1},\"s\"],"
                       "\"empty\":[],\"mixed\":[true,null],\"odd\":[1,2.5,[1,\"x\"],{\"k\":[]}]}");
    ASSERT_TRUE(intent);
    bool ok = false;
    HList members = intent->ghl("Members", ok);
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0]->getName(), "Members");
    EXPECT_EQ(members[1]->gll("a", ok), 2);
    EXPECT_EQ(intent->gsl("tie", ok), QStringList{"s"});
    EXPECT_TRUE(ok);
    EXPECT_EQ(intent->gsl("empty", ok), QStringList{});
    EXPECT_TRUE(ok);
    // Inside a text list, true becomes "true" and null becomes an empty text.
    EXPECT_EQ(intent->gsl("mixed", ok), (QStringList{"true", ""}));
    // Numbers and nested arrays count as texts.
    EXPECT_EQ(intent->gsl("odd", ok), (QStringList{"1", "2.5", "[1,\"x\"]"}));
}

TEST(IntentJsonRead, RegisteredClassesKeepTheirKinds)
{
    // A key that names a registered class yields an object of that class, whose members keep their
    // declared kinds: "x" turns into the number 0, 7.9 is cut to 7, and vskname, absent from the
    // text, has its default.
    auto intent = read("{\"CKRTVskDetails\":{\"providertype\":\"x\",\"username\":\"u\","
                       "\"h_id\":7.9}}");
    ASSERT_TRUE(intent);
    bool ok = false;
    QSharedPointer<CHIntent> record = intent->gh("CKRTVskDetails", ok);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isActiveRecord());
    EXPECT_EQ(record->gs("username", ok), "u");
    EXPECT_EQ(record->type("providertype"), QMetaType::LongLong);
    EXPECT_EQ(record->gll("providertype", ok), 0);
    EXPECT_EQ(record->gll("h_id", ok), 7);
    EXPECT_EQ(record->gs("vskname", ok), "localvsk");
}

TEST(IntentJsonRead, FailuresGiveNullAndNeverAbort)
{
    // Deep nesting that is never closed: the answer has to be a null pointer, not an exception or
    // an exhausted stack.
    std::string deep(5000, '[');
    std::string deepObject;
    for (int i = 0; i < 3000; ++i)
        deepObject += "{\"a\":";
    char const* cases[] = {
        "",   "   ",  "null",    "{}",         "not json",          "[1,2]",      "[{\"a\":1}]",     "\"text\"",
        "42", "true", "{\"a\":", "{\"a\":1,}", "// only a comment", deep.c_str(), deepObject.c_str()};
    // Valid JSON is not enough: {}, arrays and bare values give null too, since the outermost
    // value must be an object with content.
    for (char const* text : cases)
        EXPECT_TRUE(read(text).isNull()) << std::string(text).substr(0, 20);
    // The text ends at the first NUL character, so what follows it is ignored, and a leading NUL
    // leaves nothing to read.
    EXPECT_TRUE(CHIntent::toHIntentFromJson(QString("{\"a\":1}") + QChar(0) + "xx"));
    EXPECT_TRUE(CHIntent::toHIntentFromJson(QString(QChar(0)) + "{\"a\":1}").isNull());
}

TEST(IntentJsonWrite, WorkedExample)
{
    CHIntent intent("result");
    intent.amm("ComponentName", "Disk \"A\"");
    intent.amm("ComponentCount", 2);
    intent.amm("RebootRequired", false);
    intent.amm("FailedDependencyComponents", QStringList{"a.rpm", "b\\c"});
    CHIntent results;
    results.amm("Ratio", 0.5);
    results.amm("Size", 1234567.0);
    intent.amm("ComponentResults", &results, false);
    // Switching on the active record must not add anything to the JSON.
    intent.enableActiveRecord();
    // Size is whole, so it is written whole rather than as 1.23457e+06.
    EXPECT_EQ(intent.toJsonFromHIntent(),
              "{\"ComponentName\":\"Disk \\\"A\\\"\",\"ComponentCount\":2,\"RebootRequired\":false,"
              "\"FailedDependencyComponents\":[\"a.rpm\",\"b\\\\c\"],"
              "\"ComponentResults\":{\"Ratio\":0.5,\"Size\":1234567}}");
    EXPECT_EQ(intent.generateJson(), intent.toJsonFromHIntent());
}

TEST(IntentJsonWrite, MemberForms)
{
    CHIntent empty;
    EXPECT_EQ(empty.toJsonFromHIntent(), "{}");
    empty.enableActiveRecord();
    EXPECT_EQ(empty.toJsonFromHIntent(), "{}");

    CHIntent intent;
    // The whole text "null", in whatever case is tried here, is written as the bare literal;
    // "nullable" merely starts with it and stays a text.
    intent.amm("a", "NULL");
    intent.amm("h_id", 3); // default member names are never written
    intent.amm("b", "Null");
    intent.amm("c", "nullable");
    intent.amm("ints", QList<long long>{-1, 2});
    intent.amm("reals", QList<double>{0.5, 3.0});
    intent.amm("truths", QList<bool>{true, false});
    intent.amm("none", QStringList{});
    auto child = QSharedPointer<CHIntent>(new CHIntent("x"));
    child->amm("k", 1);
    // The same child stands in the list twice and is written twice; its own name "x" does not
    // appear.
    intent.amm("list", HList{child, child}, false);
    // Another default name, and so missing from the result like h_id.
    intent.amm("update_at", "");
    EXPECT_EQ(intent.toJsonFromHIntent(), "{\"a\":null,\"b\":null,\"c\":\"nullable\",\"ints\":[-1,2],\"reals\":[0.5,3],"
                                          "\"truths\":[true,false],\"none\":[],\"list\":[{\"k\":1},{\"k\":1}]}");
}

TEST(IntentJsonWrite, Escaping)
{
    struct
    {
        char const* in;
        char const* out;
    } cases[] = {{"back\\slash", "back\\\\slash"},
                 {"q\"uote", "q\\\"uote"},
                 {"a\nb\rc\td", "a\\nb\\rc\\td"},
                 {"\b\f", "\\b\\f"},
                 {"\x01", "\\u0001"},
                 {"\x1f", "\\u001f"},
                 {"/ \x7f", "/ \x7f"},
                 {"\xc3\xa9\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac"}};
    for (auto const& c : cases) {
        EXPECT_EQ(CHIntent::removeJSONSpecialCharacters(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
        CHIntent intent;
        intent.amm("s", c.in);
        intent.amm("l", QStringList{QString::fromUtf8(c.in)});
        auto back = CHIntent::toHIntentFromJson(intent.toJsonFromHIntent());
        ASSERT_TRUE(back) << c.in; // always valid JSON
        bool ok = false;
        EXPECT_EQ(back->gs("s", ok), QString::fromUtf8(c.in));
        EXPECT_EQ(back->gsl("l", ok), QStringList{QString::fromUtf8(c.in)});
    }
    // Names are escaped too, so a key cannot inject members.
    CHIntent intent;
    // Unescaped, this key would be written as {"a":1,"b":"x"} and read back as two members.
    intent.amm("a\":1,\"b", "x");
    auto back = CHIntent::toHIntentFromJson(intent.toJsonFromHIntent());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getMemberList(), QStringList{"a\":1,\"b"});
}

TEST(IntentJsonWrite, NumberForms)
{
    double const inf = std::numeric_limits<double>::infinity();
    // Whole values are written without a fraction, and -0.0 loses its sign. 1234567 and 2^53 =
    // 9007199254740992 must keep all their digits, which a format limited to six would not do.
    struct
    {
        double value;
        char const* text;
    } cases[] = {{0.5, "0.5"},         {5.0, "5"},           {3.14159265, "3.14159265"},
                 {100000, "100000"},   {1234567, "1234567"}, {1234567.5, "1234567.5"},
                 {0.00001, "1e-05"},   {0.1, "0.1"},         {5000000000.0, "5000000000"},
                 {-2.5, "-2.5"},       {-0.0, "0"},          {9007199254740992.0, "9007199254740992"},
                 {1e300, "1e+300"},    {inf, "inf"},         {-inf, "-inf"},
                 {std::nan(""), "nan"}};
    for (auto const& c : cases) {
        CHIntent intent;
        intent.amm("d", c.value);
        EXPECT_EQ(intent.toJsonFromHIntent(), QString("{\"d\":%1}").arg(c.text)) << c.text;
    }
    // Every finite double reads back as the same value.
    for (double value : {0.1 + 0.2, 1.0 / 3, 123456789.123, 1e-300, 6.02214076e23, 5e9}) {
        CHIntent intent;
        intent.amm("d", value);
        auto back = CHIntent::toHIntentFromJson(intent.toJsonFromHIntent());
        ASSERT_TRUE(back);
        bool ok = false;
        EXPECT_EQ(back->gd("d", ok), value);
    }
}

TEST(IntentJsonRoundTrip, NamespaceDocumentComesBackTheSame)
{
    char const* document = R"({
      "@odata.context": "/redfish/v1/$metadata#ZKKRT.ZKKRT",
      "@odata.id": "/redfish/v1/systems/1/krt/settings",
      "Id": "settings", "Name": "Krt settings \"main\"",
      "Mode": "AutoDeploy", "PollingInterval": 30, "Enabled": false,
      "BigCounter": 5000000000, "Ratio": 1234567.5, "Negative": -12,
      "Note": "line one\nline two\ttab \u0001 caf\u00e9",
      "AdditionalMessageIds": ["Krt.1.0.Done", "Krt.1.0.Other"],
      "Empty": [],
      "Members": [{"@odata.id": "/redfish/v1/a"}, {"@odata.id": "/redfish/v1/b"}],
      "Oem": {"Zk": {"State": "Idle", "Flags": {"Reboot": true}}}
    })";
    auto intent = CHIntent::toHIntentFromJson(QString::fromUtf8(document));
    ASSERT_TRUE(intent);
    QString written = intent->toJsonFromHIntent();
    // Reading sorts the keys, so the texts differ and only the parsed values can be compared.
    EXPECT_EQ(parsed(written), parsed(QString::fromUtf8(document))) << written.toStdString();
    auto again = CHIntent::toHIntentFromJson(written);
    ASSERT_TRUE(again);
    // After the first pass the order is settled, so a second one must reproduce the text exactly.
    EXPECT_EQ(again->toJsonFromHIntent(), written);
}
