// An update-manager tool adapter over a staging folder of the test's own,
// with a REST adapter that talks to nothing, and small shell programs in the
// tool's place.
#pragma once

#include "czkbxmadapter.h"

#include "chintent.h"
#include "crisadapter.h"
#include "unusedrisinterface.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace bxmtest {

inline bool writeFile(const QString& path, const QByteArray& content,
                      QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(content) == content.size();
    file.close();
    return written && file.setPermissions(permissions);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file of tests/fixtures/bxm.
inline QByteArray fixture(const char* name)
{
    return readFile(QStringLiteral(KRT_SOURCE_DIR "/tests/fixtures/bxm/") + QLatin1String(name));
}

typedef QList<QSharedPointer<CHIntent>> Records;

// A record of text members, as the plain-XML reader makes them.
inline QSharedPointer<CHIntent> record(std::initializer_list<std::pair<const char*, const char*>> members)
{
    QSharedPointer<CHIntent> made(new CHIntent(QStringLiteral("component")));
    for (const auto& [name, value] : members)
        made->amm(QLatin1String(name), QString::fromUtf8(value));
    return made;
}

inline QString text(const CHIntent& intent, const char* member)
{
    bool ok = false;
    return intent.gs(QLatin1String(member), ok);
}

class AdapterTest : public ::testing::Test
{
protected:
    // An adapter of the edition on the staging folder, which is also its
    // source folder unless one is given.
    CZKBXMAdapter& adapter(bool debranded, bool lyn10 = false, bool offline = false, const QString& source = QString())
    {
        m_risAdapter.reset(new CRISAdapter(QStringLiteral("/opt/krt/bin"), offline, lyn10));
        m_adapter.reset(new CZKBXMAdapter(staging(), source.isEmpty() ? staging() : source, unusedRisInterface(),
                                          *m_risAdapter, offline, debranded));
        m_debranded = debranded;
        return *m_adapter;
    }

    QString staging() const { return m_staging.path(); }
    QString x64() const { return m_staging.path() + QStringLiteral("/x64"); }
    QString tool() const
    {
        return x64() + (m_debranded ? QStringLiteral("/bxm_bin_x64") : QStringLiteral("/zkbxm_bin_x64"));
    }

    // A shell program in the tool's place.
    void placeTool(const QByteArray& script)
    {
        ASSERT_TRUE(writeFile(tool(), "#!/bin/sh\n" + script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QTemporaryDir m_staging;
    std::unique_ptr<CRISAdapter> m_risAdapter;
    std::unique_ptr<CZKBXMAdapter> m_adapter;
    bool m_debranded = false;
};

} // namespace bxmtest
