#ifndef CKRTVSKDETAILS_H
#define CKRTVSKDETAILS_H

#include "chintentinheritor.h"

// The stored record of the management-processor credentials.
class CKRTVskDetails : public CHIntentInheritor
{
public:
    CKRTVskDetails();
    CKRTVskDetails(CKRTVskDetails const& other);
    ~CKRTVskDetails() override;

    CHIntent* clone() override;
    CHIntent* instance() override;
};

#endif // CKRTVSKDETAILS_H
