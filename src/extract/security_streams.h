// Service blocks that follow an extracted entry: "ACL" (security descriptor) and "STM"
// (alternate data stream). Applied only where the system supports them.
#pragma once

#include "platform/types.h"

namespace zuk {

class ServiceDataReader;
struct ExtractOptions;

// Applies the reader's current service block to the target file named name / nameW
// (nameW may be null). Other service names are ignored.
void ApplyServiceBlock(const ExtractOptions& options, const char* name, ServiceDataReader& reader,
                       const WideChar* nameW);

}  // namespace zuk
