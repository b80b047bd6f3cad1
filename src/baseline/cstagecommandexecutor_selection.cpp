// Which packages of a baseline go into the staging directory before the
// tool's stage run: the install set of a direct deploy, the self-discovery
// list of the baseline's tool database, or every package; and their copy.
#include "cstagecommandexecutor.h"

#include "baselineconstants.h"
#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"
#include "chintent.h"
#include "constants.h"
#include "crisinterface.h"
#include "global.h"
#include "logmacro.h"
#include "plainfilename.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kComponentColumn = QStringLiteral("[CComponent].component_file_name_h_STRING");
const QString kKeyColumn = QStringLiteral("[CSWKey].sw_key_expected_path_h_STRING");

// Joins one "column like pattern" term per pattern with OR inside parentheses, so that the result
// keeps its meaning when a caller puts AND beside it. The list must hold at least one pattern: an
// empty one would give "()", which is no SQL condition.
QString likeAny(const QString& column, const QStringList& patterns)
{
    QStringList terms;
    // Column and literal go into one arg call because the literal carries SQL percent wildcards.
    // Two chained calls would search the inserted text again and could take a percent sign
    // followed by a digit for a placeholder.
    for (const QString& pattern : patterns)
        terms.append(QStringLiteral("%1 like %2").arg(column, CDBStatement::toSqlLiteral(pattern)));
    return QStringLiteral("(") + terms.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}

// The leading percent sign is the SQL wildcard, so a name matches when it ends in either suffix.
// These patterns are for the database only; directory listings use STAGE_RPM_PATTERN and
// STAGE_SCEXE_PATTERN.
QStringList packageSuffixPatterns()
{
    return {QStringLiteral("%") + STAGE_RPM_SUFFIX, QStringLiteral("%") + STAGE_SCEXE_SUFFIX};
}

// The self-discovery components: software keys of the self-discovery kind,
// or firmware of the listed device classes.
QString selfDiscoveryQuery()
{
    const QString firmware = QStringLiteral("(%1 like %2 AND %3)")
                                 .arg(kKeyColumn, CDBStatement::toSqlLiteral(STAGE_FIRMWARE_KEY),
                                      likeAny(kKeyColumn, STAGE_FIRMWARE_DEVICE_KEYS));
    // A component with several fitting keys would come back once per key, hence the DISTINCT. The
    // last parenthesis is needed because AND binds tighter than OR: without it the firmware
    // alternative would escape the join and the suffix test.
    return QStringLiteral("select %1 where %2 AND %3 AND (%4 OR %5)")
        .arg(QStringLiteral("DISTINCT ") + kComponentColumn + QStringLiteral(" FROM CComponent,CSWKey"),
             QStringLiteral("[CComponent].h_id_h_LONGLONG=[CSWKey].attachable_id_h_LONGLONG"),
             likeAny(kComponentColumn, packageSuffixPatterns()),
             QStringLiteral("%1 like %2").arg(kKeyColumn, CDBStatement::toSqlLiteral(STAGE_SELF_DISCOVERY_KEY)),
             firmware);
}

QString knownPackagesQuery()
{
    const QString column = QStringLiteral("component_file_name_h_STRING");
    // For a result such as "(a OR b)" of 8 characters, mid(1, 6) leaves "a OR b". The parentheses
    // can go only while this is the sole condition of the query.
    QString condition = likeAny(column, packageSuffixPatterns());
    // One condition, without the parenthesis the helper adds.
    condition = condition.mid(1, condition.size() - 2);
    return QStringLiteral("select DISTINCT %1 FROM CComponent where %2").arg(column, condition);
}

// Runs the query and appends the first column of each row; false when the
// statement could not be made or run.
bool runListQuery(CDBConnection& connection, const QString& sql, QStringList& rows)
{
    // The statement is owned here once it is created, so each later exit has to hand it to
    // deleteStatement. Rows are appended only after a successful execute, which leaves the
    // caller's list untouched on failure.
    CDBStatement* statement = connection.createStatement(sql);
    if (statement == nullptr) {
        KRT_LOG_ERROR(QStringLiteral("Unable to create query statement."));
        return false;
    }
    if (!statement->execute()) {
        connection.deleteStatement(&statement);
        KRT_LOG_ERROR(QStringLiteral("Unable to execute the statement: %1").arg(sql));
        return false;
    }
    // After execute the statement already stands on its first row, so the loop reads before it
    // calls nextRow. A column count of zero is taken as no row at all; the function then appends
    // nothing and still returns true.
    for (bool row = statement->numColumns() > 0; row; row = statement->nextRow()) {
        bool ok = false;
        const QString value = statement->getText(0, ok);
        if (ok && !value.isEmpty())
            rows.append(value);
    }
    connection.deleteStatement(&statement);
    return true;
}

// Returns bare file names, not paths. QDir matches the filters without regard to case here, and an
// empty filter list restricts nothing, so it yields every file of the directory.
QStringList plainFilesOf(const QString& directory, const QStringList& filters)
{
    return QDir(directory).entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

// A folder that cannot be copied is logged and the loop goes on; the caller gets no result and the
// stage run does not fail for it.
void copyConfigFolders(const QString& source, const QString& target)
{
    const QStringList folders =
        QDir(source).entryList(QStringList(STAGE_CONF_PATTERN), QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : folders) {
        if (CStageCommandExecutor::copyConfigFolder(source, target, name))
            KRT_LOG_INFO(QStringLiteral("Copied config directory %1").arg(name));
        else
            KRT_LOG_WARN(QStringLiteral("Unable to copy config directory %1").arg(name));
    }
}

} // namespace

// Appends to the list the packages to stage and returns 0, or 1 when there is no connection or
// both queries fail. With a and b selected and known in the database, and b and d in the
// directory, a is removed because it is not there, d is added because it is unknown, and the list
// ends as b, d.
int CStageCommandExecutor::getSelfDiscoveryComponentList(QStringList& list, QString databaseFile,
                                                         QString packageDirectory)
{
    // One pool for the process: the tool's database is not the state database.
    static CDBConnectionPool pool;
    pool.setFileName(databaseFile);
    const QSharedPointer<CDBConnection> connection = pool.popDBConnection();
    if (!connection || !connection->isIntialized()) {
        KRT_LOG_ERROR(QStringLiteral("Unable to connect to Database."));
        return 1;
    }
    bool succeeded = runListQuery(*connection, selfDiscoveryQuery(), list);
    QStringList known;
    // One working query is enough to go on. If this one fails, the known list stays empty and the
    // last loop appends every package of the directory; if only the first failed, just the unknown
    // packages are listed.
    if (runListQuery(*connection, knownPackagesQuery(), known))
        succeeded = true;
    if (!succeeded)
        return 1;

    const QStringList present = plainFilesOf(packageDirectory, {STAGE_RPM_PATTERN, STAGE_SCEXE_PATTERN});
    // Walks from the end because removeAt shifts the entries behind the removed one; going forward
    // would skip the entry after each removal.
    for (int at = list.size() - 1; at >= 0; --at) {
        if (!present.contains(list.at(at), Qt::CaseSensitive))
            list.removeAt(at);
    }
    // What the database does not describe is always staged.
    for (const QString& name : present) {
        if (!known.contains(name, Qt::CaseSensitive))
            list.append(name);
    }
    return 0;
}

// Returns the names or wildcards that select packages in the source directory. Only a direct
// deploy fills the components list, one entry per accepted name, and it does not look at the
// self-discovery list.
QStringList CStageCommandExecutor::downloadFilters(bool directDeploy, bool unbranded,
                                                   const QStringList& selfDiscoveryList,
                                                   QList<QSharedPointer<CHIntent>>& components)
{
    if (!directDeploy) {
        // An empty self-discovery list does not mean that nothing is wanted: the selection then
        // falls back to the general patterns.
        if (!selfDiscoveryList.isEmpty())
            return selfDiscoveryList;
        QStringList filters(STAGE_RPM_PATTERN);
        if (!unbranded)
            filters.append(STAGE_FIRMWARE_COMPONENTS);
        return filters;
    }
    QStringList filters;
    for (const QSharedPointer<CHIntent>& entry : mp_interface->getHIntentList(RIZERED_SETTINGS_NS, INSTALL_SET_TAG)) {
        bool ok = false;
        // A null entry leaves ok false and is skipped below together with entries that have no
        // file name. Of names that differ only in case, such as A.rpm and a.rpm, the first is
        // kept, in line with the case-blind matching of the directory listing.
        const QString name = entry ? entry->gs(INSTALL_COMPONENT_TAG, ok) : QString();
        if (!ok || filters.contains(name, Qt::CaseInsensitive))
            continue;
        // The name is later used as a file filter and is joined to the source path in
        // checkFreeSpaceComp, so it must not bring a path of its own. A bad entry is dropped alone
        // and the rest of the set is still used.
        if (!isPlainFileName(name)) {
            KRT_LOG_ERROR(QStringLiteral("Dropping the install set entry %1: not a plain file name").arg(name));
            continue;
        }
        filters.append(name);
        QSharedPointer<CHIntent> component(new CHIntent());
        component->amm(COMPONENT_NAME_TAG, QString(""));
        component->amm(COMPONENT_FILENAME_TAG, name);
        components.append(component);
    }
    return filters;
}

QStringList CStageCommandExecutor::oldSelfUpdatePackages(const QStringList& components)
{
    QStringList found;
    for (const QString& pattern : STAGE_OLD_SELF_UPDATE_PATTERNS) {
        // The match is not anchored, so a pattern may fit anywhere in the name unless it carries
        // its own anchors. A name that fits two patterns is listed twice and counted twice in the
        // log, but still selects one file.
        const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        for (const QString& name : components) {
            if (expression.match(name).hasMatch())
                found.append(name);
        }
    }
    return found;
}

// Removes the excluded packages from the components list in place. Outside a direct deploy it also
// clears a set self-update flag as soon as one of them is really in the source directory.
void CStageCommandExecutor::dropOldSelfUpdatePackages(const QString& source, bool directDeploy, QStringList& components,
                                                      const QStringList& exclusions)
{
    KRT_LOG_INFO(QStringLiteral("contents of exclusion list are :%1").arg(exclusions.join(QLatin1Char(','))));
    const QStringList listed = plainFilesOf(source, exclusions);
    // An old package of the program is no self-update.
    if (!directDeploy && !listed.isEmpty() && mp_interface->getBool(RIZERED_NS, IS_SELF_UPDATE_TAG))
        mp_interface->setBool(RIZERED_NS, IS_SELF_UPDATE_TAG, false);
    KRT_LOG_INFO(QStringLiteral("Component count is %1").arg(components.size()));
    for (const QString& name : listed) {
        if (components.isEmpty())
            break;
        if (components.removeAll(name) > 0)
            KRT_LOG_INFO(QStringLiteral("Removed component %1 from the install set").arg(name));
    }
}

// Creates the target, checks the space, copies the packages and then their companions. On a
// shortage or a failed copy the return value is whatever updateRequestStatus yields, not the code
// passed to it.
RetCode CStageCommandExecutor::copySelection(const QString& source, const QString& target, const QStringList& filters,
                                             const QStringList& exclusions, const QStringList& components,
                                             bool directDeploy, bool unbranded)
{
    if (!QDir(target).exists()) {
        KRT_LOG_INFO(QStringLiteral("swpackages directory not present in staging directory...creating it"));
        if (QDir().mkpath(target))
            KRT_LOG_INFO(QStringLiteral("swpackages directory successfully created"));
    }
    const QString elapsed = QStringLiteral("Elapsed time = %1");
    // The sum covers the packages only; the bundle file and the config directories that are copied
    // later are not part of it.
    if (!checkFreeSpaceComp(source, components, target)) {
        const RetCode result = updateRequestStatus(
            REQUEST_STATE_STAGE_FAILED,
            QStringLiteral("Insufficient available disk space to copy the components; Staging Failed"),
            RC_INSUFFICIENT_DISK_SPACE, false);
        KRT_LOG_INFO(elapsed.arg(stagingElapsedMs()));
        return result;
    }
    // The exclusions are passed although they have already left the components list: the filters
    // can be wildcards, which would match the old packages again and copy them.
    if (!CGlobal::copyFolder(source, target, filters, false, false, false, exclusions, STAGE_TIME_BUDGET_MS)) {
        KRT_LOG_ERROR(QStringLiteral("Copying failed"));
        const RetCode code = copyFailureCode(stagingElapsedMs());
        const QString message =
            code == RC_STAGING_TIMEOUT
                ? QStringLiteral("Components could not be copied in the alloted time for staging")
                : QStringLiteral("Components could not be copied to staging directory/swpackages; Staging Failed");
        const RetCode result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED, message, code, false);
        KRT_LOG_INFO(elapsed.arg(stagingElapsedMs()));
        return result;
    }
    // From here on nothing turns the result into a failure. Signature files and config directories
    // that could not be copied show up in the log alone.
    if (directDeploy && unbranded) {
        if (copyCompsigFiles(source, target, components))
            KRT_LOG_INFO(QStringLiteral("copied the compsig files"));
        else
            KRT_LOG_ERROR(QStringLiteral("compsig files copying failed"));
    }
    copyConfigFolders(source, target);
    KRT_LOG_INFO(elapsed.arg(stagingElapsedMs()));
    return RC_COMMAND_SUCCESS;
}

// Selects, weeds out and copies. The flag nothingToStage is only ever set to true here, so the
// caller has to start it at false, and it is set even when the status update that goes with it
// fails.
RetCode CStageCommandExecutor::downloadComponents(QString source, QString target,
                                                  QList<QSharedPointer<CHIntent>>& components,
                                                  QStringList& selfDiscoveryList, bool directDeploy, bool unbranded,
                                                  bool& nothingToStage)
{
    QStringList filters = downloadFilters(directDeploy, unbranded, selfDiscoveryList, components);
    KRT_LOG_INFO(QStringLiteral("dir = :%1").arg(QDir(source).absolutePath()));
    // The list has to be taken before the bundle pattern joins the filters. Otherwise a source
    // holding just the bundle file would count as having one component and would miss the empty
    // case below.
    QStringList packages = plainFilesOf(source, filters);
    // The bundle file goes with the packages but is no component.
    filters.append(ZKBXM_BUNDLE_XML_PATTERN);

    const QStringList exclusions = oldSelfUpdatePackages(packages);
    KRT_LOG_INFO(QStringLiteral("number of components in exclusion list are :%1").arg(exclusions.size()));
    // The guard matters: with no exclusions, plainFilesOf would get an empty filter list, return
    // every file of the source and so empty the package list.
    if (!exclusions.isEmpty())
        dropOldSelfUpdatePackages(source, directDeploy, packages, exclusions);

    // Also reached when the old self-update packages were all there was: one such package is
    // listed, excluded and dropped, and the request moves to activated.
    if (packages.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("There are no components in the provided QLB. Thus moving the state to activated"));
        const RetCode result = updateRequestStatus(
            REQUEST_STATE_ACTIVATED,
            QStringLiteral("Moving the firmware Install state to activated as the server is up-to-date"),
            RC_COMMAND_SUCCESS, true);
        nothingToStage = true;
        return result;
    }
    return copySelection(source, target, filters, exclusions, packages, directDeploy, unbranded);
}

bool CStageCommandExecutor::checkFreeSpaceComp(QString source, QStringList names, QString target)
{
    unsigned long long freeBytes = 0;
    // Free space that cannot be read does not stop the stage run; only a measured shortage does.
    if (!CGlobal::getFreeDiskSpace(target, freeBytes))
        return true;
    unsigned long long total = 0;
    for (const QString& name : names) {
        const QFileInfo file(source + QLatin1Char('/') + name);
        if (file.exists())
            total += static_cast<unsigned long long>(file.size());
    }
    // Twice the package size must be free. Files of 300 MB and 200 MB need 1000 MB, and exactly
    // that much is enough. Names without a file in the source add nothing.
    if (freeBytes >= 2 * total)
        return true;
    KRT_LOG_INFO(QStringLiteral("Insufficient available disk space to copy the components; Staging Failed"));
    return false;
}
