// The stage command's executor for the tests: the operations as they are,
// with an execute() of its own (the staging flow is not under test), on a
// REST adapter and namespace cache that the tested paths never reach. The
// adapter opens the REST lock in /tmp: the binary gets a /tmp of its own.
#pragma once

#include "cstagecommandexecutor.h"

#include "baselineconstants.h"
#include "chintent.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "privatetmp.h"

#include <QDir>
#include <QFile>

#include <initializer_list>
#include <memory>

namespace stagetest {

[[maybe_unused]] inline const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

class TestStageExecutor : public CStageCommandExecutor
{
public:
    using CStageCommandExecutor::CStageCommandExecutor;
    int execute() override { return 0; }
};

// One adapter, cache and executor, quiet on the console.
struct Offline
{
    CRISAdapter adapter{QStringLiteral("/nonexistent/bin"), false, true};
    CRISInterface ris{adapter, false};
    TestStageExecutor stage{
        false, true, adapter, ris, QSharedPointer<CCommandExecutor>(), QSharedPointer<CSecurityUtility>(),
        false, false};
};

inline bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Component records with the members "filename" and "name".
inline QList<QSharedPointer<CHIntent>> components(std::initializer_list<const char*> files)
{
    QList<QSharedPointer<CHIntent>> list;
    for (const char* file : files) {
        QSharedPointer<CHIntent> component(new CHIntent(QStringLiteral("component")));
        component->amm(COMPONENT_FILENAME_TAG, QString::fromUtf8(file));
        component->amm(COMPONENT_NAME_TAG, QStringLiteral("Name of ") + QString::fromUtf8(file));
        list.append(component);
    }
    return list;
}

// The entries of a folder, folders marked with a trailing "/", sorted.
inline QStringList entries(const QString& folder)
{
    QStringList names;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        names.append(entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString()));
    return names;
}

} // namespace stagetest
