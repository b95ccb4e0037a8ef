// Failures armed by the host for the next call of a named NDK function, so
// that the modules' error paths can be driven from tests.
#ifndef ZORB_PLATFORM_FAULT_INJECTION_H
#define ZORB_PLATFORM_FAULT_INJECTION_H

namespace zorb::platform {

// Arms one failure of `function`; false for a function that cannot fail.
// Safe from any thread, as is everything here.
bool ArmFault(const char *function);

// True, and disarms one failure, when the calling NDK function must fail.
bool TakeFault(const char *function);

void ClearFaults();

}  // namespace zorb::platform

#endif
