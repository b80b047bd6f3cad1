// What every namespace record shares: a record is a plain intent named after
// its class, and its clones and fresh instances are of that same class.
#pragma once

#include "chintentinheritor.h"

template <typename Record>
class CNamespaceRecord : public CHIntentInheritor
{
public:
    CHIntent* clone() override { return new Record(static_cast<const Record&>(*this)); }
    CHIntent* instance() override { return new Record(); }

protected:
    explicit CNamespaceRecord(QString className) : CHIntentInheritor(className) {}
    CNamespaceRecord(const CNamespaceRecord& other) : CHIntentInheritor(other) {}
};
