/*
 * Binds option names to the caller's variables and fills them from the command line. Entries hold
 * pointers, so the variables must outlive each parse(); a null flag pointer tells parse() that a
 * value follows.
 */
#include "probeoptions.h"

ProbeOptions& ProbeOptions::flag(const char* name, bool& target)
{
    m_options.append({QString::fromLatin1(name), &target, nullptr, false});
    return *this;
}

ProbeOptions& ProbeOptions::value(const char* name, QString& target)
{
    m_options.append({QString::fromLatin1(name), nullptr, &target, false});
    return *this;
}

ProbeOptions& ProbeOptions::required(const char* name, QString& target)
{
    m_options.append({QString::fromLatin1(name), nullptr, &target, true});
    return *this;
}

const ProbeOptions::Option* ProbeOptions::find(const QString& name) const
{
    for (const Option& option : m_options) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

bool ProbeOptions::parse(const QStringList& args, int& at) const
{
    // The first word without "--" ends the options: {"probe", "--user", "u", "step"} from AT 1
    // leaves AT at 3.
    while (at < args.size() && args.at(at).startsWith(QLatin1String("--"))) {
        const Option* option = find(args.at(at++));
        if (option && option->flag) {
            *option->flag = true;
            continue;
        }
        if (!option || at >= args.size())
            return false;
        *option->value = args.at(at++);
    }
    for (const Option& option : m_options) {
        // A required option given an empty value is refused too.
        if (option.required && option.value->isEmpty())
            return false;
    }
    return true;
}
