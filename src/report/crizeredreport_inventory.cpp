// The inventory half of the report: what the last staging or deployment
// left in the system-inventory page, read into the inventory content and
// printed as a header, summary lines, the component lists by kind and the
// components whose dependencies failed.
#include "crizeredreport.h"
#include "crizeredreport.internal.h"

#include "constants.h"
#include "crisinterface.h"
#include "logmacro.h"
#include "reportconstants.h"

using namespace reportwords;

namespace {

// Printed beside the reason label in place of the stored reason, whose parts follow on lines of
// their own.
const QString kFailedDependencyReason =
    QStringLiteral("Following components or libraries are not installed on the system");

} // namespace

// Returns whether the page held the member, which readInventoryReport uses to decide if there is
// anything to print. The presence test comes first because the typed reads may throw on a missing
// member; one of the wrong type can still throw.
bool CRIZeredReport::readInventoryMember(const QString& name, MemberType type)
{
    if (!m_risinterface.hasMember(RIZERED_SYSTEM_INVENTORY_NS, name)) {
        KRT_LOG_INFO(QStringLiteral("Field %1 does not exist in %2 namespace").arg(name, RIZERED_SYSTEM_INVENTORY_NS));
        return false;
    }
    switch (type) {
    case MEMBER_TYPE_BOOL:
        // Flags are stored as the Yes or No text, not as Bool, so later code must compare them
        // with REPORT_YES rather than read them as flags.
        m_inventorycontent->amm(name,
                                m_risinterface.getBool(RIZERED_SYSTEM_INVENTORY_NS, name) ? REPORT_YES : REPORT_NO);
        break;
    case MEMBER_TYPE_INT:
        m_inventorycontent->amm(name, m_risinterface.getInteger(RIZERED_SYSTEM_INVENTORY_NS, name));
        break;
    case MEMBER_TYPE_STRING:
        m_inventorycontent->amm(name, m_risinterface.getString(RIZERED_SYSTEM_INVENTORY_NS, name));
        break;
    default:
        m_inventorycontent->amm(name, m_risinterface.getHIntentList(RIZERED_SYSTEM_INVENTORY_NS, name), false);
        break;
    }
    return true;
}

bool CRIZeredReport::readInventoryReport(FormatType format)
{
    // Starting from a new record keeps members of an earlier read out of this one. The display
    // methods use this record without a null test, so this method has to run before them.
    m_inventorycontent = QSharedPointer<CHIntent>::create();
    bool found = false;
    if (format == FORMAT_DEPLOYMENT) {
        found = readInventoryMember(INVENTORY_IS_INSTALLER_SUCCESS, MEMBER_TYPE_BOOL);
        // The read stands on the left of the "or" here and below. With found on the left, a member
        // already found would short-circuit the expression and the next one would never be read
        // into the content.
        found = readInventoryMember(INVENTORY_NODE_STATUS, MEMBER_TYPE_STRING) || found;
    }
    bool failedDependencies = false;
    if (readInventoryMember(INVENTORY_HAS_FAILED_DEPENDENCIES, MEMBER_TYPE_BOOL)) {
        found = true;
        // The flag is remembered so that the list of failed components is fetched only when the
        // page reports failures.
        failedDependencies = memberText(*m_inventorycontent, INVENTORY_HAS_FAILED_DEPENDENCIES) == REPORT_YES;
    }
    found = readInventoryMember(INVENTORY_HAS_OMITTED_COMPONENTS, MEMBER_TYPE_BOOL) || found;
    found = readInventoryMember(INVENTORY_REBOOT_REQUIRED_AFTER_DEPLOY, MEMBER_TYPE_BOOL) || found;
    if (readInventoryMember(INVENTORY_COMPONENT_COUNT, MEMBER_TYPE_INT)) {
        found = true;
        bool ok = false;
        // A count of 0 still makes the report worth printing, but the counts by kind and the
        // component list are read only from 1 upwards. Their results are ignored because the count
        // alone has already set found.
        if (m_inventorycontent->gi(INVENTORY_COMPONENT_COUNT, ok) >= 1) {
            readInventoryMember(INVENTORY_SOFTWARE_COUNT, MEMBER_TYPE_INT);
            readInventoryMember(INVENTORY_FIRMWARE_COUNT, MEMBER_TYPE_INT);
            readInventoryMember(INVENTORY_COMPONENTS, MEMBER_TYPE_HINTENT_LIST);
        }
    }
    if (failedDependencies)
        readInventoryMember(INVENTORY_FAILED_DEPENDENCY_COMPONENTS, MEMBER_TYPE_HINTENT_LIST);
    return found;
}

void CRIZeredReport::displayContentLine(const QString& name)
{
    // A member the page did not hold gives no line at all, rather than a label with an empty
    // value.
    if (m_inventorycontent->hasMember(name))
        displayOneLine(name, memberText(*m_inventorycontent, name), false);
}

void CRIZeredReport::displayInventorySummary(FormatType format)
{
    displayContentLine(INVENTORY_COMPONENT_COUNT);
    displayContentLine(INVENTORY_HAS_FAILED_DEPENDENCIES);
    displayContentLine(INVENTORY_HAS_OMITTED_COMPONENTS);
    // These two members are read only for the deployment format, so this test mirrors the one in
    // readInventoryReport.
    if (format == FORMAT_DEPLOYMENT) {
        displayContentLine(INVENTORY_IS_INSTALLER_SUCCESS);
        displayContentLine(INVENTORY_NODE_STATUS);
    }
    displayContentLine(INVENTORY_REBOOT_REQUIRED_AFTER_DEPLOY);
}

// The header tells a deployment's results (the page holds
// "IsInstallerSuccess") from the staging results alone.
void CRIZeredReport::displayInventoryReport(FormatType format)
{
    // The title follows what the page holds, while the lines below follow the format. A page with
    // the installer result thus gets the deployment title even when the staging view is asked for.
    const bool deployed = m_risinterface.hasMember(RIZERED_SYSTEM_INVENTORY_NS, INVENTORY_IS_INSTALLER_SUCCESS);
    const QString rule = deployed ? REPORT_RULE : QString(INVENTORY_STAGING_RULE_WIDTH, QLatin1Char('-'));
    printReportMessage(QStringLiteral("\n%1").arg(rule));
    printReportMessage(deployed ? INVENTORY_TITLE : INVENTORY_STAGING_TITLE);
    printReportMessage(QStringLiteral("%1\n").arg(rule));
    displayInventorySummary(format);

    bool ok = false;
    // The presence test keeps a page without a component count at 0.
    const int count = m_inventorycontent->hasMember(INVENTORY_COMPONENT_COUNT)
                          ? m_inventorycontent->gi(INVENTORY_COMPONENT_COUNT, ok)
                          : 0;
    // Without components the report ends after the summary, and the failed dependencies are not
    // listed either.
    if (count <= 0)
        return;
    // For a direct deploy both counts stay 0 and their lines are left out, because the components
    // are then shown as one list instead of by kind.
    qlonglong software = 0;
    qlonglong firmware = 0;
    if (!m_risinterface.getBool(RIZERED_SETTINGS_NS, DIRECT_DEPLOY_TAG)) {
        displayContentLine(INVENTORY_SOFTWARE_COUNT);
        displayContentLine(INVENTORY_FIRMWARE_COUNT);
        software = m_inventorycontent->gll(INVENTORY_SOFTWARE_COUNT, ok);
        firmware = m_inventorycontent->gll(INVENTORY_FIRMWARE_COUNT, ok);
    }
    if (m_inventorycontent->hasMember(INVENTORY_COMPONENTS)) {
        // The list needs a named variable, since displayComponentList takes it by non-const
        // reference.
        QList<QSharedPointer<CHIntent>> components = m_inventorycontent->ghl(INVENTORY_COMPONENTS, ok);
        if (m_risinterface.getBool(RIZERED_SETTINGS_NS, DIRECT_DEPLOY_TAG)) {
            displayComponentList(INVENTORY_DIRECT_DEPLOY_TITLE, components, format);
        } else {
            QList<QSharedPointer<CHIntent>> softwareAndDrivers;
            QList<QSharedPointer<CHIntent>> firmwareComponents;
            createTypeList(components, softwareAndDrivers, firmwareComponents);
            // The page's counts, not the lengths of the lists, decide whether a section appears.
            // With a software count of 2 and a firmware count of 0, only the software section is
            // printed, even if the firmware list has entries.
            if (software > 0)
                displayComponentList(INVENTORY_SOFTWARE_TITLE, softwareAndDrivers, format);
            if (firmware > 0)
                displayComponentList(INVENTORY_FIRMWARE_TITLE, firmwareComponents, format);
        }
    }
    displayFailedDependencies();
}

void CRIZeredReport::displayComponentList(QString title, QList<QSharedPointer<CHIntent>>& components, FormatType format)
{
    const bool deployment = format == FORMAT_DEPLOYMENT;
    // The order of the names is the order of the printed lines. The staging view shows five
    // members; a deployment adds its result after the name and the previous version after the
    // installed one, making seven.
    QStringList names{INVENTORY_FILE_NAME, INVENTORY_NAME};
    if (deployment)
        names << INVENTORY_DEPLOYMENT_RESULT;
    names << INVENTORY_INSTALLED_VERSION;
    if (deployment)
        names << INVENTORY_PREVIOUS_VERSION;
    names << INVENTORY_VERSION_IN_BASELINE << INVENTORY_REBOOT_REQUIRED;

    printReportMessage(QStringLiteral("\n%1").arg(title));
    // Numbering starts at 1 for each call, so the firmware section does not continue the software
    // numbers.
    int number = 0;
    for (const QSharedPointer<CHIntent>& component : components) {
        printReportMessage(QStringLiteral("\nComponent %1)\n").arg(++number));
        for (const QString& name : names) {
            // This test matters for the page's own records, as in a direct deploy. The copies made
            // by createTypeList carry every name, with an empty text for what was missing, so a
            // missing value there prints as a blank one.
            if (!component->hasMember(name))
                continue;
            const QString value = memberText(*component, name);
            // Only an empty baseline version suppresses its line; other empty values are printed
            // with their label.
            if (name == INVENTORY_VERSION_IN_BASELINE && value.isEmpty())
                continue;
            displayOneLine(name, value, false);
        }
    }
}

// The results are appended, so the caller passes empty lists. The order within each kind stays
// that of the page.
void CRIZeredReport::createTypeList(QList<QSharedPointer<CHIntent>> components,
                                    QList<QSharedPointer<CHIntent>>& softwareAndDrivers,
                                    QList<QSharedPointer<CHIntent>>& firmware)
{
    for (const QSharedPointer<CHIntent>& component : components) {
        const QString kind = memberText(*component, INVENTORY_TYPE);
        // Null marks a kind that belongs to neither list; such a component is logged by file name
        // and skipped.
        QList<QSharedPointer<CHIntent>>* list = nullptr;
        if (sameWord(kind, INVENTORY_KIND_SOFTWARE) || sameWord(kind, INVENTORY_KIND_DRIVER))
            list = &softwareAndDrivers;
        else if (sameWord(kind, INVENTORY_KIND_FIRMWARE))
            list = &firmware;
        if (!list) {
            KRT_LOG_INFO(QStringLiteral("Component %1 is not Software or Driver or Firmware")
                             .arg(memberText(*component, INVENTORY_FILE_NAME)));
            continue;
        }
        // A new record is filled, so the page's record stays unchanged. memberText turns each
        // value into text, so a number 3 becomes "3" and a Bool becomes "true" or "false". A
        // member added to the printed names must be added here too, or it will be missing from the
        // software and firmware sections.
        const auto copy = QSharedPointer<CHIntent>::create();
        for (const QString& name :
             {INVENTORY_FILE_NAME, INVENTORY_NAME, INVENTORY_DEPLOYMENT_RESULT, INVENTORY_INSTALLED_VERSION,
              INVENTORY_PREVIOUS_VERSION, INVENTORY_REBOOT_REQUIRED, INVENTORY_VERSION_IN_BASELINE})
            copy->amm(name, memberText(*component, name));
        list->append(copy);
    }
}

void CRIZeredReport::displayFailedDependencies()
{
    bool ok = false;
    const QList<QSharedPointer<CHIntent>> failed = m_inventorycontent->ghl(INVENTORY_FAILED_DEPENDENCY_COMPONENTS, ok);
    // With no entries, not even the title is printed.
    if (failed.isEmpty())
        return;
    printReportMessage(QStringLiteral("\n%1\n").arg(INVENTORY_FAILED_DEPENDENCY_TITLE));
    int number = 0;
    for (const QSharedPointer<CHIntent>& entry : failed) {
        printReportMessage(QStringLiteral("Component %1)\n").arg(++number));
        for (const QString& name : {INVENTORY_FILE_NAME, INVENTORY_NAME, INVENTORY_VERSION_IN_BASELINE}) {
            if (entry->hasMember(name))
                displayOneLine(name, memberText(*entry, name), false);
        }
        // An entry without a reason ends after its name and version lines.
        if (!entry->hasMember(INVENTORY_FAILED_DEPENDENCY_REASON))
            continue;
        displayOneLine(INVENTORY_FAILED_DEPENDENCY_REASON, kFailedDependencyReason, false);
        const QString reasons = memberText(*entry, INVENTORY_FAILED_DEPENDENCY_REASON);
        // Empty parts are kept and nothing is trimmed: "a,,b" gives three lines, the middle one
        // blank, and an empty reason gives one blank line. The label is made of blanks so that the
        // parts line up in the value column; reportLine fills it with dots if it is narrower than
        // the column.
        for (const QString& part : reasons.split(QLatin1Char(','), Qt::KeepEmptyParts))
            displayOneLine(QString(REPORT_REASON_LABEL_WIDTH, QLatin1Char(' ')), part, false);
    }
}
