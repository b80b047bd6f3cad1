// The one rule for names from outside that are joined to a folder of Krt's.
#include "plainfilename.h"

#include <gtest/gtest.h>

namespace {

TEST(PlainFileName, OnlyANameThatStaysInItsFolderIsPlain)
{
    for (const char* name : {"bundle.zip", "krt-2.4.0.rpm", "a..b.zip", ".hidden.zip", "..krt", "krt 1.zip"})
        EXPECT_TRUE(isPlainFileName(QString::fromLatin1(name))) << name;
    for (const char* name : {"", ".", "..", "../evil.zip", "/tmp/evil.zip", "sub/x.zip", "..\\evil.zip", "a\\b.zip"})
        EXPECT_FALSE(isPlainFileName(QString::fromLatin1(name))) << name;
    // A NUL ends the name where the system reads it: "x.rpm" and "/../y" would part.
    EXPECT_FALSE(isPlainFileName(QStringLiteral("x.rpm") + QChar(0) + QStringLiteral("y")));
}

} // namespace
