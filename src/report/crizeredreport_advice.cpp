// The advice "User Action Needed" outside the queued-update modes: the first
// rule that matches the mode and the request state decides. States compare
// exactly; mode, requestor, operation mode and "Verify" in any letter case.
#include "crizeredreport.h"
#include "crizeredreport.internal.h"

#include "constants.h"
#include "reportconstants.h"
#include "retcode.h"

using namespace reportwords;

namespace {

// The texts below are handed out whole as the advice, with no placeholders to fill in.
const QString kOfflineModeOnline = QStringLiteral(
    "Mode is recognised as Offline, but the Environment is Online. \"stage\", \"deploy\" and \"deployreboot\" "
    "commands are not allowed.");
const QString kWaitForService =
    QStringLiteral("Wait for the service to start the operation or execute any command to update the Status");
const QString kImportServer = QStringLiteral(
    "To perform the firmware updates import the server to Kembra or use Vsk Hublane. If imported into Kembra "
    "create a server profile with a firmware baseline and apply the profile to the server.");
const QString kServiceNotRunning = QStringLiteral(
    "Currently KRT Service is not running, KRT service must be running at the scheduled time for deployment to "
    "happen.");
const QString kModeForApplianceSchedule = QStringLiteral(
    "Current mode is not supported for schedule, please make sure that mode is changed to AutoDeployReboot before "
    "schedule time.");
const QString kModeForSchedule =
    QStringLiteral("Current mode is not supported for schedule, please make sure that mode is changed to AutoDeploy/"
                   "AutoDeployReboot before schedule time.");
const QString kToolRunning = QStringLiteral(
    "An instance of BXM is found to be running. Stage/Deploy operation cannot be performed when BXM is running.");
// This is a printed answer, unlike an empty resolution, which makes adviceFromModeAndState return
// true so that the line stays unset.
const QString kNothingToDo = QStringLiteral("None");
const QString kStageOrDeploy =
    QStringLiteral("Execute \"stage\" or \"deploy\" or \"deployreboot\" command to stage or deploy the components");
const QString kStagingInProgress = QStringLiteral("Staging is in progress and will take several minutes to complete");
const QString kDeploy = QStringLiteral("Execute \"deploy\" or \"deployreboot\" command to deploy the components");
const QString kDeployInProgress =
    QStringLiteral("Deploy is in progress, user needs to wait for the operation to complete");
const QString kActivate =
    QStringLiteral("Execute \"activate\" or \"deployreboot\" command to reboot the system to activate the components");
const QString kAutomaticVerification =
    QStringLiteral("Verification is automatic, user needs to wait until the state moves to Activated");
const QString kVerify = QStringLiteral("Execute verify command after the system gets rebooted");
const QString kActivated = QStringLiteral("None. Activation is complete and node is updated with the current baseline");

// Used where the request needs nothing from the user in the current mode: a running tool is then
// the one obstacle worth naming.
QString toolRunningOrNothing(bool toolRunning)
{
    return toolRunning ? kToolRunning : kNothingToDo;
}

// A pending request, or a schedule that is not retried: what stands in the
// way of it being carried out.
QString adviceForWaitingRequest(const CRIZeredReport::AdviceInputs& in, bool toolRunning)
{
    // The requestor decides which modes can carry out a schedule, as tested further down.
    const bool appliance = sameWord(in.requestor, OPERATION_REQUESTOR_KEMBRA);
    // The schedule status is searched for the waiting word rather than compared, since the word
    // may stand inside a longer text. Without a waiting schedule, only the on-demand mode needs a
    // command from the user.
    if (!in.scheduledStatus.contains(SCHEDULE_STATUS_WAITING, Qt::CaseInsensitive))
        return sameWord(in.mode, MODE_ONDEMAND) ? kStageOrDeploy : toolRunningOrNothing(toolRunning);
    // Asked only once a schedule is known to be waiting. The reader is called without a test, so
    // it must be set: calling an empty std::function throws std::bad_function_call. A stopped
    // service is reported ahead of an unsuitable mode, so the user may see the mode advice only
    // after starting the service.
    if (!in.serviceRunning())
        return kServiceNotRunning;
    // A Kembra request is carried out only in the deploy-and-reboot mode, while other requestors
    // may also use plain auto deploy. With MODE_AUTODEPLOY, a Kembra request therefore gets this
    // advice, and another requestor's passes both tests and reaches the last line.
    if (appliance && !sameWord(in.mode, MODE_AUTODEPLOYREBOOT))
        return kModeForApplianceSchedule;
    if (!appliance && !sameWord(in.mode, MODE_AUTODEPLOY) && !sameWord(in.mode, MODE_AUTODEPLOYREBOOT))
        return kModeForSchedule;
    return toolRunningOrNothing(toolRunning);
}

QString adviceForActivation(const CRIZeredReport::AdviceInputs& in)
{
    // Outside the on-demand mode the user has nothing to do, and "Verify" is not read at all. Its
    // reader must be set for on-demand requests, because it is called without a test.
    if (!sameWord(in.mode, MODE_ONDEMAND))
        return kNothingToDo;
    return sameWord(in.verify(), VERIFY_AUTO) ? kAutomaticVerification : kVerify;
}

} // namespace

// The order of the branches is part of the rule, since the first match wins. A state that no
// branch names leaves the advice as it was passed in and still returns false, so pass in a cleared
// text.
bool CRIZeredReport::adviceFromModeAndState(const AdviceInputs& in, QString& advice)
{
    // The retry mark splits the scheduled state between two branches. Without it, the schedule is
    // handled as a waiting request; with it, that branch is passed over and the state reaches the
    // last one, where the failure's resolution is used.
    const bool retry = holdsMessageId(in.additionalIds, RC_RETRY_STAGE_AT_SCHEDULE_TIME);
    // Worked out once for the waiting and staged branches; the other states ignore a running tool.
    const bool toolRunning = holdsMessageId(in.additionalIds, RC_BXM_RUNNING_INSTANCE_FOUND);
    const QString& state = in.state;
    const bool scheduled = state == REQUEST_STATE_SCHEDULED;

    // The mismatch between an offline operation mode and an online environment comes before every
    // state, so even an activated request gets this warning. Further down, the deployGone reader
    // may be left unset, and an installing request then counts as still in progress.
    if (!in.offlineEnvironment && sameWord(in.operationMode, OPERATION_MODE_OFFLINE))
        advice = kOfflineModeOnline;
    else if (state == REQUEST_STATE_IDLE)
        advice =
            sameWord(in.requestor, OPERATION_REQUESTOR_KEMBRA) || sameWord(in.requestor, OPERATION_REQUESTOR_HUBLANE)
                ? kWaitForService
                : kImportServer;
    else if (state == REQUEST_STATE_PENDING || (scheduled && !retry))
        advice = adviceForWaitingRequest(in, toolRunning);
    else if (state == REQUEST_STATE_STAGING)
        advice = kStagingInProgress;
    else if (state == REQUEST_STATE_STAGED)
        advice = sameWord(in.mode, MODE_ONDEMAND) || sameWord(in.mode, MODE_AUTOSTAGE)
                     ? kDeploy
                     : toolRunningOrNothing(toolRunning);
    else if (state == REQUEST_STATE_INSTALLING)
        advice = in.deployGone && in.deployGone() ? DEPLOY_PROCESS_GONE : kDeployInProgress;
    else if (state == REQUEST_STATE_INSTALLED_PENDING_REBOOT)
        advice =
            sameWord(in.mode, MODE_ONDEMAND) || sameWord(in.mode, MODE_AUTOSTAGE) || sameWord(in.mode, MODE_AUTODEPLOY)
                ? kActivate
                : kNothingToDo;
    else if (state == REQUEST_STATE_ACTIVATING)
        advice = adviceForActivation(in);
    else if (state == REQUEST_STATE_ACTIVATED)
        advice = kActivated;
    else if (scheduled || state == REQUEST_STATE_STAGE_FAILED || state == REQUEST_STATE_INSTALL_FAILED
             || state == REQUEST_STATE_ACTIVATE_FAILED || state == REQUEST_STATE_SCHEDULE_FAILED) {
        // Failed states and retried schedules share the registry's resolution. The reader is
        // called only here and must be set for these states. An empty answer returns true without
        // touching the advice, so the caller can tell "no line" from a line with text.
        const QString resolution = in.failureResolution();
        if (resolution.isEmpty())
            return true;
        advice = resolution;
    }
    return false;
}
