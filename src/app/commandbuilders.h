// The builders the command table's rows name, each in the source file of the
// executors it makes (ccommandexecutorfactory_<area>.cpp), beside the
// building blocks it shares with others.
#pragma once

#include "ccommandexecutorfactory.h"

namespace commandbuilders {

// These must stay the same types as CommandRow's Executor and Parameters, since a row takes a
// builder's address as a CommandRow::Builder and such function pointers convert only on an exact
// match.
typedef CCommandExecutorFactory Factory;
typedef CCommandExecutorFactory::Executor Executor;
typedef CCommandExecutorFactory::Parameters Parameters;

// A builder keeps the common signature even when it has no use for an argument; stage() and
// verify(), for instance, leave the parameters unnamed. Declaring one here does not make it a
// command: a row in commandTable() has to name it.
Executor help(Factory& factory, Parameters& parameters);
Executor status(Factory& factory, Parameters& parameters);
Executor stage(Factory& factory, Parameters& parameters);
Executor deploy(Factory& factory, Parameters& parameters);
Executor deployReboot(Factory& factory, Parameters& parameters);
Executor set(Factory& factory, Parameters& parameters);
Executor importConfig(Factory& factory, Parameters& parameters);
Executor exportConfig(Factory& factory, Parameters& parameters);
Executor registerService(Factory& factory, Parameters& parameters);
Executor deregisterService(Factory& factory, Parameters& parameters);
Executor clearStaging(Factory& factory, Parameters& parameters);
Executor activate(Factory& factory, Parameters& parameters);
Executor stop(Factory& factory, Parameters& parameters);
Executor start(Factory& factory, Parameters& parameters);
Executor version(Factory& factory, Parameters& parameters);
// Serves CMD_DEPLOYFINISH; queuedDeployFinish() below serves CMD_VSKQUEUEDUPDATE, whose row,
// unlike this one's, asks for full preparation.
Executor deployFinish(Factory& factory, Parameters& parameters);
Executor verify(Factory& factory, Parameters& parameters);
Executor recover(Factory& factory, Parameters& parameters);
Executor isSelfUpdate(Factory& factory, Parameters& parameters);
Executor configure(Factory& factory, Parameters& parameters);
Executor schedule(Factory& factory, Parameters& parameters);
Executor importKeys(Factory& factory, Parameters& parameters);
Executor importConfigFromQlb(Factory& factory, Parameters& parameters);
Executor queuedDeployFinish(Factory& factory, Parameters& parameters);
Executor clearVskCreds(Factory& factory, Parameters& parameters);

} // namespace commandbuilders
