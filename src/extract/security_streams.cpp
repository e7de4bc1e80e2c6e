// Security descriptors and alternate streams need the NT family's stream and security
// support; where the system has none (and until those writers exist) the blocks are
// passed over.
#include "extract/security_streams.h"

#include "extract/extract_options.h"
#include "extract/service_data_reader.h"
#include "platform/system.h"

namespace zuk {

void ApplyServiceBlock(const ExtractOptions&, const char*, ServiceDataReader&, const WideChar*) {
  if (!ntStreamsAndSecurity()) return;
}

}  // namespace zuk
