#ifndef ZORB_TEST_ENGINE_SETTABLE_RESULTS_H
#define ZORB_TEST_ENGINE_SETTABLE_RESULTS_H

namespace zorbtest {

// Whether `fn` names a function whose result a test may choose, so that a
// misspelt name fails loudly instead of being ignored.
bool result_is_settable(const char *fn);

}  // namespace zorbtest

#endif
