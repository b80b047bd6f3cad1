// The trust material compiled into Krt (resource sets "sign" and "rizered"):
// public keys and digest manifests. Checks never use a staged file of these names: the
// compiled-in file is always copied over it first.
#pragma once

#include <QString>

class CTrustMaterial
{
public:
    // Resource path of a compiled-in file: ":/" and its name.
    static QString resourcePath(const QString& name);
    // Puts the compiled-in file under its own name into directory, replacing
    // any file of that name. False when there is no such resource or it
    // cannot be written; no file of that name is left behind then.
    static bool placeInDirectory(const QString& name, const QString& directory);
};
