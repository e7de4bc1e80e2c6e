// What a file carries beside its data: the security descriptor and the privileges that
// setting one needs (Windows), and named attributes that keep a stream's data where the
// system has no alternate streams (POSIX extended attributes).
#pragma once

#include "platform/types.h"

namespace zuk {

// Asks the system once per process for the security and restore privileges; later calls
// only answer. True when the security privilege was really granted, so that the system
// access list may be set.
bool requestSecurityPrivileges();
// Tests only: how often the system was asked (0 or 1), and forgetting that it was.
int securityPrivilegeRequests();
void resetSecurityPrivileges();

// Sets the descriptor (self-relative layout, size bytes) on the file: owner, group and
// discretionary list, plus the system list when withSystemList. False when the system
// refuses it or has no descriptors.
bool setFileSecurity(const char* name, const WideChar* nameW, const uint8_t* descriptor,
                     size_t size, bool withSystemList);

enum class NamedAttributeResult { Stored, Unsupported, Failed };
// Stores data as the file's named attribute `attribute` (the system's user namespace).
// Unsupported where neither the system nor the file's volume has them.
NamedAttributeResult storeNamedAttribute(const char* name, const WideChar* nameW,
                                         const char* attribute, const uint8_t* data, size_t size);
// Reads it back into data (at most capacity bytes); the size, or -1 when absent.
int64_t loadNamedAttribute(const char* name, const WideChar* nameW, const char* attribute,
                           uint8_t* data, size_t capacity);

}  // namespace zuk
