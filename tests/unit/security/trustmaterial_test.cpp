/*
 * Checks how compiled-in keys and manifests are written into a folder, and how the working
 * directory is put back after a change. Placing must give an exact copy, replace whatever file or
 * link holds the name, and leave nothing under the name when there is no such resource. The guard
 * has to restore the directory when its scope ends, whether or not entering the new one worked.
 */
#include "trusttestsupport.h"

#include "ctrustmaterial.h"
#include "cworkingdirectoryguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char* const SIGN_FILES[] = {
    "NEWVSK5.pem",   "VSK5.rsa",      "bxm740.sha512", "bxm741.sha512", "bxm742.sha512",
    "bxm750.sha512", "bxm751.sha512", "bxm752.sha512", "bxm753.sha512", "qlbUnsignedComponents.sha512"};

TEST(TrustMaterial, EveryCompiledInFileIsPlacedUnchanged)
{
    // The contents are compared with resources/sign, which only holds for the default material.
    SKIP_WITHOUT_TEST_TRUST_MATERIAL();
    QTemporaryDir dir;
    for (const char* name : SIGN_FILES) {
        ASSERT_TRUE(CTrustMaterial::placeInDirectory(name, dir.path())) << name;
        EXPECT_EQ(readAll(dir.filePath(name)), readAll(signResourceSource(name))) << name;
        // Writable again, so that the next check can replace it.
        EXPECT_TRUE(QFileInfo(dir.filePath(name)).isWritable()) << name;
    }
}

TEST(TrustMaterial, PlantedLookAlikesAreReplaced)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside.pem");
    writeAll(outside, "someone else's key");
    writeAll(dir.filePath("VSK5.rsa"), "a planted key");
    // Writing through this link would change outside.pem, so the link itself has to go before the
    // file is written.
    ASSERT_TRUE(QFile::link(outside, dir.filePath("NEWVSK5.pem")));

    ASSERT_TRUE(CTrustMaterial::placeInDirectory("VSK5.rsa", dir.path()));
    ASSERT_TRUE(CTrustMaterial::placeInDirectory("NEWVSK5.pem", dir.path()));

    EXPECT_EQ(readAll(dir.filePath("VSK5.rsa")), readAll(CTrustMaterial::resourcePath("VSK5.rsa")));
    EXPECT_FALSE(QFileInfo(dir.filePath("NEWVSK5.pem")).isSymLink());
    EXPECT_EQ(readAll(dir.filePath("NEWVSK5.pem")), readAll(CTrustMaterial::resourcePath("NEWVSK5.pem")));
    EXPECT_EQ(readAll(outside), QByteArray("someone else's key"));
}

TEST(TrustMaterial, NameWithoutResourceLeavesNoStagedFile)
{
    QTemporaryDir dir;
    writeAll(dir.filePath("bxm760.sha512"), "a planted manifest");
    // The call fails but still removes the planted file, so a caller cannot pick it up afterwards.
    EXPECT_FALSE(CTrustMaterial::placeInDirectory("bxm760.sha512", dir.path()));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("bxm760.sha512")));
    // A directory of the name cannot be replaced, and is not taken for the file.
    QDir(dir.path()).mkdir("VSK5.rsa");
    // The inner folder keeps VSK5.rsa from being empty, so a plain removal of the directory fails
    // as well.
    QDir(dir.path()).mkdir("VSK5.rsa/inside");
    EXPECT_FALSE(CTrustMaterial::placeInDirectory("VSK5.rsa", dir.path()));
}

TEST(WorkingDirectoryGuard, RestoresThePreviousDirectoryOnEveryPath)
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    {
        CWorkingDirectoryGuard guard;
        ASSERT_TRUE(guard.enter(dir.path()));
        // The temporary path may contain symbolic links, while the current path is reported
        // resolved, so the canonical form is compared.
        EXPECT_EQ(QDir::currentPath(), QFileInfo(dir.path()).canonicalFilePath());
        EXPECT_EQ(guard.previous(), before);
    }
    EXPECT_EQ(QDir::currentPath(), before);
    {
        CWorkingDirectoryGuard guard;
        EXPECT_FALSE(guard.enter(dir.filePath("missing")));
        EXPECT_EQ(QDir::currentPath(), before);
    }
    // A guard whose enter() failed must not move the process when it is destroyed either.
    EXPECT_EQ(QDir::currentPath(), before);
}

} // namespace
