// What the deciding code asked of the drawing layer, recorded instead of drawn (the headless
// seams), under the names the tests use.
#pragma once

#include "headless/headless.h"

namespace veltrask::testing {

using headless::view_record;
inline view_record& view_calls = headless::view_calls;
inline int& ticks_waited = headless::ticks_waited;  // wait_tick() calls

}  // namespace veltrask::testing
