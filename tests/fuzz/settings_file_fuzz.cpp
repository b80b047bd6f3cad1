// A settings file as the imports read it, with the real key tables and value
// rules: what is read is whole (every record named by a known key with its
// id and a value that is no comment and no name line), a refusal says why,
// and what was read reads back the same once written again.
#include "ccommand.h"
#include "constants.h"
#include "csettingsfile.h"
#include "fuzz_check.h"
#include "memory_file.h"

#include <QHash>

#include <cstddef>
#include <cstdint>

namespace {

struct Keys
{
    Keys() { CCommand::initSetCommandParamHash(user, internal); }
    bool find(const QString& name, int& id) const
    {
        const QHash<QString, int>& table = user.contains(name) ? user : internal;
        if (!table.contains(name))
            return false;
        id = table.value(name);
        return true;
    }
    QHash<QString, int> user;
    QHash<QString, int> internal;
};

const Keys& keys()
{
    static const Keys tables;
    return tables;
}

bool knownName(const QString& name, int& id)
{
    return keys().find(name, id);
}

bool checkedValue(int id, QString& value)
{
    return CCommand::validateValuesSetCommandParam(id, value, true);
}

QString textOf(const QSharedPointer<CHIntent>& record, const QString& member)
{
    bool ok = false;
    const QString text = record->gs(member, ok);
    FUZZ_CHECK(ok);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile file;
    file.Write(data, size);
    QList<QSharedPointer<CHIntent>> records;
    QString fault;
    if (!CSettingsFile::readFile(QString::fromStdString(file.Path()), knownName, checkedValue, records, fault)) {
        FUZZ_CHECK(!fault.isEmpty());
        return 0;
    }
    QStringList written;
    for (const QSharedPointer<CHIntent>& record : records) {
        const QString name = textOf(record, PARAMETER_NAME_TAG);
        const QString value = textOf(record, PARAMETER_VALUE_TAG);
        bool ok = false;
        int id = -1;
        FUZZ_CHECK(knownName(name, id) && record->gi(PARAMETER_INDEX_TAG, ok) == id && ok);
        FUZZ_CHECK(!value.isEmpty() && value == value.trimmed());
        FUZZ_CHECK(!value.startsWith(QLatin1Char('#')) && !value.startsWith(QStringLiteral("//")));
        written += CSettingsFile::entry(name, value).split(QLatin1Char('\n'));
    }
    QList<QSharedPointer<CHIntent>> again;
    FUZZ_CHECK(CSettingsFile::read(written, knownName, checkedValue, again, fault));
    FUZZ_CHECK(again.size() == records.size());
    for (int i = 0; i < records.size(); ++i)
        FUZZ_CHECK(textOf(again.at(i), PARAMETER_VALUE_TAG) == textOf(records.at(i), PARAMETER_VALUE_TAG));
    return 0;
}
