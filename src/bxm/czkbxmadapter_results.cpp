/*
 * Reads the tool's install-details report after a deployment and passes its outcome on in two
 * forms. updateDeployResults writes the node's values to the system inventory through
 * applyInstallDetails and then lets applyComponentResults update or rebuild the component list.
 * getDeploymentResults fills a separate deploy result, taking display names from the mapping file
 * in the staging directory. writeComponentMappingToXML produces that file, so it has to run before
 * the results are collected if the names are to appear.
 */
#include "czkbxmadapter.h"

#include "bxmconstants.h"
#include "chintent.h"
#include "constants.h"
#include "crisinterface.h"
#include "crizereddeployresultns.h"
#include "crizeredsysteminventoryns.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace {

typedef QList<QSharedPointer<CHIntent>> HIntentList;

// Compared with what validateCommandResponse returns, not with the node code in the report.
const int kRunResultRebootRequired = 3;

QString text(const CHIntent& record, const QString& member)
{
    bool ok = false;
    return record.gs(member, ok);
}

// The install-details report, or null (logged, PROBLEM saying why).
QSharedPointer<CHIntent> readInstallDetails(const QString& path, QString& problem)
{
    // Checked apart from the parsing so that a report that was never left and one that cannot be
    // read give different problem texts.
    if (!QFile::exists(path)) {
        KRT_LOG_INFO(QStringLiteral("The %1 file does not exists.\n").arg(path));
        problem = QStringLiteral("The update-manager tool left no install-details report %1").arg(path);
        return QSharedPointer<CHIntent>();
    }
    KRT_LOG_INFO(QStringLiteral("Reading the report xml file %1\n").arg(path));
    const QSharedPointer<CHIntent> report = CHIntent::toHIntentFromNormalXMLFile(path);
    if (!report) {
        KRT_LOG_INFO(QStringLiteral("Error in reading the file %1\n").arg(path));
        problem = QStringLiteral("The update-manager tool's install-details report %1 could not be read").arg(path);
    }
    return report;
}

} // namespace

// Returns 1 when no report could be read, with the cause in m_reportProblem, and otherwise the
// result derived from the node code. Failures among single components do not alter that result.
int CZKBXMAdapter::updateDeployResults(CRIZeredSystemInventoryNS& inventory)
{
    logEntry("updateDeployResults");
    const QString path = getPathToInstallDetailsXML(m_debranded);
    m_reportProblem.clear();
    const QSharedPointer<CHIntent> report = readInstallDetails(path, m_reportProblem);
    if (!report)
        return 1;
    bool coded = false;
    report->gi(BXM_DETAILS_NODE_RETURN_CODE, coded);
    // Without it the outcome of the run is not known (its run result says
    // failure).
    if (!coded)
        m_reportProblem = QStringLiteral("The update-manager tool's install-details report %1 has no %2")
                              .arg(path, BXM_DETAILS_NODE_RETURN_CODE);
    HIntentList components;
    const int result = applyInstallDetails(*report, inventory, path, components);
    // With no component results the inventory's component list stays as it was; only the node's
    // values have been updated.
    if (components.isEmpty())
        return result;
    const bool directDeploy = m_risInterface->getBool(RIZERED_SETTINGS_NS, DIRECT_DEPLOY_TAG);
    const QString requestor = m_risInterface->getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    applyComponentResults(components, *report, inventory, isBuildAnewRequest(directDeploy, requestor));
    return result;
}

// Copies the values for the whole node into record and hands the component results back through
// components, which is emptied first. It stays empty if the report has no results section, and the
// return value is the same either way.
int CZKBXMAdapter::applyInstallDetails(CHIntent& report, CHIntent& record, const QString& path,
                                       QList<QSharedPointer<CHIntent>>& components)
{
    bool ok = false;
    components.clear();
    record.amm(INVENTORY_IS_INSTALLER_SUCCESS, report.gb(INVENTORY_IS_INSTALLER_SUCCESS, ok));
    record.amm(INVENTORY_HAS_OMITTED_COMPONENTS, report.gb(INVENTORY_HAS_OMITTED_COMPONENTS, ok));
    // This one code gives both the node status text and the run result, so the two cannot
    // contradict each other.
    const int nodeCode = report.gi(BXM_DETAILS_NODE_RETURN_CODE, ok);
    const QString status = convertToRISNodeStatus(nodeCode);
    const int result = validateCommandResponse(nodeCode);
    record.amm(INVENTORY_REBOOT_REQUIRED_AFTER_DEPLOY, result == kRunResultRebootRequired);
    record.amm(INVENTORY_NODE_STATUS, status);
    record.amm(INVENTORY_COMPONENT_COUNT, report.gi(INVENTORY_COMPONENT_COUNT, ok));
    const QSharedPointer<CHIntent> results = report.gh(BXM_DETAILS_COMPONENT_RESULTS, ok);
    if (!results) {
        KRT_LOG_INFO(QStringLiteral("ComponentResults section is empty in file %1").arg(path));
        return result;
    }
    components = elementsOf(*results, BXM_DETAILS_COMPONENT);
    if (components.isEmpty())
        KRT_LOG_INFO(QStringLiteral("No components found in %1\n").arg(path));
    return result;
}

// Either updates the entries the inventory already has or replaces them with a list built from the
// results. The second way also resets the values that depended on the old list.
void CZKBXMAdapter::applyComponentResults(QList<QSharedPointer<CHIntent>>& components, CHIntent& report,
                                          CRIZeredSystemInventoryNS& inventory, bool buildAnew)
{
    if (!buildAnew) {
        updateExistingComponentDetailsList(components, inventory);
        return;
    }
    updateComponentDetailsListFromInstallDetails(components, inventory);
    bool ok = false;
    inventory.amm(INVENTORY_HAS_FAILED_DEPENDENCIES, report.gb(INVENTORY_HAS_FAILED_DEPENDENCIES, ok));
    // The rebuilt entries have an empty type, so they cannot be told apart as firmware or
    // software, and counts from an earlier list would no longer fit.
    inventory.amm(INVENTORY_FIRMWARE_COUNT, 0);
    inventory.amm(INVENTORY_SOFTWARE_COUNT, 0);
}

// Either condition is enough: a direct deployment, or a request from OPERATION_REQUESTOR_HUBLANE
// in any letter case.
bool CZKBXMAdapter::isBuildAnewRequest(bool directDeploy, const QString& requestor)
{
    return directDeploy || requestor.compare(OPERATION_REQUESTOR_HUBLANE, Qt::CaseInsensitive) == 0;
}

// Pairs each package file name with its display name, using the member names that
// deploymentResultsOf reads back. Changing them here alone would leave the display names empty.
QString CZKBXMAdapter::componentMappingXml(const QList<QSharedPointer<CHIntent>>& records)
{
    HIntentList components;
    for (const QSharedPointer<CHIntent>& record : records) {
        const QSharedPointer<CHIntent> component(new CHIntent(BXM_DETAILS_COMPONENT));
        component->amm(BXM_DEPLOY_RESULT_COMPONENT_FILE, text(*record, BXM_COMPONENT_FILENAME));
        component->amm(INVENTORY_NAME, text(*record, BXM_COMPONENT_NAME));
        components.append(component);
    }
    CHIntent map(BXM_COMPONENT_MAPPING_ROOT);
    map.amm(BXM_DETAILS_COMPONENT, components, false);
    return map.toXml(true);
}

// Returns false for an empty list, in which case nothing is written, and otherwise whether the
// file could be written.
bool CZKBXMAdapter::writeComponentMappingToXML(QList<QSharedPointer<CHIntent>> records)
{
    if (records.isEmpty())
        return false;
    const QString staging = m_risInterface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    QString xml = componentMappingXml(records);
    return CGlobal::writeToFile(xml, QDir(staging).absoluteFilePath(BXM_COMPONENT_MAPPING_FILE));
}

// Returns 1 without a readable report. The problem text stays local, so m_reportProblem keeps what
// an earlier step put there.
int CZKBXMAdapter::getDeploymentResults(CRIZeredDeployResultNS& results)
{
    QString problem;
    const QSharedPointer<CHIntent> report = readInstallDetails(getPathToInstallDetailsXML(m_debranded), problem);
    if (!report)
        return 1;
    const QString staging = m_risInterface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    return deploymentResultsOf(*report, QDir(staging).absoluteFilePath(BXM_COMPONENT_MAPPING_FILE), results);
}

// Copies the node's values and the component results into record. The mapping is optional: if it
// cannot be read, the results are still delivered, but with empty display names.
int CZKBXMAdapter::deploymentResultsOf(CHIntent& report, const QString& mappingPath, CHIntent& record)
{
    bool ok = false;
    record.amm(INVENTORY_IS_INSTALLER_SUCCESS, report.gb(INVENTORY_IS_INSTALLER_SUCCESS, ok));
    record.amm(INVENTORY_HAS_FAILED_DEPENDENCIES, report.gb(INVENTORY_HAS_FAILED_DEPENDENCIES, ok));
    record.amm(INVENTORY_HAS_OMITTED_COMPONENTS, report.gb(INVENTORY_HAS_OMITTED_COMPONENTS, ok));
    record.amm(INVENTORY_NODE_STATUS, text(report, INVENTORY_NODE_STATUS));
    record.amm(BXM_DETAILS_DRY_RUN, report.gb(BXM_DETAILS_DRY_RUN, ok));
    record.amm(INVENTORY_COMPONENT_COUNT, report.gi(INVENTORY_COMPONENT_COUNT, ok));

    QHash<QString, QString> displayNames;
    const QSharedPointer<CHIntent> mapping = CHIntent::toHIntentFromNormalXMLFile(mappingPath);
    if (mapping) {
        for (const QSharedPointer<CHIntent>& entry : elementsOf(*mapping, BXM_DETAILS_COMPONENT))
            displayNames.insert(text(*entry, BXM_DEPLOY_RESULT_COMPONENT_FILE), text(*entry, INVENTORY_NAME));
    }
    HIntentList components;
    const QSharedPointer<CHIntent> results = report.gh(BXM_DETAILS_COMPONENT_RESULTS, ok);
    if (results)
        components = elementsOf(*results, BXM_REPORT_COMPONENT);
    for (const QSharedPointer<CHIntent>& component : components) {
        // The name member arrives holding the file name, so it is saved before being overwritten.
        // For a.rpm, mapped to Driver A, the component ends with a.rpm as its file and Driver A as
        // its name; an unmapped file gets an empty name.
        const QString file = text(*component, INVENTORY_NAME);
        component->amm(BXM_DEPLOY_RESULT_COMPONENT_FILE, file);
        component->amm(INVENTORY_NAME, displayNames.value(file));
    }
    record.amm(BXM_DETAILS_COMPONENT_RESULTS, components, false);

    const int nodeCode = report.gi(BXM_DETAILS_NODE_RETURN_CODE, ok);
    // A report without a node code gives 0 here, so the return value alone does not show that a
    // code was present.
    return ok ? validateCommandResponse(nodeCode) : 0;
}
