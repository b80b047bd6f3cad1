// The component installer as the queued-update executor uses it, for the
// end-to-end tests inside devhost/enter. Each step prints one JSON line
// labelled with its LABEL.
//
//   install_probe STEP...
//     deploy LABEL LOCATION NAME COUNT PARAMETER...   deployVMwareComponent
//     extract LABEL                                   getCompUpdateLog
//     configure LABEL NAME                            configureComponentLog
//     returncode LABEL RPM SHELL-LINE                 getReturnCode of sh -c LINE
//     file LABEL PATH                                 a file's text (UTF-8)
//     tree LABEL FOLDER                               what a folder holds, recursively
#include "cinstall.h"

#include "global.h"
#include "probemain.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSharedPointer>

#include <cstdio>
#include <cstdlib>

namespace {

using probe::print;

// Reads the command line as a sequence of steps that share one index: main hands the index to
// step, step takes a name and a label, and the chosen helper consumes the words that follow. A
// helper must move the index by exactly the words it uses, or the next step starts at the wrong
// word. Helpers return a JSON object and step prints it under the label. Missing words read as
// empty strings while the index still moves on, which is how step notices that a line was too
// short.
QJsonObject deploy(const QStringList& args, int& at)
{
    const QString location = args.value(at++);
    const QString name = args.value(at++);
    const int count = args.value(at++).toInt();
    const QStringList parameters = args.mid(at, count);
    at += count;
    // The out parameters start with recognisable values, so the printed line shows whether
    // deployVMwareComponent wrote them or left them alone.
    QString log = QStringLiteral("log untouched");
    QString id = QStringLiteral("id untouched");
    long long processId = 4242;
    // Taken before the call and compared with cwdAfter, this shows whether the installation left
    // the process in another working directory.
    const QString before = QDir::currentPath();
    CInstall install;
    const int result = install.deployVMwareComponent(location, name, parameters, true, log, id, processId);
    return {{"result", result},    {"messageId", id},
            {"componentLog", log}, {"processId", static_cast<qint64>(processId)},
            {"cwdBefore", before}, {"cwdAfter", QDir::currentPath()}};
}

QJsonObject returnCode(const QStringList& args, int& at)
{
    const bool rpm = args.value(at++) == QLatin1String("1");
    QSharedPointer<QProcess> process(new QProcess);
    process->start(QStringLiteral("sh"), {QStringLiteral("-c"), args.value(at++)});
    // -1 waits without a time limit, so the exit code is there when getReturnCode looks at the
    // process.
    process->waitForFinished(-1);
    // 77 in the output means that getReturnCode did not set the status.
    CInstall::commonExitStatus status = 77;
    const QString id = CInstall::getReturnCode(process, status, rpm);
    return {{"messageId", id}, {"status", status}};
}

QJsonObject file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {{"exists", false}};
    return {{"exists", true}, {"text", QString::fromUtf8(f.readAll())}};
}

QJsonObject tree(const QString& folder)
{
    QJsonArray entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    return {{"exists", QDir(folder).exists()}, {"entries", entries}};
}

bool step(const QStringList& args, int& at)
{
    const QString name = args.value(at++);
    const QString label = args.value(at++);
    if (name == QLatin1String("deploy"))
        print(label, deploy(args, at));
    else if (name == QLatin1String("extract"))
        print(label, {{"text", CInstall::getCompUpdateLog()}});
    else if (name == QLatin1String("configure"))
        print(label, {{"failed", CInstall::configureComponentLog(args.value(at++))}});
    else if (name == QLatin1String("returncode"))
        print(label, returnCode(args, at));
    else if (name == QLatin1String("file"))
        print(label, file(args.value(at++)));
    else if (name == QLatin1String("tree"))
        print(label, tree(args.value(at++)));
    else
        return false;
    // A step with too few words has already printed its line but still fails here: "configure x"
    // alone gives three arguments and leaves the index at 4.
    return at <= args.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CGlobal::setAppSettings(QStringLiteral("krt"));
    const QStringList args = app.arguments();
    int at = 1;
    int status = 0;
    // The index reported for a bad step lies after the words already taken, so an unknown name
    // shows up at least two arguments further on. The break still reaches cleanUp.
    while (at < args.size()) {
        if (!step(args, at)) {
            std::fprintf(stderr, "install_probe: bad step near argument %d\n", at);
            status = 2;
            break;
        }
    }
    CGlobal::cleanUp();
    return status;
}
