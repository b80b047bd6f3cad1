// The e2e scripts' tree paths: one that holds a blank is replaced by its
// plain alias wherever it stands as a whole path; a plain one stays.
#include "devhost_run.h"

#include <gtest/gtest.h>

namespace {

TEST(AliasedPaths, AWholeTreePathWithABlankBecomesItsAliasAndNothingElseChanges)
{
    const struct
    {
        const char* tree;
        const char* text;
        const char* expected;
    } rows[] = {
        {"/tmp/a b/krt", "P=/tmp/a b/krt/bin/x --install /tmp/a b/krt; . /tmp/a b/krt/y.sh",
         "P=/alias/bin/x --install /alias; . /alias/y.sh"},
        {"/tmp/a b/krt", "'/tmp/a b/krt' \"/tmp/a b/krt\"", "'/alias' \"/alias\""},
        {"/tmp/a b/krt", "/tmp/a b/krt2/x /tmp/a b/krt.old /tmp/a b/krt-1",
         "/tmp/a b/krt2/x /tmp/a b/krt.old /tmp/a b/krt-1"},
        {"/work/krt", "cp /work/krt/x /work/krt", "cp /work/krt/x /work/krt"},
        {"/tmp/a b/krt", "", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(e2e::aliased(row.text, row.tree, "/alias"), row.expected) << row.text;
}

} // namespace
