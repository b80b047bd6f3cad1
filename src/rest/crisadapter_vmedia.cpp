// Virtual media: the device that offers a media type, found by walking the
// managers and their virtual-media collections; inserting an image by URL
// (in-house transport), ejecting (external tool) and the inserted test.
#include "crisadapter.h"

#include "chintent.h"
#include "constants.h"
#include "logmacro.h"
#include "restconstants.h"
#include "restlogtext.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString NO_DEVICE_TO_CHANGE = QStringLiteral("Not able to retreive the virtual media path");

// The documents of a "Members" list; a single object counts as a list of one.
QList<QSharedPointer<CHIntent>> membersOf(CHIntent& collection)
{
    collection.changeBasicToList(MEMBERS_TAG);
    bool ok = false;
    return collection.ghl(MEMBERS_TAG, ok);
}

QString linkOf(const CHIntent& document)
{
    bool ok = false;
    return document.gs(ODATA_ID, ok);
}

bool hasLink(const CHIntent& document)
{
    bool ok = false;
    document.gs(ODATA_ID, ok);
    return ok;
}

} // namespace

RetCode CRISAdapter::getVirtualMediaPath(QString& path, QString mediaType)
{
    const QString key = mediaType.toLower();
    const auto cached = m_vmediaDevicePaths.constFind(key);
    if (cached != m_vmediaDevicePaths.constEnd()) {
        path = *cached;
        return RC_SUCCESS;
    }
    QString found;
    const RetCode code = findVirtualMediaDevice(mediaType, found);
    if (!found.isNull()) {
        m_vmediaDevicePaths.insert(key, found);
        path = found;
        return RC_SUCCESS;
    }
    // Callers would send to an empty path: no device is a failure of its own.
    return code != RC_SUCCESS ? code : RC_FAILURE;
}

// Every request's code replaces the one before; a failed request skips what
// depends on it and the walk goes on. PATH stays null until a device is found.
RetCode CRISAdapter::findVirtualMediaDevice(const QString& mediaType, QString& path)
{
    QSharedPointer<CHIntent> managers;
    RetCode code = funcRISGet(m_managersUri, managers);
    if (code != RC_SUCCESS)
        return code;
    for (const QSharedPointer<CHIntent>& manager : membersOf(*managers)) {
        if (!path.isNull())
            break;
        if (hasLink(*manager))
            code = findDeviceOfManager(linkOf(*manager), mediaType, path);
    }
    return code;
}

RetCode CRISAdapter::findDeviceOfManager(const QString& managerLink, const QString& mediaType, QString& path)
{
    QSharedPointer<CHIntent> manager;
    RetCode code = funcRISGet(managerLink, manager);
    if (code != RC_SUCCESS)
        return code;
    bool ok = false;
    const QSharedPointer<CHIntent> media = manager->gh(VIRTUAL_MEDIA, ok);
    if (!ok || !hasLink(*media))
        return code;
    QSharedPointer<CHIntent> devices;
    code = funcRISGet(linkOf(*media), devices);
    if (code != RC_SUCCESS)
        return code;
    for (const QSharedPointer<CHIntent>& member : membersOf(*devices)) {
        if (!path.isNull())
            break;
        if (!hasLink(*member))
            continue;
        QSharedPointer<CHIntent> device;
        code = funcRISGet(linkOf(*member), device);
        if (code == RC_SUCCESS && device->gsl(MEDIA_TYPES, ok).contains(mediaType, Qt::CaseInsensitive))
            path = linkOf(*member);
    }
    return code;
}

// The lookup of an operation on the device, with its log records; FAILURE
// is logged when it fails.
bool CRISAdapter::loggedLookup(QString& path, const QString& mediaType, const QString& failure)
{
    const RetCode lookup = getVirtualMediaPath(path, mediaType);
    KRT_LOG_INFO(QStringLiteral("Virtual Media path:%1").arg(path));
    if (lookup == RC_SUCCESS)
        return true;
    KRT_LOG_INFO(failure);
    return false;
}

RetCode CRISAdapter::mountISOViaVSK(QString imageUrl, QString mediaType)
{
    QString path;
    if (!loggedLookup(path, mediaType, NO_DEVICE_TO_CHANGE))
        return RC_FAILURE;
    CHIntent insert;
    insert.amm(MEDIA_IMAGE, imageUrl);
    if (mediaType.compare(MEDIA_TYPE_DVD, Qt::CaseInsensitive) == 0) {
        CHIntent vendor;
        vendor.amm(MEDIA_BOOT_ON_NEXT_SERVER_RESET, false);
        CHIntent oem;
        oem.amm(m_oemVendorKey, &vendor, false);
        insert.amm(OEM_TAG, &oem, false);
    }
    QByteArray reply;
    const RetCode code = performRIScalls(REST_PATCH, path, reply, insert);
    if (code == RC_HTTP_BAD_REQUEST
        && QString::fromUtf8(untilNul(reply)).contains(MEDIA_CONNECTION_LIMIT, Qt::CaseInsensitive))
        return RC_VIRTUAL_MEDIA_MAX_CONNECTIONS;
    return code;
}

RetCode CRISAdapter::disMountISO(QString mediaType)
{
    QString path;
    if (!loggedLookup(path, mediaType, NO_DEVICE_TO_CHANGE))
        return RC_FAILURE;
    // The path comes from the management processor: the JSON writer quotes it.
    const QJsonObject eject{{PAYLOAD_PATH, path}, {PAYLOAD_BODY, QJsonObject{{MEDIA_IMAGE, QJsonValue::Null}}}};
    const QString payloadFile =
        writePayloadFile(QString::fromUtf8(QJsonDocument(eject).toJson(QJsonDocument::Compact)));
    if (payloadFile.isEmpty())
        return RC_FAILURE;
    QByteArray reply;
    const RetCode code = runZKREST(REST_PATCH, payloadFile, reply, false);
    CGlobal::deleteFile(payloadFile);
    return code;
}

bool CRISAdapter::isMediaMounted(QString mediaType)
{
    QString path;
    if (!loggedLookup(path, mediaType, QStringLiteral("Unable to get Virtual Media path")))
        return false;
    QSharedPointer<CHIntent> device;
    const RetCode code = funcRISGet(path, device);
    if (code != RC_SUCCESS) {
        KRT_LOG_INFO(QStringLiteral("GET REST call error code = %1 for %2").arg(code).arg(path));
        return false;
    }
    bool ok = false;
    const bool inserted = device->gb(MEDIA_INSERTED, ok) && ok;
    KRT_LOG_INFO(QStringLiteral("Vsk Virtual media is mounted :%1").arg(inserted ? "YES" : "NO"));
    return inserted;
}
