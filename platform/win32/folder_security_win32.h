// Who owns a file or folder on Windows and who else may change it, read
// from its security descriptor; and the descriptors of what this program
// makes for this user alone.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Env.h"

namespace tcv {

// The account this process runs as; null when the system cannot tell.
PSID ProcessUserSid();

// The owner as trust goes: this user, the system and its administrators,
// or anyone else.
FolderOwner OwnerKind(PSID owner, PSID user);

// True when an allowing entry of the access list that applies to the
// object itself lets an account other than user, the system and its
// administrators add, remove or replace entries, or change who may. A
// missing list (a null DACL) lets everyone.
bool OthersMayChange(PACL dacl, PSID user);

// The owner and access list of what handle (opened with READ_CONTROL)
// names, and whether its volume keeps them at all. Leaves IsLink and
// IsFolder as they are.
Status ReadHandleSecurity(HANDLE handle, const std::u16string& path, FolderSecurity* security);

// What ReadFolderSecurity gives for path, opened as systemPath (its form
// for the system's calls), without following a reparse point.
Status ReadFolderSecurityAt(const std::u16string& path, const std::u16string& systemPath,
                            FolderSecurity* security);

// Attributes that make a new folder, and through inheritance everything
// made in it, this user's, the system's and its administrators' alone.
Status PrivateFolderAttributes(SECURITY_ATTRIBUTES* attributes);

// The same for a new file.
Status PrivateFileAttributes(SECURITY_ATTRIBUTES* attributes);

}  // namespace tcv
