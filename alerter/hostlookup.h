// The alert windows' host-name look-up is the shared one.
#pragma once

#include "hvhostlookup.h"

namespace brs::alerter {
using brs::HostNameLookup;
using brs::reverseLookup;
}  // namespace brs::alerter
