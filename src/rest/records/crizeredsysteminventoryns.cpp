/*
 * Constructs the inventory record through the shared base and gives a static register helper the
 * class under the same name; the contents are not checked here.
 */
#include "crizeredsysteminventoryns.h"

#include "cregisterhelper.h"

CRIZeredSystemInventoryNS::CRIZeredSystemInventoryNS() : CNamespaceRecord(QStringLiteral("CRIZeredSystemInventoryNS"))
{}

CRIZeredSystemInventoryNS::CRIZeredSystemInventoryNS(const CRIZeredSystemInventoryNS& other) : CNamespaceRecord(other)
{}

CRIZeredSystemInventoryNS::~CRIZeredSystemInventoryNS() = default;

static CRegisterHelper<CRIZeredSystemInventoryNS>
    _member_CRIZeredSystemInventoryNS(QStringLiteral("CRIZeredSystemInventoryNS"));
