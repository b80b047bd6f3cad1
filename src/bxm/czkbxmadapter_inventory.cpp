/*
 * Turns the component records of the update tool's reports into the entry list of the system
 * inventory, and revises that list after deployment and activation. The records come from
 * m_components, which readComponentsfromXML fills after passing them through removeKRTComponents.
 * Entries are shared pointers, so a change made through a loop variable reaches the list that is
 * then written back under INVENTORY_COMPONENTS. Entries and results are matched by package file
 * name. VerificationFailedCompCheck fills m_needsInstallComponents during a verify run, and
 * updateActivationResults reads it, so verification has to come before activation results are
 * settled.
 */
#include "czkbxmadapter.h"

#include "bxmconstants.h"
#include "chintent.h"
#include "constants.h"
#include "crizeredsysteminventoryns.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

namespace {

typedef QList<QSharedPointer<CHIntent>> HIntentList;

const char* const kEntryName = "component";

QString text(const CHIntent& record, const QString& member)
{
    bool ok = false;
    return record.gs(member, ok);
}

// Puts the BXM_NOT_INSTALLED text in place of an empty version, so that a reader of the inventory
// finds a statement instead of a blank.
QString orNotInstalled(const QString& version)
{
    return version.isEmpty() ? BXM_NOT_INSTALLED : version;
}

QSharedPointer<CHIntent> newEntry()
{
    return QSharedPointer<CHIntent>(new CHIntent(QLatin1String(kEntryName)));
}

// Two texts count as pending, compared without regard to case. updateActivationResults leaves an
// entry with another result as it is.
bool isRebootPending(const QString& result)
{
    return result.compare(BXM_NODESTATUS_REBOOT_REQUIRED, Qt::CaseInsensitive) == 0
           || result.compare(BXM_REBOOT_PENDING_RESULT, Qt::CaseInsensitive) == 0;
}

bool isEarlierKrtPackage(const QString& fileName)
{
    // Built on the first call and kept, because removeKRTComponents asks once per record and
    // compiling the expressions each time would be wasted work.
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> made;
        for (const QString& pattern : BXM_EARLIER_KRT_RPM_PATTERNS)
            made << QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
        return made;
    }();
    if (BXM_EARLIER_KRT_PACKAGES.contains(fileName, Qt::CaseInsensitive))
        return true;
    for (const QRegularExpression& pattern : patterns) {
        // A match anywhere in the file name is enough, unless the pattern carries its own anchors.
        if (pattern.match(fileName).hasMatch())
            return true;
    }
    return false;
}

} // namespace

// An empty list stands for a failed read as well as for an inventory without entries. Both are
// logged as an error, and callers only need to test isEmpty().
QList<QSharedPointer<CHIntent>> CZKBXMAdapter::inventoryEntries(CRIZeredSystemInventoryNS& inventory)
{
    bool ok = false;
    const HIntentList entries = inventory.ghl(INVENTORY_COMPONENTS, ok);
    if (entries.isEmpty())
        KRT_LOG_ERROR(QStringLiteral("Failed to read ComponentInventory from systeminventory"));
    return entries;
}

// Both counts restart at zero, but entries is appended to and rebootRequired is only ever raised:
// a caller that wants a fresh result passes an empty list and false.
bool CZKBXMAdapter::modifyListToInventoryRISFormat(QList<QSharedPointer<CHIntent>> records,
                                                   QList<QSharedPointer<CHIntent>>& entries, int& softwareCount,
                                                   int& firmwareCount, bool& rebootRequired)
{
    softwareCount = 0;
    firmwareCount = 0;
    bool found = true;
    for (const QSharedPointer<CHIntent>& record : records) {
        const QSharedPointer<CHIntent> entry = newEntry();
        const QString type = text(*record, BXM_COMPONENT_TYPE);
        entry->amm(INVENTORY_FILE_NAME, text(*record, BXM_COMPONENT_FILENAME));
        entry->amm(INVENTORY_NAME, text(*record, BXM_COMPONENT_NAME));
        entry->amm(INVENTORY_TYPE, type);
        entry->amm(INVENTORY_VERSION_IN_BASELINE, text(*record, BXM_COMPONENT_VERSION));
        entry->amm(INVENTORY_INSTALLED_VERSION, orNotInstalled(text(*record, BXM_COMPONENT_INSTALLED_VERSION)));
        // Drivers count as software, and a type outside the three known ones raises neither count.
        // Records of type driver, software, firmware and one unknown type give a software count of
        // 2 and a firmware count of 1, while getInventoryResults reports 4 components from the
        // list size.
        if (type.compare(BXM_TYPE_SOFTWARE, Qt::CaseInsensitive) == 0
            || type.compare(BXM_TYPE_DRIVER, Qt::CaseInsensitive) == 0)
            ++softwareCount;
        else if (type.compare(BXM_TYPE_FIRMWARE, Qt::CaseInsensitive) == 0)
            ++firmwareCount;
        // Read last: its found flag is the result.
        const QString reboot = record->gs(BXM_COMPONENT_REBOOT_REQUIRED, found);
        entry->amm(INVENTORY_REBOOT_REQUIRED, reboot);
        // The guard makes one reboot request stick: for records saying no, yes, no the flag turns
        // true at the second and the third cannot lower it.
        if (!rebootRequired)
            rebootRequired = reboot.compare(BXM_REBOOT_YES, Qt::CaseInsensitive) == 0
                             || reboot.compare(BXM_REBOOT_REQUIRED, Qt::CaseInsensitive) == 0;
        entries.append(entry);
    }
    return found;
}

// The security failure code is returned only after the whole inventory has been written, so a
// caller that gets RC_COMP_SECURITY_VERIFICATION_FAILED still has the full component list and the
// failed components to show.
RetCode CZKBXMAdapter::getInventoryResults(CRIZeredSystemInventoryNS& inventory)
{
    logEntry("getInventoryResults");
    // Without components only the count of 0 is written; the flags, the node status and the list
    // are left untouched.
    if (m_components.isEmpty()) {
        inventory.amm(INVENTORY_COMPONENT_COUNT, 0);
        return RC_SUCCESS;
    }
    HIntentList entries;
    int softwareCount = 0;
    int firmwareCount = 0;
    bool rebootRequired = false;
    if (!modifyListToInventoryRISFormat(m_components, entries, softwareCount, firmwareCount, rebootRequired))
        return RC_SUCCESS;
    inventory.amm(INVENTORY_HAS_FAILED_DEPENDENCIES, m_hasFailedDependencies);
    inventory.amm(INVENTORY_HAS_OMITTED_COMPONENTS, m_hasOmittedComponents);
    inventory.amm(INVENTORY_NODE_STATUS, BXM_NODESTATUS_READY_TO_DEPLOY);
    inventory.amm(INVENTORY_REBOOT_REQUIRED_AFTER_DEPLOY, rebootRequired);
    inventory.amm(INVENTORY_COMPONENT_COUNT, static_cast<int>(entries.size()));
    inventory.amm(INVENTORY_SOFTWARE_COUNT, softwareCount);
    inventory.amm(INVENTORY_FIRMWARE_COUNT, firmwareCount);
    inventory.amm(INVENTORY_COMPONENTS, entries, false);
    if (m_hasFailedDependencies)
        inventory.amm(INVENTORY_FAILED_DEPENDENCY_COMPONENTS, m_failedDependencyComponents, false);
    // readFailedDependencies puts a component on this list when its failure reason equals the
    // signature failure text, so an ordinary failed dependency does not change the return code.
    if (m_verificationFailedComponents.isEmpty())
        return RC_SUCCESS;
    inventory.amm(BXM_INVENTORY_VERIFICATION_FAILED_COMPONENTS, m_verificationFailedComponents, false);
    return RC_COMP_SECURITY_VERIFICATION_FAILED;
}

// Builds the inventory list from nothing but the install results and puts it under
// INVENTORY_COMPONENTS. Type and baseline version are written empty because they are not taken
// from the results, which is why applyComponentResults sets the firmware and software counts to 0
// afterwards.
void CZKBXMAdapter::updateComponentDetailsListFromInstallDetails(QList<QSharedPointer<CHIntent>>& results,
                                                                 CRIZeredSystemInventoryNS& inventory)
{
    HIntentList entries;
    for (const QSharedPointer<CHIntent>& result : results) {
        bool ok = false;
        const QSharedPointer<CHIntent> entry = newEntry();
        // In an install result the name member holds the package file name and the description
        // holds the display name, so the two are moved to the members where the inventory keeps
        // them.
        entry->amm(INVENTORY_FILE_NAME, text(*result, INVENTORY_NAME));
        entry->amm(INVENTORY_NAME, text(*result, BXM_DETAILS_DESCRIPTION));
        entry->amm(INVENTORY_TYPE, QString());
        entry->amm(INVENTORY_VERSION_IN_BASELINE, QString());
        entry->amm(INVENTORY_INSTALLED_VERSION, orNotInstalled(text(*result, INVENTORY_INSTALLED_VERSION)));
        entry->amm(INVENTORY_PREVIOUS_VERSION, orNotInstalled(text(*result, BXM_DETAILS_PREVIOUS_VERSION)));
        // Only result code 1 asks for a reboot; 0 and other codes give BXM_REBOOT_NO.
        entry->amm(INVENTORY_REBOOT_REQUIRED,
                   result->gi(BXM_DETAILS_RESULT_CODE, ok) == 1 ? BXM_REBOOT_YES : BXM_REBOOT_NO);
        entry->amm(INVENTORY_DEPLOYMENT_RESULT, text(*result, BXM_DETAILS_RETURN_CODE));
        entries.append(entry);
    }
    inventory.amm(INVENTORY_COMPONENTS, entries, false);
}

// Keeps the entries already in the inventory and updates them from the results with the same file
// name. Returns true when there is no entry to update and false once the list has been written
// back.
bool CZKBXMAdapter::updateExistingComponentDetailsList(QList<QSharedPointer<CHIntent>>& results,
                                                       CRIZeredSystemInventoryNS& inventory)
{
    // Indexed by file name so that each entry is looked up directly. If two results carry the same
    // name, the later one replaces the earlier.
    QHash<QString, QSharedPointer<CHIntent>> byFile;
    for (const QSharedPointer<CHIntent>& result : results)
        byFile.insert(text(*result, INVENTORY_NAME), result);
    const HIntentList entries = inventoryEntries(inventory);
    if (entries.isEmpty())
        return true;
    for (const QSharedPointer<CHIntent>& entry : entries) {
        // An unknown file name yields a null pointer. Such an entry had no part in the run, so it
        // keeps its versions and is only marked as not selected.
        const QSharedPointer<CHIntent> result = byFile.value(text(*entry, INVENTORY_FILE_NAME));
        if (!result) {
            entry->amm(INVENTORY_DEPLOYMENT_RESULT, BXM_COMPONENT_NOT_SELECTED);
            continue;
        }
        entry->amm(INVENTORY_PREVIOUS_VERSION, orNotInstalled(text(*result, BXM_DETAILS_PREVIOUS_VERSION)));
        entry->amm(INVENTORY_INSTALLED_VERSION, orNotInstalled(text(*result, INVENTORY_INSTALLED_VERSION)));
        entry->amm(INVENTORY_DEPLOYMENT_RESULT, text(*result, BXM_DETAILS_RETURN_CODE));
    }
    inventory.amm(INVENTORY_COMPONENTS, entries, false);
    return false;
}

// Settles the entries that were waiting for a reboot. Returns 0 for success and 1 for failure; the
// node status is set to success before the entries are read, so it stays set even when 1 is
// returned.
int CZKBXMAdapter::updateActivationResults(CRIZeredSystemInventoryNS& inventory, bool markAll)
{
    logEntry("updateActivationResults");
    inventory.amm(INVENTORY_NODE_STATUS, BXM_NODESTATUS_SUCCESS);
    const HIntentList entries = inventoryEntries(inventory);
    if (entries.isEmpty())
        return 1;
    KRT_LOG_INFO(QStringLiteral("Component Inventory is getting updated after activation\n"));
    // With either condition the verify run's list is not consulted and each pending entry is taken
    // as activated.
    const bool everyPending = markAll || m_offlineEnvironment;
    bool changed = false;
    // Suppose a and b are pending, c has another result and m_needsInstallComponents holds b. Then
    // a becomes successful, while b and c stay as they are; with everyPending set, b becomes
    // successful too.
    for (const QSharedPointer<CHIntent>& entry : entries) {
        if (!isRebootPending(text(*entry, INVENTORY_DEPLOYMENT_RESULT)))
            continue;
        // What the verify run still lists did not take effect.
        if (!everyPending && m_needsInstallComponents.contains(text(*entry, INVENTORY_FILE_NAME)))
            continue;
        entry->amm(INVENTORY_DEPLOYMENT_RESULT, BXM_NODESTATUS_SUCCESS);
        changed = true;
    }
    const bool written = inventory.amm(INVENTORY_COMPONENTS, entries, false);
    // When all pending entries are accepted, success means that at least one entry changed.
    // Otherwise success depends on the write, so a run in which nothing changed can still return
    // 0.
    if (everyPending)
        return changed ? 0 : 1;
    return written ? 0 : 1;
}

// Returns true when the inventory has no entries or a component is missing from m_toolPath, and
// false when each one outside skipList is there. The search ends at the first missing name, so the
// log does not list further ones.
bool CZKBXMAdapter::compareComponents(CRIZeredSystemInventoryNS& inventory, QStringList& skipList)
{
    logEntry("compareComponents");
    const HIntentList entries = inventoryEntries(inventory);
    if (entries.isEmpty())
        return true;
    KRT_LOG_INFO(QStringLiteral("Getting component names from the system inventory"));
    // Read once and reused for all entries. Folders count as present, and a folder that does not
    // exist gives an empty list, so the first entry not skipped is then reported missing.
    const QStringList present = QDir(m_toolPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QSharedPointer<CHIntent>& entry : entries) {
        const QString name = text(*entry, INVENTORY_FILE_NAME);
        KRT_LOG_INFO(QStringLiteral("component names :%1\n").arg(name));
        if (skipList.contains(name, Qt::CaseInsensitive)) {
            KRT_LOG_INFO(QStringLiteral("Skipping component since it is present in exclusion list\n"));
            continue;
        }
        if (!present.contains(name, Qt::CaseInsensitive)) {
            KRT_LOG_INFO(QStringLiteral("one or more components are missing in staging directory\n"));
            return true;
        }
    }
    KRT_LOG_INFO(QStringLiteral("all the components are present in staging directory\n"));
    return false;
}

// readComponentsfromXML passes its nothingToInstall flag here as storageDriversOnly. A lone
// storage driver sets it, and verify() then ends with RC_SUCCESS. With more records the flag is
// left alone and the names are collected for updateActivationResults. The return value is true on
// each path.
bool CZKBXMAdapter::VerificationFailedCompCheck(bool& storageDriversOnly)
{
    if (m_components.size() == 1) {
        if (BXM_STORAGE_DRIVER_PACKAGES.contains(text(*m_components.first(), BXM_COMPONENT_FILENAME))) {
            KRT_LOG_INFO(QStringLiteral("SATA drivers are present "));
            storageDriversOnly = true;
        }
        return true;
    }
    for (const QSharedPointer<CHIntent>& record : m_components) {
        const QString name = text(*record, BXM_COMPONENT_FILENAME);
        // Storage drivers are kept off the list, in line with notInEffect(), so they do not hold
        // back an entry in updateActivationResults.
        if (BXM_STORAGE_DRIVER_PACKAGES.contains(name))
            continue;
        m_needsInstallComponents.append(name);
        KRT_LOG_INFO(QStringLiteral("names of needs_install field components %1").arg(name));
    }
    return true;
}

void CZKBXMAdapter::removeKRTComponents(QList<QSharedPointer<CHIntent>>& records)
{
    int at = 0;
    // The index moves on only when a record is kept, because removeAt() shifts the next record
    // into the freed place. With an earlier package at 0 and another record at 1, the second is
    // examined at index 0 in the next pass.
    while (at < records.size()) {
        const QString fileName = text(*records.at(at), BXM_COMPONENT_FILENAME);
        if (isEarlierKrtPackage(fileName)) {
            KRT_LOG_INFO(
                QStringLiteral("Removing KRT component[%1] from installset to block rewrite/downgrade ").arg(fileName));
            records.removeAt(at);
            continue;
        }
        // A package is dropped here when its name carries the tag, its version equals the running
        // one and no rewrite was requested for the file under m_sourcePath. A requested rewrite
        // therefore keeps the package in the install set.
        if (text(*records.at(at), BXM_COMPONENT_NAME).contains(BXM_KRT_PACKAGE_NAME_TAG, Qt::CaseInsensitive)
            && CGlobal::isKRTSameVersion(text(*records.at(at), BXM_COMPONENT_VERSION))
            && !CGlobal::isKRTRewriteRequested(m_sourcePath + QLatin1Char('/') + fileName)) {
            // fileName was copied out of the record beforehand, so it can still be logged after
            // the removal.
            records.removeAt(at);
            KRT_LOG_INFO(
                QStringLiteral("\tSkipping KRT component[%1] to block rewrite to lower build number").arg(fileName));
            return;
        }
        ++at;
    }
}
