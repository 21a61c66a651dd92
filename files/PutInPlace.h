// Putting a complete file, written under a temporary name beside its place,
// where it belongs in one step: the one way new content takes a name.
#pragma once

#include <string>

#include "platform/Env.h"

namespace tcv {

// The suffix of a file still being written. It is fixed, so that a run
// after an interrupted one writes over what that one left.
inline constexpr char16_t kPartSuffix[] = u".~part";

enum class Placing {
  kNewName,  // nothing is at the place: what appears there meanwhile wins
  kReplace,  // what is at the place is the program's own and is replaced
};

// Gives the complete file at part the name path, in one step. With
// kNewName a file that took the name meanwhile is nobody's to write over:
// part goes and the result is Ok, with *placed false. A passing hold by
// another program is waited out. When it fails, part is removed and the
// file at path is as it was. durability as Env::ReplaceFileWith; a new name
// is safe only after the next Env::FlushFileSystem.
Status PutInPlace(Env& env, const std::u16string& part, const std::u16string& path,
                  Placing placing, Durability durability = Durability::kVisible,
                  bool* placed = nullptr);

}  // namespace tcv
