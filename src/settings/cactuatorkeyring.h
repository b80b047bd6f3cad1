// CActuatorKeyRing: the GnuPG key ring of one actuator signature check. It
// is a fresh private folder under the engine temporary directory, removed
// with the object, and holds only Krt's compiled-in package-signing keys and
// the floppy keys whose primary fingerprints the administrator listed in the
// trusted-keys file: whoever supplies the floppy must not choose who may sign
// code that runs as root. A signature passes only on gpg's status lines.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class CActuatorKeyRing
{
public:
    CActuatorKeyRing();
    ~CActuatorKeyRing();
    CActuatorKeyRing(const CActuatorKeyRing&) = delete;
    CActuatorKeyRing& operator=(const CActuatorKeyRing&) = delete;

    // Imports the compiled-in keys and the listed ones of KEYFILES (paths of
    // *.pub files): false when the ring cannot be made or nothing could be
    // imported.
    bool load(const QStringList& keyFiles, const QString& trustedKeysFile);
    // True only when gpg reports a good signature of a trusted primary key.
    bool verify(const QString& signaturePath, const QString& filePath);

    // ---- Pure pieces.
    // The fingerprints of a trusted-keys file's text, upper case.
    static QSet<QString> listedFingerprints(const QByteArray& text);
    // The primary-key fingerprints of gpg's --with-colons key listing.
    static QStringList primaryFingerprints(const QByteArray& colonListing);
    // gpg's --status-fd text: a VALIDSIG whose primary fingerprint (its last
    // field) is trusted, and no BADSIG, ERRSIG or EXPKEYSIG.
    static bool trustedVerdict(const QByteArray& statusText, const QSet<QString>& trusted);

private:
    // gpg on this ring; false when it did not run to its end.
    bool runGpg(const QStringList& arguments, QByteArray& output, int& exitCode);
    QStringList fingerprintsOfFile(const QString& path);
    bool import(const QStringList& paths);
    bool importCompiledKeys();

    QTemporaryDir m_ring;
    QSet<QString> m_trusted;
};
