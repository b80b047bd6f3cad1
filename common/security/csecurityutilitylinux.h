// The host's staging checks. The update-manager tool is verified by one of
// three schemes, picked by the files staged with it: a signed aggregate hash
// file, a signed plain hash file, or a digest manifest compiled in for the
// tool's version. Component packages are verified by their rpm signature and
// signer, or else by the compiled-in unsigned-components manifest.
#pragma once

#include "csecurityutility.h"

#include <QStringList>

class CSecurityUtilityLinux : public CSecurityUtility
{
public:
    CSecurityUtilityLinux();
    ~CSecurityUtilityLinux() override;

    int verifyComponents(QString stagingDirectory) override;
    int verifyComponent(QString packagePath) override;
    int verifyZKBXMFiles(QString stagingDirectory) override;
    int importKnownComponentKeys() override;
    int checkComponentForKnownKey(QString packagePath) override;

    // Scheme 1: per-file digests listed in "bxm_aggr_linux64.hash".
    int verifyBXMUsingAggrHash(QString stagingDirectory);
    // Scheme 2: one digest over the tool's digest listing, "bxm_linux64.hash".
    int verifyBXMUsingHash(QString stagingDirectory);
    // Scheme 3: the versions named by the build files, in the given order.
    QStringList determineZkbxmVersion(QStringList buildFileNames);
    // 0 as soon as one version's manifest checks out.
    int checkZKBXMSignature(QStringList versions);
    // Checks the staged tool, in m_stagingDirectory, against the compiled-in
    // manifest of the version.
    int performSHA512SUMValidation(QString version);
    // The digest at the start of the first line of text that holds name
    // (case ignored); empty when there is none.
    QString getChecksum(QString const& text, QString const& name);

    // Imports the key files (and key archives) of a directory into rpm's key
    // ring and records the keys imported.
    int importPublicKeys(QString dir, bool fromDirectory);
    int performImportKeysOperation(QString dir);
    // Appends key and ";" to the record of imported keys.
    bool writeToGPGKeyFile(QString key);
    // The record's entries, the four known keys' packages among them (added
    // to the record when it exists and lacks them).
    QStringList readGPGKeyFile();

    // Bare names of m_stagingDirectory against the manifest; names compare
    // literally.
    int verifyUnsignedComponents(QStringList fileNames);
    int verifySignedRPMComponents();
    // 0 when every signature of the package is by a recorded key.
    int checkSigner(QString fileName);

private:
    QString m_stagingDirectory;
};
