// The factory's activate row: the confirmation and the queued mode as the
// command's first parameter and the factory's flags say.
#include "ccommandexecutorfactory.h"

#include "constants.h"
#include "crebootcommandexecutor.h"
#include "unusedrisinterface.h"

#include <gtest/gtest.h>

namespace {

QSharedPointer<CHIntent> named(const QString& name)
{
    QSharedPointer<CHIntent> r(new CHIntent());
    // Only the name is set; the record carries no value.
    r->amm(PARAMETER_NAME_TAG, name);
    return r;
}

TEST(ExecutorFactoryActivate, OnlyAFirstParameterNamedForceSkipsTheConfirmation)
{
    // Both references name the same raw bytes, where no object was built: the factory and the
    // executor may keep them but must not call through them.
    CRISAdapter& adapter = *reinterpret_cast<CRISAdapter*>(&unusedRisInterface());
    struct Case
    {
        const char* name;
        CCommandExecutorFactory::Parameters parameters;
        bool queuedFactory;
        bool asks;
    };
    // The two flags are independent: the third and fourth rows are both queued, yet only the
    // fourth asks, because its "force" stands second. Case does not count, but the whole name
    // does: "forced" still asks.
    const Case cases[] = {
        {"no parameters", {}, false, true},
        {"force", {named("force")}, false, false},
        {"FORCE in the queued mode", {named("FORCE")}, true, false},
        {"force second", {named("other"), named("force")}, true, true},
        {"another name", {named("forced")}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCommandExecutorFactory::Options options;
        options.queuedMode = c.queuedFactory;
        CCommandExecutorFactory factory(adapter, unusedRisInterface(), options);
        QSharedPointer<CCommandExecutor> out;
        ASSERT_TRUE(factory.create(12, c.parameters, out));
        const QSharedPointer<CRebootCommandExecutor> reboot = out.dynamicCast<CRebootCommandExecutor>();
        // The cast gives null for another executor type, and the lines below dereference it, so
        // the test must end here.
        ASSERT_TRUE(reboot);
        EXPECT_EQ(reboot->asksBeforeReboot(), c.asks);
        EXPECT_EQ(reboot->runsForTheQueue(), c.queuedFactory);
    }
}

} // namespace
