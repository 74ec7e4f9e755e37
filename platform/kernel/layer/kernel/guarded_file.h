// Whether a file found in a folder that may be anyone's (a build tree, a library
// path) may be taken to run: the programs' loader of the SDL module asks it, and
// w16mkdisk asks it of the module it puts on a disk, so that both take the same one.
#pragma once

#include <string>

namespace w16 {

// True when the file and its folder exist, each belongs to the user or to root,
// and neither is writable by its group or by others.
bool IsGuardedFile(const std::string& file);

} // namespace w16
