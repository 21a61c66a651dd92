// The rule that everything the program reads, runs or writes in its home
// must pass: nobody but this user (and the system and its administrators)
// could have made it or could change it. What fails the rule is never used,
// followed or removed; the launch goes to the user's own data folder.
#pragma once

#include <string>

#include "platform/Env.h"

namespace tcv {

// Ok when what is at path (a folder, or a file) is no link, belongs to this
// user or the system, and no other account may change it or its entries;
// or it lies on a medium that keeps no owners. Otherwise kUntrusted, with
// the reason.
Status JudgeOwnership(const std::u16string& path, const FolderSecurity& security);

// Reads path's owner and rights, never through a link, and judges them.
// A missing path fails with kNotFound.
Status TestOwnership(Env& env, const std::u16string& path);

}  // namespace tcv
