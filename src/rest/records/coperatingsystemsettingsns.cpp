/*
 * Forwards construction to the shared record base and, during static initialisation, hands the
 * class to a register helper under the same name the constructor uses.
 */
#include "coperatingsystemsettingsns.h"

#include "cregisterhelper.h"

COperatingSystemSettingsNS::COperatingSystemSettingsNS()
    : CNamespaceRecord(QStringLiteral("COperatingSystemSettingsNS"))
{}

COperatingSystemSettingsNS::COperatingSystemSettingsNS(const COperatingSystemSettingsNS& other)
    : CNamespaceRecord(other)
{}

COperatingSystemSettingsNS::~COperatingSystemSettingsNS() = default;

static CRegisterHelper<COperatingSystemSettingsNS>
    _member_COperatingSystemSettingsNS(QStringLiteral("COperatingSystemSettingsNS"));
