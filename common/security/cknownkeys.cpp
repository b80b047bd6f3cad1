/*
 * Derives the names a signing key goes by in the resources and in rpm from one table of id and
 * creation time, so the spellings cannot drift apart. The resource name keeps the id's upper case;
 * the rpm names lower it.
 */
#include "cknownkeys.h"

#include "securityconstants.h"

#include <QRegularExpression>

const QVector<CKnownKeys::Key>& CKnownKeys::keys()
{
    // Krt's own test keys; a deployment that compiles in other keys (see
    // KRT_RIZERED_RESOURCE_DIR) names them here.
    static const QVector<Key> known = {
        {QStringLiteral("22C5AC13"), QStringLiteral("65920080")},
        {QStringLiteral("687C1E1E"), QStringLiteral("65935200")},
        {QStringLiteral("1DABEB08"), QStringLiteral("6594a380")},
        {QStringLiteral("D99F8EF6"), QStringLiteral("6595f500")},
    };
    return known;
}

QString CKnownKeys::resourceName(const Key& key)
{
    return key.id + QStringLiteral(".pub");
}

QString CKnownKeys::packageName(const Key& key)
{
    return GPG_GPGKEY + QLatin1Char('-') + key.id.toLower() + QLatin1Char('-') + key.created;
}

// For the first key the part after the prefix is "-22c5ac13-[a-zA-Z0-9]{8}"; the pattern carries
// no anchors of its own.
QString CKnownKeys::installedPattern(const Key& key)
{
    return GPG_GPGKEY + QLatin1Char('-') + QRegularExpression::escape(key.id.toLower())
           + QStringLiteral("-[a-zA-Z0-9]{8}");
}

QStringList CKnownKeys::lowerCaseIds()
{
    QStringList ids;
    for (const Key& key : keys())
        ids.append(key.id.toLower());
    return ids;
}
