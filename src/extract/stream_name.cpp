#include "extract/stream_name.h"

namespace zuk {

bool isSafeStreamName(const WideChar* name, size_t units) {
  if (units < 2 || name[0] != u':') return false;
  size_t typeStart = 0;  // index of the ':' before the stream type, 0 when there is none
  for (size_t i = 1; i < units; ++i) {
    const WideChar c = name[i];
    if (c < 0x20 || c == u'\\' || c == u'/') return false;
    if (c == u'.' && i + 1 < units && name[i + 1] == u'.') return false;
    if (c == u':') {
      if (typeStart != 0) return false;
      typeStart = i;
    }
  }
  if (typeStart == 1) return false;  // no stream name before the type
  // A type is a '$' word ("$DATA"); "x:C" or "x:" could be read as a drive.
  if (typeStart != 0 && (typeStart + 2 > units || name[typeStart + 1] != u'$')) return false;
  return true;
}

}  // namespace zuk
