#include "ns_sim_fixture.h"
