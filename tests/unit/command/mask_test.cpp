/*
 * Checks that password values and credentials inside addresses are replaced by a fixed mask, first
 * on the masking function alone and then in what a running command logs. The first test compares
 * exact output over a table; the second looks in the captured log both for the masked records and
 * for leaks.
 */
#include "ccommand.h"
#include "logcapture.h"
#include "unusedrisinterface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MaskCase
{
    const char* text;
    const char* masked;
};

TEST(CommandLineMask, HidesPasswordValuesAndAddressCredentials)
{
    // A masked value runs to the next blank, so a=b goes whole. The key must match as a whole word
    // and needs its equals sign; letter case and repeated blanks survive.
    const MaskCase cases[] = {
        {"-set vskpassword=S3cret", "-set vskpassword=<********>"},
        {"-set VskPassword=a=b mode=ondemand", "-set VskPassword=<********> mode=ondemand"},
        {"vskpassword=", "vskpassword=<********>"},
        {"vskpassword", "vskpassword"},
        {"xvskpassword=1 vskpasswordx=2", "xvskpassword=1 vskpasswordx=2"},
        {"vskusername=admin", "vskusername=admin"},
        {"baselineuri=https://u:pw@h/x.iso", "baselineuri=https://<********>h/x.iso"},
        {"BASELINEURI=HTTP://U:PW@H/X.ISO", "BASELINEURI=HTTP://<********>H/X.ISO"},
        {"a=https://u:p@h/x  b=http://host/y", "a=https://<********>h/x  b=http://host/y"},
        {"  ", "  "},
        {"", ""},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(CCommand::maskCommandLine(QString::fromUtf8(c.text)).toStdString(), std::string(c.masked)) << c.text;
}

// The return-code rule logs the parameters and each key and value it looks
// at; none of those records may show a password or an address's
// credentials, whatever their case.
TEST(CommandLineMask, ReturnCodeRuleLogsOnlyMaskedText)
{
    const QString parameters = QStringLiteral("krtreturncode=https://u:pw@h/x VskPassword=S3cret https://u:pw@h/y");
    // Both ids take krtreturncode and differ here in the rule name they log.
    for (int id : {16, 25}) {
        LogCapture log;
        CCommand command(id, QStringLiteral("DEPLOYFINISH"), parameters, unusedRisInterface());
        EXPECT_FALSE(command.validateParameterAndValues());
        const QString rule = id == 16 ? QStringLiteral("validateParametersInstallFinishCommand")
                                      : QStringLiteral("validateParametersVskQueuedUpdateCommand");
        EXPECT_TRUE(log.hasMessage("INFO", "Inside " + rule
                                               + " rest of the command krtreturncode=https://<********>h/x "
                                                 "VskPassword=<********> https://<********>h/y"))
            << log.records().toStdString();
        EXPECT_TRUE(log.hasMessage("INFO", "Parameter name VSKPASSWORD"));
        EXPECT_TRUE(log.hasMessage("INFO", "Parameter value https://<********>h/x"));
        // A word without an equals sign is taken as a name and upper-cased, so masking must also
        // work on HTTPS.
        EXPECT_TRUE(log.hasMessage("INFO", "Parameter name HTTPS://<********>H/Y"));
        // Ignoring case also catches a password that was upper-cased before it was logged.
        EXPECT_FALSE(log.holds("S3cret", Qt::CaseInsensitive));
        EXPECT_FALSE(log.holds("pw@", Qt::CaseInsensitive));
    }
}

} // namespace
