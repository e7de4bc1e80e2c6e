// Lets a test ask which backend it runs on instead of compiling itself two ways.
#pragma once

namespace zuk {

bool runningOnWindows();

}  // namespace zuk
