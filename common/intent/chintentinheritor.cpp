/*
 * Construction, copying included, is passed straight to CHIntent, as this layer adds no fields.
 */
#include "chintentinheritor.h"

CHIntentInheritor::CHIntentInheritor() = default;

CHIntentInheritor::CHIntentInheritor(QString name) : CHIntent(name) {}

CHIntentInheritor::CHIntentInheritor(CHIntentInheritor const& other) : CHIntent(other) {}

CHIntentInheritor::~CHIntentInheritor() = default;
