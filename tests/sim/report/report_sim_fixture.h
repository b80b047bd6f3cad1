// The status report's sim frame over the namespace fixture: a registered
// management processor, the layouts of tests/fixtures/report/ put into its
// pages, and the report run on a fresh namespace cache, on the console or
// into a file. Include it from one file per binary.
#pragma once

#include "ns_sim_fixture.h"

#include "crisinterface.h"
#include "crizeredreport.h"
#include "global.h"

#include <QTemporaryDir>

#include <functional>
#include <string>

namespace report_sim {

using namespace rest_sim;

inline std::string fixture(const std::string& name)
{
    return readFile(std::string(KRT_SOURCE_DIR) + "/tests/fixtures/report/" + name);
}

// A report line as printed, with its line break.
inline std::string reportLine(const QString& label, const QString& value)
{
    return CRIZeredReport::reportLine(label, value).toStdString() + "\n";
}

// Whether LINE (with its line break) is a whole line of TEXT.
inline bool hasLine(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line) != std::string::npos;
}

// What follows the status block (its last line is the security mode).
inline std::string inventoryPart(const std::string& text)
{
    const size_t security = text.find("Vsk Security Mode");
    if (security == std::string::npos)
        return "<no status block>";
    const size_t end = text.find('\n', security);
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

// What a report run printed on the console and into its file, and the
// error it threw ("" when none).
struct Printed
{
    std::string console;
    std::string file;
    std::string thrown;
};

class ReportSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        ASSERT_TRUE(files_.isValid());
        start(3);
    }

    void TearDown() override
    {
        CGlobal::g_krtInstanceCounter = nullptr;
        NamespaceSim::TearDown();
    }

    // A layout file: {"patch": {PATH: DOCUMENT}, "set": {PATH: DOCUMENT}}.
    void seedLayout(const std::string& name)
    {
        const Json::Value layout = parse(fixture(name));
        for (const char* how : {"patch", "set"}) {
            for (const std::string& path : layout[how].getMemberNames()) {
                const std::string document = redfish_sim::compact(layout[how][path]);
                if (std::string(how) == "patch")
                    patchDocument(path, document);
                else
                    setDocument(path, document);
            }
        }
    }

    // The report of a fresh cache, after the update-mode decision a command
    // starts with; PREPARE may load pages or change the adapter first.
    Printed report(CRISAdapter& adapter, bool toFile, bool offline = false,
                   const std::function<void(CRISInterface&)>& prepare = {})
    {
        CRISInterface ris(adapter, offline);
        ris.checkUpdateMode();
        if (prepare)
            prepare(ris);
        const QString path = files_.filePath(QStringLiteral("report.txt"));
        QFile::remove(path);
        Printed out;
        testing::internal::CaptureStdout();
        try {
            CRIZeredReport report(ris, adapter, toFile ? path : QString(), toFile);
            report.printResults(offline);
        } catch (const std::runtime_error& e) {
            out.thrown = e.what();
        }
        out.console = testing::internal::GetCapturedStdout();
        out.file = readFile(path.toStdString());
        return out;
    }

    std::string console(CRISAdapter& adapter, bool offline = false,
                        const std::function<void(CRISInterface&)>& prepare = {})
    {
        const Printed out = report(adapter, false, offline, prepare);
        EXPECT_EQ(out.thrown, "");
        return out.console;
    }

    QTemporaryDir files_;
};

} // namespace report_sim
