/*
 * A record whose validity answer is constant, with a static register helper given the class under
 * the name its constructor uses.
 */
#include "ctasksettingsns.h"

#include "cregisterhelper.h"

CTaskSettingsNS::CTaskSettingsNS() : CNamespaceRecord(QStringLiteral("CTaskSettingsNS")) {}

CTaskSettingsNS::CTaskSettingsNS(const CTaskSettingsNS& other) : CNamespaceRecord(other) {}

CTaskSettingsNS::~CTaskSettingsNS() = default;

bool CTaskSettingsNS::isValid() const
{
    return true;
}

static CRegisterHelper<CTaskSettingsNS> _member_CTaskSettingsNS(QStringLiteral("CTaskSettingsNS"));
