// The step budget of filter programs in the fuzz targets. A looping program ends here instead
// of after the full budget, which takes seconds under the sanitizers; running out of steps
// takes the same path either way.
#pragma once

#include <cstdint>

constexpr int32_t kFuzzFilterSteps = 100000;
