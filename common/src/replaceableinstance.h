// The one process-wide implementation of an interface, which a test (or a
// layer above, once at start) may put another in place of. Own is built on
// first use and lives until the process ends.
#pragma once

template <typename Interface, typename Own>
class CReplaceableInstance
{
public:
    static Interface& get()
    {
        static Own s_own;
        return s_replacement ? *s_replacement : s_own;
    }

    // Returns the one it replaces; null restores the process's own.
    static Interface* replace(Interface* replacement)
    {
        Interface* previous = s_replacement;
        s_replacement = replacement;
        return previous;
    }

private:
    static inline Interface* s_replacement = nullptr;
};
