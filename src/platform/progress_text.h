// The words beside a progress bar: how much of how much is done, how fast, how long still.
#pragma once

#include <cstdint>
#include <string>

namespace zuk {

// "1.5 MiB": bytes in B, KiB, MiB or GiB, one decimal from KiB on.
std::string formatSize(uint64_t bytes);

// "12.0 MiB / 30.0 MiB, 4.0 MiB/s, 0:05 left" after elapsedMs milliseconds; speed and time
// left are left out while too little time has passed to tell them.
std::string transferDetail(uint64_t done, uint64_t total, uint64_t elapsedMs);

}  // namespace zuk
