// Registration as an external provider: the provider description, the first
// pages, the schemas, the message registries (only through the
// register-sequence file), the rollback of a half-done registration and
// deregistration.
#include "crisadapter.h"

#include "chintent.h"
#include "constants.h"
#include "crizeredns.h"
#include "crizeredsettingsns.h"
#include "ctasksettingsns.h"
#include "global.h"
#include "logmacro.h"
#include "restconstants.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

// What the register-sequence file records: which page failed.
const int kRootPageFailed = 5;
const int kSettingsPageFailed = 4;
// These values must stay nonzero, as writeFirstPages uses 0 for success, and must differ from
// kSchemasOnly, or recovery would leave out the message registries.
const int kTaskSettingsPageFailed = 2;
// Never written here; a file holding it skips the message registries.
const int kSchemasOnly = 1;

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toUtf8().toStdString());
}

} // namespace

// Registers the tool, writes its first pages and publishes the schemas. It returns 0 or throws
// std::runtime_error, so the return value never reports a failure. With force the registration is
// sent again even if the adapter is already marked as registered.
int CRISAdapter::initializeZKKRTNS(bool force)
{
    if (force) {
        KRT_LOG_INFO(QStringLiteral("Overwriting KRT registration"));
    } else if (m_registered) {
        // Nothing is posted for an existing registration, but a register-sequence file left by an
        // earlier failure still gets its recovery attempt.
        initMsgCtgAndSchema();
        return 0;
    }
    KRT_LOG_INFO(QStringLiteral("KRT is not registered in VSK. Registering as a provider"));
    if (registerRIZeredNS() != RC_SUCCESS) {
        // The check throws with the precise cause, such as old firmware or refused credentials.
        // The general message below is reached only when the firmware check passes and the
        // registration alone failed.
        VskversionAndFWLcheckMessaging();
        fail(QStringLiteral("Failed to register KRT as external provider"));
    }
    KRT_LOG_INFO(QStringLiteral("VSK registration successful"));
    const int failedPage = writeFirstPages();
    // The rollback throws on both of its paths, so the steps below run only when all three pages
    // were written.
    if (failedPage != 0)
        rollBackRegistration(failedPage);

    KRT_LOG_WARN(QStringLiteral("Skipping PUT to KRT Registry fot Krt VMWARE"));
    // A schema failure is only a warning: the pages are in place by now and the registration
    // stands.
    if (registerSchemas() != RC_SUCCESS)
        KRT_LOG_WARN(QStringLiteral("Failed to PUT values to %1 schemas").arg(m_schemaRootUri));
    // Set only after the pages exist. An exception before this point leaves the flag unchanged, so
    // after a failed first registration the next call starts over.
    m_registered = true;
    KRT_LOG_INFO(QStringLiteral("Namespace path=%1\n").arg(m_rizeredNsUri));
    initMsgCtgAndSchema();
    return 0;
}

// Writes root, settings and task settings in that order and stops at the first failure. The
// returned number names the page that failed, and the rollback may record it in the
// register-sequence file.
int CRISAdapter::writeFirstPages()
{
    CRIZeredNS root;
    if (initRIZeredNS(root) != RC_SUCCESS) {
        KRT_LOG_ERROR(QStringLiteral("Failed to PUT values to %1 page").arg(ZKKRT_JSON));
        return kRootPageFailed;
    }
    CRIZeredSettingsNS settings;
    if (initRIZeredSettingsNS(settings) != RC_SUCCESS) {
        KRT_LOG_ERROR(QStringLiteral("Failed to PUT values to %1/%2 page").arg(ZKKRT_JSON, RIZERED_SETTINGS_NS));
        return kSettingsPageFailed;
    }
    CTaskSettingsNS tasks;
    if (initRIZeredTasksettingsNS(tasks) != RC_SUCCESS) {
        KRT_LOG_ERROR(QStringLiteral("Failed to PUT values to %1 registries").arg(m_registryEnUri));
        return kTaskSettingsPageFailed;
    }
    return 0;
}

// Removes the provider entry so that no half-made registration stays behind. Only if that fails is
// the register-sequence file written, for initMsgCtgAndSchema to find on a later call. Neither
// path returns to the caller.
void CRISAdapter::rollBackRegistration(int failedPage)
{
    KRT_LOG_INFO(QStringLiteral("Failed to create one of the KRT pages, trying to deregister KRT provider"));
    if (deregisterRIZeredNS() == RC_SUCCESS) {
        KRT_LOG_INFO(QStringLiteral("KRT provider deregistered successfully"));
        fail(QStringLiteral("Internal error occurred while KRT provider registration, KRT provider deregistered "
                            "successfully"));
    }
    KRT_LOG_ERROR(QStringLiteral("Failed to deregister the external provider KRT"));
    CHIntent sequence;
    // A failed settings page, for example, is stored as the number 4 under REGSEQ_TAG.
    sequence.amm(REGSEQ_TAG, failedPage);
    QString text = sequence.toJsonFromHIntent();
    const QString path = installedFile(REGISTRY_SEQUENCE);
    if (CGlobal::writeToFile(text, path))
        KRT_LOG_ERROR(QStringLiteral("Recovery file %1 is created").arg(path));
    else
        KRT_LOG_ERROR(QStringLiteral("Recovery file %1 creation failed").arg(path));
    fail(QStringLiteral("Internal error occurred while KRT provider registration, but not able to deregister KRT "
                        "provider"));
}

RetCode CRISAdapter::sendInstalledDocument(const QString& operation, const QString& path, const QString& uri)
{
    // A file that cannot be read or parsed is not published as an empty
    // document, which would replace what the management processor holds.
    CHIntent document;
    if (getHIntentFromJSONFile(path, document)) {
        KRT_LOG_INFO(QStringLiteral("Failed to read from file %1").arg(path));
        return RC_FAILURE;
    }
    QByteArray output;
    return static_cast<RetCode>(performRIScalls(operation, uri, output, document));
}

RetCode CRISAdapter::registerRIZeredNS()
{
    return sendInstalledDocument(REST_POST, m_providerFile, m_providersUri);
}

// The second registry is sent only after the first was accepted, so RC_SUCCESS means both are in
// place.
RetCode CRISAdapter::registerMessageCatalog()
{
    const RetCode english = sendInstalledDocument(REST_PUT, m_registryEnFile, m_registryEnUri);
    if (english != RC_SUCCESS)
        return english;
    return sendInstalledDocument(REST_PUT, m_registryJpFile, m_registryJpUri);
}

RetCode CRISAdapter::registerSchemas()
{
    // The file and address are references to strings that outlive this local table. The failure
    // name is held by value, as the last row creates an empty one on the spot.
    struct Schema
    {
        const QString& file;
        const QString& uri;
        QString failureName; // what a failure logs; empty: nothing
    };
    const Schema schemas[] = {
        {m_schemaRootFile, m_schemaRootUri, m_schemaRootUri},
        {m_schemaSettingsFile, m_schemaSettingsUri, m_schemaSettingsUri},
        {m_schemaTaskSettingsFile, m_schemaTaskSettingsUri, SCHEMA_TASKSETTINGS_FILE},
        {m_schemaInventoryFile, m_schemaInventoryUri, QString()},
    };
    // Stops at the first schema that fails, so later ones are not sent and the caller gets that
    // code. A failure of the last row is returned without a log line here.
    for (const Schema& schema : schemas) {
        const RetCode code = sendInstalledDocument(REST_PUT, schema.file, schema.uri);
        if (code == RC_SUCCESS)
            continue;
        if (!schema.failureName.isEmpty())
            KRT_LOG_INFO(QStringLiteral("Failed to register schema for %1").arg(schema.failureName));
        return code;
    }
    return RC_SUCCESS;
}

// The presence of the register-sequence file is the request to recover; without it this is just a
// file check. An unreadable file or a failed message catalogue leaves the file in place, so the
// next call tries again.
void CRISAdapter::initMsgCtgAndSchema()
{
    const QString path = installedFile(REGISTRY_SEQUENCE);
    if (!QFileInfo::exists(path))
        return;
    KRT_LOG_INFO(QStringLiteral("KRT recovery file %1 exists attempting to recover message catalogue and schema files")
                     .arg(path));
    CHIntent sequence;
    if (getHIntentFromJSONFile(path, sequence)) {
        KRT_LOG_INFO(QStringLiteral("Failed to read from file %1").arg(REGISTRY_SEQUENCE));
        return;
    }
    bool ok = false;
    const qlonglong failedPage = sequence.gll(REGSEQ_TAG, ok);
    // The value must be present, stored as a long long and equal to 1 to skip the catalogue. A
    // file from the rollback holds 5, 4 or 2, so both the catalogue and the schemas are sent.
    const bool schemasOnly = ok && sequence.type(REGSEQ_TAG) == QMetaType::LongLong && failedPage == kSchemasOnly;
    if (!schemasOnly && registerMessageCatalog() != RC_SUCCESS) {
        KRT_LOG_ERROR(QStringLiteral("KRT Message Catalog registration failed"));
        return;
    }
    if (registerSchemas() != RC_SUCCESS)
        KRT_LOG_WARN(QStringLiteral("Failed to PUT values to %1 schemas").arg(m_schemaRootUri));
    KRT_LOG_INFO(QStringLiteral("KRT Message Catalog or schema registration is success during recovery attempt"));
    if (!CGlobal::deleteFile(path))
        KRT_LOG_ERROR(QStringLiteral("Failed to delete file %1").arg(path));
}

RetCode CRISAdapter::deregisterRIZeredNS()
{
    QString providerUri;
    QString namespaceUri;
    QString type;
    QString osSettingsUri;
    // The return code is not needed, because the link itself decides. A walk that broke off at a
    // later provider may already have found the tool's entry, and that entry can still be deleted.
    getRISLinksForRIZeredAndOSSettings(providerUri, namespaceUri, type, osSettingsUri);
    // Without an entry there is nothing to delete; a DELETE of an empty link
    // could only fail.
    if (providerUri.isEmpty())
        return RC_FAILURE;
    QByteArray output;
    return static_cast<RetCode>(performRIScalls(REST_DELETE, providerUri, output, CHIntent()));
}

// Looks the message up in the installed registry file, not on the management processor, and reads
// the file anew on each call. The result is null if the file cannot be read or parsed or lacks the
// message.
QSharedPointer<CHIntent> CRISAdapter::registryEntry(const QString& messageId) const
{
    QString text;
    if (!CGlobal::readFromFile(text, m_registryEnFile)) {
        KRT_LOG_INFO(QStringLiteral("Reading Contents from file %1 failed").arg(m_registryEnFile));
        return QSharedPointer<CHIntent>();
    }
    const QSharedPointer<CHIntent> registry = CHIntent::toHIntentFromJson(text);
    bool ok = false;
    // Each step tests the pointer from the one before, so a missing level carries through as null
    // to the single check below.
    const QSharedPointer<CHIntent> messages = registry ? registry->gh(REGISTRY_MESSAGES_TAG, ok) : nullptr;
    const QSharedPointer<CHIntent> entry = messages ? messages->gh(messageId, ok) : nullptr;
    if (!entry)
        KRT_LOG_INFO(QStringLiteral("File %1 does not contain %2 code").arg(m_registryEnFile, messageId));
    return entry;
}
