// The management processor's update task queue as last read: the collection
// with its "Members" links and their count. Never stored, no rule.
#pragma once

#include "cnamespacerecord.h"

class CVSKTaskQueueNS : public CNamespaceRecord<CVSKTaskQueueNS>
{
public:
    CVSKTaskQueueNS();
    CVSKTaskQueueNS(const CVSKTaskQueueNS& other);
    ~CVSKTaskQueueNS() override;
};
