// The range encoder is all inline; this unit keeps the header compiled on its own.
#include "pack/ppm_range_encoder.h"
