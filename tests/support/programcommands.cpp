// Linked into a test binary, installs the program's command table before
// the first test, as the application does at start: the parser and
// CCommand's rules then know every command.
#include "commandtable.h"

#include <gtest/gtest.h>

namespace {

class ProgramCommands : public ::testing::Environment
{
public:
    void SetUp() override { installCommandTable(); }
};

const ::testing::Environment* const kInstalled = ::testing::AddGlobalTestEnvironment(new ProgramCommands);

} // namespace
