// Which hosts get the systemd method: Red Hat above 6 and SUSE above 14 by
// the version's whole part; everything else, and a host whose details
// cannot be read, the SysV init script.
#include "crizeredlinuxservicemanager.h"

#include "unusedrisinterface.h"

#include <gtest/gtest.h>

namespace {

class HostOf : public CRIZeredLinuxServiceManager
{
public:
    HostOf(CRISInterface& ris, bool read, QString name, QString version)
        : CRIZeredLinuxServiceManager(ris), m_read(read), m_name(name), m_version(version)
    {}

protected:
    bool readOSDetails(QString& name, QString& version) override
    {
        name = m_name;
        version = m_version;
        return m_read;
    }

private:
    bool m_read;
    QString m_name;
    QString m_version;
};

} // namespace

TEST(ServiceManagerMethod, SystemdOnlyForNewerRedHatAndSuse)
{
    struct Row
    {
        bool read;
        const char* name;
        const char* version;
        bool systemd;
    };
    const Row rows[] = {
        {true, "Red Hat Linux", "7", true},
        {true, "red hat linux", "7.9", true},
        {true, "Red Hat Linux", "6.99", false},
        {true, "Red Hat Linux", "6", false},
        {true, "SUSE Linux", "15.1", true},
        {true, "Suse Linux", "14.9", false},
        {true, "SUSE Linux", "12", false},
        // Not a number: 0.
        {true, "Red Hat Linux", "7.0.3", false},
        {true, "Red Hat Linux", "seven", false},
        {true, "Red Hat Linux", "", false},
        {true, "Red Hat", "9", false},
        {true, "VMware ESXi", "8.0.2", false},
        {true, "VMware ESXi", "99", false},
        {false, "Red Hat Linux", "9", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + r.version + (r.read ? "" : " (unread)"));
        HostOf host(unusedRisInterface(), r.read, QString::fromLatin1(r.name), QString::fromLatin1(r.version));
        EXPECT_EQ(host.checkLinuxOSVersion(), r.systemd);
    }
}
