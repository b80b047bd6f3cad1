// An executor for tests of the executor base and of the executors that run
// others: it reports through the base's operations and its execute() counts
// the runs and answers a chosen code.
#pragma once

#include "ccommandexecutor.h"

class ProbeExecutor : public CCommandExecutor
{
public:
    explicit ProbeExecutor(bool service = false, bool silence = false, CRISInterface* risInterface = nullptr,
                           int result = 0)
        : CCommandExecutor(service, silence, risInterface), result(result)
    {}
    int execute() override
    {
        ++runs;
        return result;
    }

    int result;
    int runs = 0;
};
