// Whether another account of the machine can change what a path names, as
// ssh checks the modes of its files before it trusts them. "Another account"
// is any but the user's and root's. One may write in a folder or a file when
// its mode lets others write, or the group, unless that group is the user's
// private group (the user's primary group, of the user's name, with no other
// member, and no access-control list that could widen the mode's group bits).
#pragma once

#include "base/text.h"

namespace qinglan::platform {

// True when no other account can put, replace or remove anything in the
// folder: the folder and every folder on the way to it from "/" belong to the
// user or to root and no other account may write in them. Links are followed,
// so the folders that hold a link are on the way as well. A folder that others
// may write in is passed on the way only when it has its sticky bit (as /tmp)
// and the next step in it belongs to the user or root: no one else can
// remove or rename that step then. The folder itself may never be one that
// others write in. The part of the path that does not exist yet is not
// looked at (it can only be made inside a folder checked here), unless a ".."
// follows it. False for a relative path and for a step that is neither a
// folder nor a link to one.
[[nodiscard]] bool IsSafeFolder(const Text& folder);

// True when nothing is at the path, or when it is a regular file (not a
// link) that belongs to the user and that no other account may write.
[[nodiscard]] bool IsAbsentOrSafeFile(const Text& path);

}  // namespace qinglan::platform
