// The queued-update graph as the factory builds it in the queued mode, for
// the end-to-end tests inside devhost/enter: the namespaces and the queue
// read and the update mode decided as the program does before a command,
// then one command id with its parameters, run once. It prints what the walk
// printed, then "result=N" (or "thrown=TEXT"), and copies its log to
// $QUEUED_PROBE_LOG when that is set.
//
//   queued_probe ID [service] [NAME=VALUE...]
#include "ccommandexecutor.h"
#include "ccommandexecutorfactory.h"
#include "chintent.h"
#include "constants.h"
#include "probescenario.h"

#include <QStringList>

#include <cstdio>

namespace {

QSharedPointer<CHIntent> parameter(const QString& word)
{
    QSharedPointer<CHIntent> record(new CHIntent());
    record->amm(PARAMETER_NAME_TAG, word.section(QLatin1Char('='), 0, 0));
    if (word.contains(QLatin1Char('=')))
        record->amm(PARAMETER_VALUE_TAG, word.section(QLatin1Char('='), 1));
    return record;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: queued_probe ID [service] [NAME=VALUE...]\n");
        return 2;
    }
    const int id = QString::fromUtf8(argv[1]).toInt();
    bool service = false;
    QList<QSharedPointer<CHIntent>> parameters;
    for (int i = 2; i < argc; ++i) {
        const QString word = QString::fromUtf8(argv[i]);
        if (word == QLatin1String("service"))
            service = true;
        else
            parameters << parameter(word);
    }
    probe::ScenarioRun run("QUEUED_PROBE_LOG");
    probe::ScenarioRun::guarded([&] {
        run.risInterface().syncFromRIS(true, true, true, true);
        probe::say(QStringLiteral("mode=%1").arg(run.risInterface().checkUpdateMode()));
        CCommandExecutorFactory::Options options;
        options.service = service;
        options.queuedMode = true;
        CCommandExecutorFactory factory(run.adapter(), run.risInterface(), options);
        QSharedPointer<CCommandExecutor> executor;
        if (!factory.create(id, parameters, executor) || !executor)
            probe::say(QStringLiteral("built=none"));
        else
            probe::say(QStringLiteral("result=%1").arg(executor->execute()));
    });
    run.copyLog();
    return 0;
}
