/*
 * Defines an intent whose constructor adds five members with their default values and then calls
 * enableActiveRecord(), while the file-scope helper registers a prototype before main.
 */
#include "ckrtvskdetails.h"

#include "cregisterhelper.h"

CKRTVskDetails::CKRTVskDetails() : CHIntentInheritor(QStringLiteral("CKRTVskDetails"))
{
    amm(QStringLiteral("vskname"), "localvsk");
    amm(QStringLiteral("passphrase"), "");
    amm(QStringLiteral("username"), "");
    amm(QStringLiteral("password"), "");
    amm(QStringLiteral("providertype"), 0);
    enableActiveRecord();
}

CKRTVskDetails::CKRTVskDetails(CKRTVskDetails const& other) : CHIntentInheritor(other) {}

CKRTVskDetails::~CKRTVskDetails() = default;

CHIntent* CKRTVskDetails::clone()
{
    return new CKRTVskDetails(*this);
}

// Starts again from the constructor's defaults, where clone() goes through the copy constructor.
CHIntent* CKRTVskDetails::instance()
{
    return new CKRTVskDetails();
}

static CRegisterHelper<CKRTVskDetails> _member_CKRTVskDetails(QStringLiteral("CKRTVskDetails"));
