// One application object for the whole test binary, as Krt has one.
#include <QCoreApplication>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace {

// Creates the binary's QCoreApplication before the first test and deletes it after the last one,
// with UTF-8 as the locale codec while tests run.
class QtApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Static, because QCoreApplication refers to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "host_unit_test";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    QCoreApplication* app_ = nullptr;
};

const auto* const kQtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
