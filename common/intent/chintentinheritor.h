#ifndef CHINTENTINHERITOR_H
#define CHINTENTINHERITOR_H

#include "chintent.h"

// Base of every record class: each one makes its own clones and fresh objects.
class CHIntentInheritor : public CHIntent
{
public:
    CHIntentInheritor();
    explicit CHIntentInheritor(QString name);
    CHIntentInheritor(CHIntentInheritor const& other);
    ~CHIntentInheritor() override;

    CHIntent* clone() override = 0;
    CHIntent* instance() override = 0;
};

#endif // CHINTENTINHERITOR_H
