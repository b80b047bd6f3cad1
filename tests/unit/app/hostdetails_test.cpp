// The host probes of the application: the server generation read through
// the dmidecode stand-in, and the framed details record, which is left out
// when neither the management processor nor the host can be asked.
#include "crizeredapplication.h"

#include "logcapture.h"
#include "privatetmp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const ::testing::Environment* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

// The stand-in programs of devhost/bin first on PATH, with a state folder of
// their own.
class StandInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_state.isValid());
        QDir().mkpath(m_state.filePath(QStringLiteral("calls")));
        QDir().mkpath(m_state.filePath(QStringLiteral("fail")));
        m_path = qgetenv("PATH");
        ::setenv("PATH", (QByteArray(KRT_SOURCE_DIR "/devhost/bin:") + m_path).constData(), 1);
        ::setenv("KRT_DEVHOST_STATE", QFile::encodeName(m_state.path()).constData(), 1);
    }
    void TearDown() override
    {
        ::setenv("PATH", m_path.constData(), 1);
        ::unsetenv("KRT_DEVHOST_STATE");
    }
    void put(const QString& name, const QByteArray& text)
    {
        QFile file(m_state.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_state;
    QByteArray m_path;
};

TEST_F(StandInHost, TheGenerationComesFromTheProductName)
{
    struct Case
    {
        const char* product; // null: dmidecode fails
        int result;
        const char* generation;
        bool lyn10OrHigher;
    };
    const Case cases[] = {
        {"Devhost Rack Server Lyn10", 0, "Lyn10", true},
        {"Devhost Tower Lyn9 Plus", 0, "Lyn9", false},
        {"Devhost Blade Lyn 10", 0, "Lyn 10", true},
        {"Devhost Blade Lyn11", 0, "Lyn11", true},
        {"Devhost Blade lyn10", 1, "", true},
        {"Devhost Server Gen10", 1, "", true},
        {nullptr, 1, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product ? c.product : "dmidecode failing");
        QFile::remove(m_state.filePath(QStringLiteral("fail/dmidecode")));
        if (c.product)
            put(QStringLiteral("dmidecode-product"), QByteArray(c.product) + '\n');
        else
            put(QStringLiteral("fail/dmidecode"), "1\n");
        QString generation;
        EXPECT_EQ(CRIZEREDApplication::getSystemGeneration(generation), c.result);
        EXPECT_EQ(generation, QLatin1String(c.generation));
        EXPECT_EQ(CRIZEREDApplication::isLyn10orHigher(), c.lyn10OrHigher);
    }
}

// No management processor here: only the host's rows, each a line of the
// frame, or no record at all when the host cannot be asked either.
TEST_F(StandInHost, TheDetailsRecordHoldsWhatCouldBeReadAndIsLeftOutWithoutAny)
{
    int argc = 1;
    char name[] = "krt";
    char* argv[] = {name, nullptr};
    CRIZEREDApplication application(argc, argv, false, true);

    put(QStringLiteral("vmware-version"), "VMware ESXi 7.0.3 build-20036589\n");
    {
        LogCapture log;
        application.logOSDetailsAndVskDetails();
        const QStringList lines = log.records().split(QLatin1Char('\n'));
        const QString rule(100, QLatin1Char('-'));
        const auto framed = [](const QString& text) { return text.leftJustified(99, QLatin1Char(' ')) + '|'; };
        const int title = lines.indexOf(QRegularExpression(QStringLiteral(".*:: OS and Vsk details:$")));
        ASSERT_GE(title, 0) << log.records().toStdString();
        ASSERT_GT(lines.size(), title + 4);
        EXPECT_EQ(lines.at(title + 1), rule);
        EXPECT_EQ(lines.at(title + 2), framed(QStringLiteral("|          OS Name: VMware ESXi")));
        EXPECT_EQ(lines.at(title + 3), framed(QStringLiteral("|          OS Version: 7.0.3")));
        EXPECT_EQ(lines.at(title + 4), rule);
        EXPECT_FALSE(log.holds(QStringLiteral("VSK Type")));
    }
    put(QStringLiteral("fail/vmware"), "1\n");
    {
        LogCapture log;
        application.logOSDetailsAndVskDetails();
        EXPECT_FALSE(log.holds(QStringLiteral("OS and Vsk details:"))) << log.records().toStdString();
    }
}

} // namespace
