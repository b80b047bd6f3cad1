// The options an e2e probe takes before its steps: flags, and options that
// take one value, each bound to the probe's own field.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class ProbeOptions
{
public:
    ProbeOptions& flag(const char* name, bool& target);
    ProbeOptions& value(const char* name, QString& target);
    // A value the probe cannot run without.
    ProbeOptions& required(const char* name, QString& target);

    // Reads the options from ARGS[AT] on and moves AT past them; false for an
    // unknown option, a missing value or a required one not given.
    bool parse(const QStringList& args, int& at) const;

private:
    struct Option
    {
        QString name;
        bool* flag;
        QString* value;
        bool required;
    };
    const Option* find(const QString& name) const;

    QList<Option> m_options;
};
