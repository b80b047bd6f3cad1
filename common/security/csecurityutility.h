// The checks that staged files are genuine, before Krt runs or
// installs them. Every operation gives 0 for verified (or done), 1 for not,
// and throws nothing.
#pragma once

#include <QString>

class CSecurityUtility
{
public:
    virtual ~CSecurityUtility();

    // Every component package of the staging directory.
    virtual int verifyComponents(QString stagingDirectory) = 0;
    // The signature of one package.
    virtual int verifyComponent(QString packagePath) = 0;
    // The update-manager tool staged in the directory.
    virtual int verifyZKBXMFiles(QString stagingDirectory) = 0;
    // Installs the known package-signing keys; 1 when that failed, any other
    // value success.
    virtual int importKnownComponentKeys() = 0;
    // Whether the package is signed with one of the known keys.
    virtual int checkComponentForKnownKey(QString packagePath) = 0;
};
