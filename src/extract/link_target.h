// Where a symbolic link taken from an archive may point: somewhere below the destination.
#pragma once

namespace zuk {

// The target is judged by its text alone, against the link's place (entryName, relative to
// the destination, '\\' or '/' separated): it must be relative, climb ("..") only at its
// start and no higher than the folder the link sits in lies below the destination, and
// name plain folders after that. A ".." after a name is refused even where the text would
// stay inside: if that name is itself a link, the climb starts wherever the link leads.
bool linkTargetStaysInside(const char* entryName, const char* target);

}  // namespace zuk
