// The maintenance tool's command line: options carried out one after
// another in the order given, each matched exactly.
#pragma once

#include <string>
#include <vector>

namespace brs::filehelper {

// Carries out the options; the exit status: 0 when every option was
// carried out, 1 with no option, at an unknown option or when "-addrc" or
// "-modsyspref" failed (nothing after it is carried out).
int runOptions(const std::vector<std::string>& options);

}  // namespace brs::filehelper
