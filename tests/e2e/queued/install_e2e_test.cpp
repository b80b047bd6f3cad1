// Packages installed by CInstall inside the stand-in host: offline bundles
// through the esxcli stand-in, ".vmexe" components run in their folder, the
// nesting rules, the results, the audit line and the clean-up.
#include "devhost_run.h"

#include "queuedconstants.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "qtprint.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

// Both paths are macros set by the build. They are pasted unquoted into the shell prelude of
// inHost, so they must hold no spaces or shell characters.
const std::string kSource = KRT_SOURCE_DIR;
const std::string kProbe = INSTALL_PROBE_PATH;
// The same folder reaches the script as $ST, so the expected paths below and the paths the script
// uses cannot drift apart.
const QString kStaging = QStringLiteral("/tmp/staging");

// The JSON lines of the probe, by label, and everything the run printed.
struct HostRun
{
    // Stays -1 until inHost fills it in, so a run that was not recorded cannot pass for the
    // success value 0.
    int status = -1;
    std::string output;
    // Keyed by the label given to the probe command. A label used twice in one script keeps only
    // its later object, which is why the same components.json is read once as "components" and
    // once as "booted".
    std::map<QString, QJsonObject> steps;

    QJsonObject step(const QString& label) const
    {
        // A missing label gives an empty object instead of ending the test, so the expectation
        // that reads it fails on its own value.
        const auto found = steps.find(label);
        return found == steps.end() ? QJsonObject() : found->second;
    }
    QString text(const QString& label, const char* key = "text") const
    {
        return step(label).value(QLatin1String(key)).toString();
    }
    int number(const QString& label, const char* key) const
    {
        // The fallback must differ from the results the tests expect, and -1 is one of those. A
        // missing step or a value that is no integer therefore shows up as -999.
        return step(label).value(QLatin1String(key)).toInt(-999);
    }
    bool printed(const std::string& line) const
    {
        // The added newline lets the first line of the output match too. Only a whole line counts:
        // "okvib-installed" is not found inside a longer line, and a last line without its newline
        // is not found either.
        return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
    }
    // The texts of the audit lines the syslog catcher received (step "syslog").
    QStringList auditLines() const
    {
        QStringList texts;
        for (const QString& line : text(QStringLiteral("syslog")).split('\n', Qt::SkipEmptyParts)) {
            // The text starts three characters after the first "]: ". For example, "auditLog[12]:
            // ok.zip Installation Success" yields "ok.zip Installation Success". Lines from other
            // senders, or without that mark, are dropped.
            const int at = line.indexOf(QStringLiteral("]: "));
            if (line.contains(QStringLiteral("auditLog[")) && at > 0)
                texts << line.mid(at + 3);
        }
        return texts;
    }
};

// Runs the script in a fresh stand-in host with $MK (make-package), $P (the
// probe), $S (the stand-ins' state), $ST (an empty staging folder, also the
// working directory) and waitaudit N (waits for N audit lines at the syslog
// catcher).
HostRun inHost(const std::string& script)
{
    // With set -e a failing plain command ends the script, and the tests see it as a status other
    // than 0. The script runs from /tmp, the parent of $ST, which is the folder cwdBefore and
    // cwdAfter are compared with. waitaudit polls 200 times at 0.05 s, about 10 s, then returns
    // either way, so a missing audit line surfaces in the later comparison and not as a hang. grep
    // -c prints 0 but exits with 1 when nothing matches, hence the "|| true".
    const std::string prelude =
        "set -e; MK=" + kSource + "/devhost/lib/make-package; P=" + kProbe
        + "; S=/run/devhost; ST=" + kStaging.toStdString()
        + "; mkdir -p $ST; cd /tmp; "
          "waitaudit() { i=0; while [ $i -lt 200 ] && "
          "[ \"$(grep -c auditLog \"$KRT_SYSLOG_FILE\" || true)\" -lt $1 ]; do sleep 0.05; i=$((i+1)); done; }; ";
    const e2e::Outcome outcome = e2e::enterShell(prelude + script);
    HostRun run;
    run.status = outcome.status;
    run.output = outcome.output;
    std::istringstream lines(outcome.output);
    std::string line;
    while (std::getline(lines, line)) {
        // Probe steps are told from other output by their opening brace. Marker lines such as
        // "nic-is-installed" are skipped here and looked up with printed() in the full output.
        if (line.rfind("{", 0) != 0)
            continue;
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        run.steps[object.value(QStringLiteral("label")).toString()] = object;
    }
    return run;
}

// One word for the shell, whatever the text holds.
using e2e::quoted;

QStringList lines(const QString& text)
{
    // Empty parts are dropped, so the newline that ends a recorded call does not add an empty
    // entry to the compared list.
    return text.split('\n', Qt::SkipEmptyParts);
}

QString tabbed(const QStringList& words)
{
    return words.join('\t');
}

QString bundleCall(const QString& bundle)
{
    // The call expected for a package deployed without parameters; given parameters would stand
    // before "-d".
    return tabbed({"software", "vib", "install", "-d", bundle});
}

QString validationCall(const QString& zip)
{
    // The call expected for each nested zip that is tried as a bundle. The installation call
    // follows only for the zip that proves to be one.
    return tabbed({"software", "sources", "vib", "list", "-d", zip});
}

// The calls the .vmexe stand-ins recorded, one object each.
QList<QJsonObject> vmexeCalls(const HostRun& run)
{
    // The record holds one JSON object per line in the order the components started, so the index
    // of a call follows the order of the deploy commands.
    QList<QJsonObject> calls;
    for (const QString& line : lines(run.text(QStringLiteral("vmexe"))))
        calls << QJsonDocument::fromJson(line.toUtf8()).object();
    return calls;
}

QStringList argv(const QJsonObject& call)
{
    // Holds the parameters alone; the path of the component is in the separate "program" key.
    QStringList words;
    for (const QJsonValue& word : call.value(QStringLiteral("argv")).toArray())
        words << word.toString();
    return words;
}

QString bundleLog(const QString& package, const QString& console, int status)
{
    // No newline is put between the console text and "Return Code", so a console text that is not
    // empty must bring its own, as installationResult does. The status is the one written to the
    // log and can differ from the result of the deployment: a pending reboot logs 1 while the
    // result is 0.
    return LOG_ENTRY_TAG + "\nComponent name : " + package + "\n" + console
           + QStringLiteral("Return Code : %1").arg(status) + LOG_END_TAG;
}

QString installationResult(const QString& message, bool reboot, const QString& installed, const QString& skipped,
                           const QString& header = "Installation Result")
{
    // The blanks after the colons belong to the output even where a list is empty, so trimming
    // them would break the exact comparisons.
    return header + "\n   Message: " + message + "\n   Reboot Required: " + (reboot ? "true" : "false")
           + "\n   VIBs Installed: " + installed + "\n   VIBs Removed: \n   VIBs Skipped: " + skipped + "\n";
}

// The default update log of make-package's .vmexe, as the extract shows it.
QString vmexeLog(const QString& package, int exitCode)
{
    // Unlike in bundleLog, the text follows the entry tag without a newline. A component that
    // writes nothing therefore leaves the bare tag, as dead.zip does below.
    return LOG_ENTRY_TAG + "Component " + package + ": update started\nstep\tone of two\npagebreak\n"
           + "colour [1mbold[0m\n" + QStringLiteral("Exit code %1\n").arg(exitCode);
}

QStringList entries(const HostRun& run, const QString& label)
{
    QStringList names;
    for (const QJsonValue& name : run.step(label).value(QStringLiteral("entries")).toArray())
        names << name.toString();
    return names;
}

// The main log file, with the logger's line cuts undone.
QString mainLog(const HostRun& run)
{
    // A message may be cut anywhere, so the newlines go before searching. Separate entries run
    // together as well, which makes the result fit for contains() but not for comparing lines.
    return run.text(QStringLiteral("log")).remove('\n');
}

// One probe process deploys three packages in turn, so the order of the deploy commands fixes the
// order of the esxcli calls and audit lines expected below. It covers a nested bundle that needs a
// reboot, a component with parameters, and a package nested one level beyond the limit.
TEST(InstallInHost, NestedBundleVmexeWithParametersAndTooDeepAPackage)
{
    // The number after the package name says how many parameters follow: 2 for "--mode" and "fast
    // run". Two audit lines are awaited for three packages because the refused one writes none.
    // The esxcli record is read before "esxcli software vib get" runs, which keeps that query out
    // of the compared calls. Likewise components.json is read before the simulated boot and again
    // after it, to catch both states.
    const HostRun run =
        inHost("$MK $ST/bundle2.zip --levels 2 --vib nic=1.2 --outcome reboot; "
               "$MK $ST/tool.zip --layout vmexe --exit 3; "
               "$MK $ST/deep.zip --levels 4; "
               "$P deploy bundle $ST bundle2.zip 0 deploy tool $ST tool.zip 2 --mode 'fast run' "
               "   deploy deep $ST deep.zip 0 tree staging $ST; "
               "waitaudit 2; "
               "$P file esxcli $S/calls/esxcli file vmexe $S/vmexe/calls file syslog \"$KRT_SYSLOG_FILE\" "
               "   file log /var/tmp/krt/krt_1.log file components $S/components.json; "
               "esxcli software vib get -n nic >/dev/null && echo nic-is-installed; "
               "/usr/bin/python3 "
               + kSource + "/devhost/lib/hoststate.py boot; $P file booted $S/components.json");
    ASSERT_EQ(run.status, 0) << run.output;

    // The bundle two levels down: validated there, installed, a reboot pending.
    EXPECT_EQ(run.number("bundle", "result"), 0);
    EXPECT_EQ(run.text("bundle", "messageId"), UpdateRebootRequired);
    // The log carries Return Code 1 for the pending reboot, although the deployment above returned
    // 0.
    EXPECT_EQ(run.text("bundle", "componentLog"),
              bundleLog("bundle2.zip",
                        installationResult("The update completed successfully, but the system needs to be "
                                           "rebooted for the changes to be effective.",
                                           true, "ZK:nic:1.2", ""),
                        1));
    EXPECT_EQ(run.number("bundle", "processId"), 4242);
    EXPECT_TRUE(run.printed("nic-is-installed")) << run.output;
    // The state is keyed by component name. Until the boot, "installed" already has the new
    // version while "active" is null.
    const QJsonObject nic = QJsonDocument::fromJson(run.text("components").toUtf8()).object()["nic"].toObject();
    EXPECT_EQ(nic["installed"].toString(), QStringLiteral("1.2"));
    EXPECT_TRUE(nic["active"].isNull());
    EXPECT_TRUE(nic["pendingReboot"].toBool());
    const QJsonObject booted = QJsonDocument::fromJson(run.text("booted").toUtf8()).object()["nic"].toObject();
    EXPECT_EQ(booted["active"].toString(), QStringLiteral("1.2")) << "active from the next boot on";
    EXPECT_FALSE(booted["pendingReboot"].toBool());

    // The .vmexe: its exit status is the result, run in its folder with the
    // parameters as they were given.
    EXPECT_EQ(run.number("tool", "result"), 3);
    EXPECT_EQ(run.text("tool", "messageId"), UpToDate);
    EXPECT_EQ(run.text("tool", "componentLog"), vmexeLog("tool.zip", 3));
    // The component runs in its own folder, so the probe's working directory has to be back at
    // /tmp once the deployment returns.
    EXPECT_EQ(run.text("tool", "cwdBefore"), QStringLiteral("/tmp"));
    EXPECT_EQ(run.text("tool", "cwdAfter"), QStringLiteral("/tmp"));
    const QList<QJsonObject> calls = vmexeCalls(run);
    // An assertion and not an expectation, because calls[0] must not be read from an empty list.
    ASSERT_EQ(calls.size(), 1) << run.text("vmexe").toStdString();
    EXPECT_EQ(argv(calls[0]), (QStringList{"--mode", "fast run"}));
    EXPECT_EQ(calls[0]["cwd"].toString(), kStaging + "/tool");
    EXPECT_EQ(calls[0]["program"].toString(), kStaging + "/tool/tool.vmexe");

    // Four levels: refused after the third, outputs untouched.
    EXPECT_EQ(run.number("deep", "result"), 86);
    EXPECT_EQ(run.text("deep", "messageId"), QStringLiteral("id untouched"));
    EXPECT_EQ(run.text("deep", "componentLog"), QStringLiteral("log untouched"));
    EXPECT_TRUE(mainLog(run).contains("Component deep.zip at location /tmp/staging has 4 number zip nesting "
                                      "levels, expected zip nesting level is 3"))
        << run.text("log").toStdString();

    // A zip that is not a bundle is unpacked into a folder of its own name, and the search goes on
    // there: wrap2.zip leads to wrap2/bundle.zip. For deep.zip three zips are validated, the last
    // being wrap4.zip, and no installation call follows.
    EXPECT_EQ(lines(run.text("esxcli")), (QStringList{validationCall(kStaging + "/bundle2/wrap2.zip"),
                                                      validationCall(kStaging + "/bundle2/wrap2/bundle.zip"),
                                                      bundleCall(kStaging + "/bundle2/wrap2/bundle.zip"),
                                                      validationCall(kStaging + "/deep/wrap2.zip"),
                                                      validationCall(kStaging + "/deep/wrap2/wrap3.zip"),
                                                      validationCall(kStaging + "/deep/wrap2/wrap3/wrap4.zip")}));
    // The staging folder itself must survive the clean-up. A missing folder could also give an
    // empty list of entries, so its existence is checked first.
    EXPECT_TRUE(run.step("staging")["exists"].toBool());
    EXPECT_EQ(entries(run, "staging"), QStringList());
    EXPECT_EQ(run.auditLines(),
              (QStringList{"bundle2.zip Installation Success, Reboot Required", "tool.zip Installation Failed"}));
}

// Each layout: where identification looks, what wins, what it refuses; the
// staging folder is empty afterwards whatever happened.
TEST(InstallInHost, EveryLayoutIsIdentifiedOrRefusedAndLeavesNothingBehind)
{
    // Three levels is the deepest nesting accepted, next to the four refused in the test above.
    // The audit lines are not compared here, so the script does not wait for them.
    const HostRun run =
        inHost("$MK $ST/flat.zip; "
               "$MK $ST/three.zip --levels 3; "
               "$MK $ST/twice.zip --layout two-zips; "
               "$MK $ST/both.zip --layout vmexe-bundle; "
               "$MK $ST/gzipper.zip --layout vmexe; "
               "$P deploy flat $ST flat.zip 0 deploy three $ST three.zip 0 deploy twice $ST twice.zip 0 "
               "   deploy both $ST both.zip 0 deploy gzipper $ST gzipper.zip 0 tree staging $ST; "
               "$P file esxcli $S/calls/esxcli file vmexe $S/vmexe/calls");
    ASSERT_EQ(run.status, 0) << run.output;

    EXPECT_EQ(run.number("flat", "result"), 0);
    EXPECT_EQ(run.text("flat", "messageId"), UpdateSuccessOnly);
    EXPECT_EQ(
        run.text("flat", "componentLog"),
        bundleLog("flat.zip", installationResult("Operation finished successfully.", false, "ZK:flat:1.0", ""), 0));
    EXPECT_EQ(run.number("three", "result"), 0);
    EXPECT_EQ(run.text("three", "messageId"), UpdateSuccessOnly);

    // Two zips side by side are refused before either is validated: the list of esxcli calls below
    // has no entry for this package.
    EXPECT_EQ(run.number("twice", "result"), 86);
    EXPECT_EQ(run.text("twice", "messageId"), QStringLiteral("id untouched"));
    EXPECT_EQ(run.text("twice", "componentLog"), QStringLiteral("log untouched"));

    // A .vmexe named after the package wins over a bundle beside it; the
    // name drops every "zip" of the package's name.
    EXPECT_EQ(run.number("both", "result"), 0);
    EXPECT_EQ(run.text("both", "componentLog"), vmexeLog("both.zip", 0));
    EXPECT_EQ(run.number("gzipper", "result"), 0);
    const QList<QJsonObject> calls = vmexeCalls(run);
    ASSERT_EQ(calls.size(), 2) << run.text("vmexe").toStdString();
    EXPECT_EQ(calls[0]["program"].toString(), kStaging + "/both/both.vmexe");
    // Without given parameters the component gets "-s -f". Given ones replace this pair, as
    // "--mode" and "fast run" did in the test above.
    EXPECT_EQ(argv(calls[0]), (QStringList{"-s", "-f"}));
    // The folder keeps the name "gzipper", but the component is sought without the inner "zip" as
    // well: g, then per, gives gper.vmexe.
    EXPECT_EQ(calls[1]["program"].toString(), kStaging + "/gzipper/gper.vmexe");

    // Neither both.zip nor gzipper.zip appears here, since a matching .vmexe settles the kind of
    // package without asking esxcli.
    EXPECT_EQ(
        lines(run.text("esxcli")),
        (QStringList{validationCall(kStaging + "/flat/bundle.zip"), bundleCall(kStaging + "/flat/bundle.zip"),
                     validationCall(kStaging + "/three/wrap2.zip"), validationCall(kStaging + "/three/wrap2/wrap3.zip"),
                     validationCall(kStaging + "/three/wrap2/wrap3/bundle.zip"),
                     bundleCall(kStaging + "/three/wrap2/wrap3/bundle.zip")}));
    EXPECT_EQ(entries(run, "staging"), QStringList());
}

// What each console output of the bundle installation makes of the result.
TEST(InstallInHost, BundleOutcomesGiveTheirResultsAndAuditLines)
{
    // One row per outcome. The result, the message id, the logged status and the audit text are
    // listed separately because none follows from another: level.zip returns 0 although its audit
    // line reports a failure.
    struct Case
    {
        QString package;
        // Extra make-package arguments, pasted into the script unquoted so that the shell splits
        // them and honours quotes inside them, as in the --header row.
        QString make;
        int result;
        QString id;
        // The Return Code in the component log, drawn from the console output: 0 for success, 2
        // for an unchanged host, -1 for a failure or an output that is not understood.
        int status;
        QString audit;
    };
    // The order of the rows is the order of deployment and so of the audit lines. forced.zip must
    // stay last, because it is deployed on its own after the outcome is forced. A new row also
    // raises the number given to waitaudit, now 9 for these eight rows and withparams.zip.
    const Case cases[] = {
        {"ok.zip", "--vib okvib=2.0", 0, UpdateSuccessOnly, 0, "ok.zip Installation Success"},
        {"same.zip", "--vib samevib=1.0 --outcome unchanged", 0, UpdateSuccessOnly, 2,
         "same.zip Installation not needed, Upto Date"},
        {"colon.zip", "--header 'Installation Result:'", 0, UpdateSuccessOnly, 0, "colon.zip Installation Success"},
        {"signer.zip", "--outcome untrusted", 86, UpdateInvalidFile, -1, "signer.zip Installation Failed"},
        {"level.zip", "--outcome acceptance", 0, UpdateDependencyFailure, -1, "level.zip Installation Failed"},
        {"odd.zip", "--outcome unknown", 86, UpdateFailed, -1, "odd.zip Installation Failed"},
        {"mute.zip", "--outcome empty", 86, UpdateFailed, -1, "mute.zip Installation Failed"},
        {"forced.zip", "", 86, UpdateInvalidFile, -1, "forced.zip Installation Failed"},
    };
    std::string script;
    std::string deploys;
    for (const Case& c : cases) {
        script += "$MK $ST/" + c.package.toStdString() + " " + c.make.toStdString() + "; ";
        // forced.zip is built like the others but left out of the common probe run. Its package
        // asks for no special outcome, so the failure has to come from the outcome file written
        // just before its own run.
        if (c.package != QLatin1String("forced.zip"))
            deploys += " deploy " + c.package.toStdString() + " $ST " + c.package.toStdString() + " 0";
    }
    // The outcome file would affect later bundle calls too, hence its place after the first probe
    // run. In the closing loop "|| true" is needed because samevib, the last name, is not
    // installed: without it the loop, and with it the whole script, would end with a failure
    // status.
    const HostRun run = inHost(
        script + "$MK $ST/withparams.zip; $P" + deploys
        + " deploy params $ST withparams.zip 2 --no-sig-check 'a b'; "
          "mkdir -p $S/esxcli; echo untrusted > $S/esxcli/outcome; "
          "$P deploy forced.zip $ST forced.zip 0; "
          "waitaudit 9; "
          "$P file esxcli $S/calls/esxcli file syslog \"$KRT_SYSLOG_FILE\" file components $S/components.json; "
          "for v in okvib samevib; do esxcli software vib get -n $v >/dev/null && echo $v-installed || true; done");
    ASSERT_EQ(run.status, 0) << run.output;

    QStringList audits;
    for (const Case& c : cases) {
        const std::string what = c.package.toStdString();
        EXPECT_EQ(run.number(c.package, "result"), c.result) << what;
        EXPECT_EQ(run.text(c.package, "messageId"), c.id) << what;
        const QString log = run.text(c.package, "componentLog");
        // Only the start and the end are compared for each row, since the console text between
        // them varies. Two rows are compared in full below.
        EXPECT_TRUE(log.startsWith(LOG_ENTRY_TAG + "\nComponent name : " + c.package + "\n")) << what;
        EXPECT_TRUE(log.endsWith(QStringLiteral("Return Code : %1").arg(c.status) + LOG_END_TAG)) << what;
        audits << c.audit;
    }
    EXPECT_EQ(run.text("same.zip", "componentLog"),
              bundleLog("same.zip", installationResult("Host is not changed.", false, "", "ZK:samevib:1.0"), 2));
    // With no console output the Return Code line directly follows the component name.
    EXPECT_EQ(run.text("mute.zip", "componentLog"), bundleLog("mute.zip", "", -1));
    EXPECT_TRUE(run.text("signer.zip", "componentLog").contains("Could not find a trusted signer"))
        << "standard error reaches the console log";

    // The parameters of a bundle go between the command words and the bundle.
    EXPECT_EQ(run.number("params", "result"), 0);
    EXPECT_TRUE(lines(run.text("esxcli"))
                    .contains(tabbed({"software", "vib", "install", "--no-sig-check", "a b", "-d",
                                      kStaging + "/withparams/bundle.zip"})))
        << run.text("esxcli").toStdString();

    // withparams.zip has no row but is deployed after mute.zip and before forced.zip, so its line
    // goes in front of the last one: index 7 of the eight collected.
    audits.insert(audits.size() - 1, "withparams.zip Installation Success");
    EXPECT_EQ(run.auditLines(), audits);
    EXPECT_TRUE(run.printed("okvib-installed"));
    EXPECT_FALSE(run.printed("samevib-installed"));
    const QJsonObject okvib = QJsonDocument::fromJson(run.text("components").toUtf8()).object()["okvib"].toObject();
    // Without a pending reboot the new version is active at once, unlike nic in the first test,
    // whose "active" stayed null until the boot.
    EXPECT_EQ(okvib["installed"].toString(), QStringLiteral("2.0"));
    EXPECT_EQ(okvib["active"].toString(), QStringLiteral("2.0"));
    EXPECT_FALSE(okvib["pendingReboot"].toBool());
}

// Names and parameters reach the .vmexe literally; a component that dies by
// a signal or cannot start is a failure; one that blocks holds the run.
TEST(InstallInHost, VmexeArgumentsSignalsAndStartFailures)
{
    // Quotes, blanks and a command substitution in one name. If a shell interpreted the name
    // anywhere on the way, the path of the component would no longer match the one expected below.
    const std::string odd = "it's a \"$(touch pwned)\" pkg.zip";
    // held.zip is deployed in the background with its output in a separate file, so its JSON line
    // cannot mix with that of the tree command. The loop waits, for about 10 s at most, until the
    // component has recorded its start; only then is the folder listed and the release file
    // created. "wait" has to come before the cat, or the result might not be written yet.
    const HostRun run =
        inHost("$MK $ST/" + quoted(odd)
               + " --layout vmexe --exit 0; "
                 "$MK $ST/blank.zip --layout vmexe --exit 1; "
                 "$MK $ST/hup.zip --layout vmexe --signal SIGHUP; "
                 "$MK $ST/int.zip --layout vmexe --signal SIGINT; "
                 "$MK $ST/dead.zip --layout vmexe --unstartable; "
                 "$MK $ST/held.zip --layout vmexe --block --exit 2; "
                 "$P deploy odd $ST "
               + quoted(odd)
               + " 4 'a b' '\"q\"' '$(touch /tmp/pwned)' \\' "
                 "   deploy blank $ST blank.zip 3 -s '' -f "
                 "   deploy hup $ST hup.zip 0 deploy int $ST int.zip 0 deploy dead $ST dead.zip 0; "
                 "$P deploy held $ST held.zip 0 > /tmp/held.json & "
                 "i=0; while [ $i -lt 200 ] && ! grep -q held $S/vmexe/calls; do sleep 0.05; i=$((i+1)); done; "
                 "$P tree running $ST; touch $S/vmexe/release; wait; cat /tmp/held.json; "
                 "waitaudit 6; "
                 "$P tree staging $ST file vmexe $S/vmexe/calls file syslog \"$KRT_SYSLOG_FILE\"; "
                 "test -e /tmp/pwned || echo no-shell");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.printed("no-shell"));

    const QList<QJsonObject> calls = vmexeCalls(run);
    // Six packages but five calls: dead.zip cannot start and so records nothing. It still writes
    // an audit line, which is why six of those are awaited.
    ASSERT_EQ(calls.size(), 5) << run.text("vmexe").toStdString();
    const QString oddName = QString::fromStdString(odd);
    EXPECT_EQ(calls[0]["program"].toString(),
              kStaging + "/it's a \"$(touch pwned)\" pkg/it's a \"$(touch pwned)\" pkg.vmexe");
    // The script's last parameter is a backslash and a quote, which its shell turns into a single
    // quote. The substitution has to arrive as plain text, and the missing /tmp/pwned confirms
    // that it was not run.
    EXPECT_EQ(argv(calls[0]), (QStringList{"a b", "\"q\"", "$(touch /tmp/pwned)", "'"}));
    EXPECT_EQ(run.number("odd", "result"), 0);
    EXPECT_EQ(run.text("odd", "messageId"), UpdateSuccessOnly);
    // The empty parameter must keep its place; dropping it would leave two words instead of three.
    EXPECT_EQ(argv(calls[1]), (QStringList{"-s", "", "-f"}));
    EXPECT_EQ(run.number("blank", "result"), 1);
    EXPECT_EQ(run.text("blank", "messageId"), UpdateRebootRequired);

    // A death by signal gives 128 plus the signal number: 129 for SIGHUP (1) and 130 for SIGINT
    // (2). The bare numbers would equal the exit codes for "reboot required" and "not needed", so
    // the offset keeps a killed component from passing for a success.
    EXPECT_EQ(run.number("hup", "result"), 129);
    EXPECT_EQ(run.text("hup", "messageId"), UpdateFailed);
    EXPECT_EQ(run.number("int", "result"), 130);
    EXPECT_EQ(run.text("int", "messageId"), UpdateFailed);
    // A component that could not start has no exit status, and -1 stands in for it.
    EXPECT_EQ(run.number("dead", "result"), -1);
    EXPECT_EQ(run.text("dead", "messageId"), UpdateFailed);
    EXPECT_EQ(run.text("dead", "componentLog"), LOG_ENTRY_TAG) << "nothing ran to write a log";

    // While the component runs, its package lies unpacked; afterwards all is gone.
    EXPECT_TRUE(entries(run, "running").contains("held.zip")) << run.output;
    EXPECT_EQ(run.number("held", "result"), 2);
    EXPECT_EQ(run.text("held", "messageId"), UpToDate);
    EXPECT_EQ(entries(run, "staging"), QStringList());

    EXPECT_EQ(run.auditLines(),
              (QStringList{oddName + " Installation Success", "blank.zip Installation Success, Reboot Required",
                           "hup.zip Installation Failed", "int.zip Installation Failed", "dead.zip Installation Failed",
                           "held.zip Installation not needed, Upto Date"}));
}

// The update log without any file (none can be made: the .vmexe is not
// run), an rpm package's entry, and the result of a finished process (with
// the rpm flag file of the host).
TEST(InstallInHost, UpdateLogEntriesAndReturnCodes)
{
    // A plain file at /var/zk keeps the log folder from being created. It must be removed before
    // "configure rpm", which writes its entry to Component.log in that folder, and the later touch
    // of the flag file needs the folder to exist. The arguments of returncode are a label, 1 for
    // an rpm package or 0 otherwise, and the command to finish. The single quotes around "kill
    // -KILL $$" leave $$ to that command's own shell, so it kills itself and not this script.
    const HostRun run =
        inHost("touch /var/zk; $MK $ST/nolog.zip --layout vmexe; "
               "$P deploy nolog $ST nolog.zip 0 extract none tree staging $ST file vmexe $S/vmexe/calls; "
               "rm /var/zk; "
               "$P configure rpm fw.rpm file zklog /var/zk/Component.log "
               "   returncode plain 0 'exit 2' returncode rpm 1 'exit 2' returncode rpmfailed 1 'exit 1' "
               "   returncode crashed 0 'kill -KILL $$'; "
               "touch /var/zk/zk-rpm-reboot-required; $P returncode flagged 1 'exit 0'; "
               "test -e /var/zk/zk-rpm-reboot-required || echo flag-removed");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.number("nolog", "result"), 86);
    EXPECT_EQ(run.text("nolog", "messageId"), UpdateFailed);
    EXPECT_EQ(run.text("nolog", "componentLog"), NO_LOG_TAG);
    EXPECT_FALSE(run.step("vmexe")["exists"].toBool()) << "the component never ran";
    EXPECT_EQ(entries(run, "staging"), QStringList());
    EXPECT_EQ(run.text("none"), NO_LOG_TAG);
    EXPECT_FALSE(run.step("rpm")["failed"].toBool());
    const QString entry = run.text("zklog");
    // The log date changes from run to run, so the entry is checked by its start and its end.
    EXPECT_TRUE(entry.startsWith(LOG_ENTRY_TAG + "\n\nSource:   fw.rpm\nLog Date: ")) << entry.toStdString();
    EXPECT_TRUE(entry.endsWith("\n\n")) << entry.toStdString();

    // The same exit code reads differently by kind: 2 means "not needed" for an ordinary
    // component, but "reboot required" for an rpm, where the status is also rewritten to 1. Exit
    // code 1, a reboot for an ordinary component, is a failure for an rpm and becomes -1.
    EXPECT_EQ(run.text("plain", "messageId"), UpToDate);
    EXPECT_EQ(run.number("plain", "status"), 2);
    EXPECT_EQ(run.text("rpm", "messageId"), UpdateRebootRequired);
    EXPECT_EQ(run.number("rpm", "status"), 1);
    EXPECT_EQ(run.text("rpmfailed", "messageId"), UpdateFailed);
    EXPECT_EQ(run.number("rpmfailed", "status"), -1);
    EXPECT_EQ(run.text("crashed", "messageId"), UpdateFailed);
    EXPECT_EQ(run.number("crashed", "status"), 77) << "left alone";
    // The command exits with 0, so the reboot comes from the flag file alone. The flag is removed
    // once read, which keeps it from marking the next package too.
    EXPECT_EQ(run.text("flagged", "messageId"), UpdateRebootRequired);
    EXPECT_EQ(run.number("flagged", "status"), 1);
    EXPECT_TRUE(run.printed("flag-removed"));
}

} // namespace
