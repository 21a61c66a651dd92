// Who owns a file or folder on Windows and who else may change it.
#include "platform/win32/folder_security_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace tcv {
namespace {

// SYSTEM, BUILTIN\Administrators and TrustedInstaller.
constexpr const char16_t* kSystemSids[] = {
    u"S-1-5-18",
    u"S-1-5-32-544",
    u"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
};
// CREATOR OWNER: an entry for it only ever passes to what is made inside.
constexpr char16_t kCreatorOwnerSid[] = u"S-1-3-0";

// The rights that let an account add, remove, rename or replace entries,
// or hand such rights to itself.
constexpr ACCESS_MASK kChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                      DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL | MAXIMUM_ALLOWED;

std::u16string SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &text)) return {};
  std::u16string result = FromWide(text);
  LocalFree(text);
  return result;
}

bool IsSystemSid(const std::u16string& text) {
  for (const char16_t* system : kSystemSids)
    if (text == system) return true;
  return false;
}

bool IsTrusted(PSID sid, PSID user) {
  if (user && EqualSid(sid, user)) return true;
  std::u16string text = SidText(sid);
  return IsSystemSid(text) || text == kCreatorOwnerSid;
}

bool IsAllowing(BYTE type) {
  return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
         type == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
         type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE ||
         type == ACCESS_ALLOWED_COMPOUND_ACE_TYPE;
}

// The entry types whose account follows the mask directly; the others put
// object types in between and count as anyone's.
bool HasPlainSid(BYTE type) {
  return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
}

// Denying entries are passed over: an allowing one is what makes a folder
// unsafe, whatever the order would make of it.
bool LetsOthersChange(const ACE_HEADER* header, PSID user) {
  if (header->AceFlags & INHERIT_ONLY_ACE) return false;
  if (!IsAllowing(header->AceType)) return false;
  const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
  if (!(allowed->Mask & kChangeRights)) return false;
  if (!HasPlainSid(header->AceType)) return true;
  return !IsTrusted(const_cast<DWORD*>(&allowed->SidStart), user);
}

std::vector<BYTE> ReadProcessUserSid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  std::vector<BYTE> copy(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return {};
  return copy;
}

// A protected access list for this user, the system and the
// administrators, full control each, with inheritance as given.
PSECURITY_DESCRIPTOR MakePrivateDescriptor(const std::u16string& inheritance) {
  std::u16string user = SidText(ProcessUserSid());
  if (user.empty()) return nullptr;
  std::u16string sddl = u"O:" + user + u"D:P";
  for (const std::u16string& who : {user, std::u16string(u"SY"), std::u16string(u"BA")})
    sddl += u"(A;" + inheritance + u";FA;;;" + who + u")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(sddl), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return nullptr;
  return descriptor;
}

// The descriptors are made once and kept for the life of the process.
Status AttributesWith(PSECURITY_DESCRIPTOR descriptor, SECURITY_ATTRIBUTES* attributes) {
  *attributes = {sizeof *attributes, descriptor, FALSE};
  if (!descriptor)
    return Status::Error(ErrorKind::kOther, "private security", u"", 0,
                         "this process's account could not be read");
  return Status::Ok();
}

// A volume that keeps no access lists (FAT32, exFAT) has no owners either.
Status ReadVolumeKeepsOwners(HANDLE handle, const std::u16string& path, bool* keepsOwners) {
  DWORD flags = 0;
  if (!GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    return SystemError("read volume", path, GetLastError());
  *keepsOwners = (flags & FILE_PERSISTENT_ACLS) != 0;
  return Status::Ok();
}

}  // namespace

PSID ProcessUserSid() {
  static std::vector<BYTE> sid = ReadProcessUserSid();
  return sid.empty() ? nullptr : sid.data();
}

FolderOwner OwnerKind(PSID owner, PSID user) {
  if (!owner) return FolderOwner::kOtherAccount;
  if (user && EqualSid(owner, user)) return FolderOwner::kThisUser;
  if (IsSystemSid(SidText(owner))) return FolderOwner::kSystem;
  return FolderOwner::kOtherAccount;
}

bool OthersMayChange(PACL dacl, PSID user) {
  if (!dacl) return true;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return true;
    if (LetsOthersChange(static_cast<const ACE_HEADER*>(ace), user)) return true;
  }
  return false;
}

Status ReadHandleSecurity(HANDLE handle, const std::u16string& path, FolderSecurity* security) {
  bool keepsOwners = true;
  Status volume = ReadVolumeKeepsOwners(handle, path, &keepsOwners);
  if (!volume.ok()) return volume;
  security->NoOwners = !keepsOwners;
  if (security->NoOwners) {
    security->Owner = FolderOwner::kThisUser;
    security->OthersMayChange = false;
    return Status::Ok();
  }
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return SystemError("read security", path, error);
  security->Owner = OwnerKind(owner, ProcessUserSid());
  security->OthersMayChange = OthersMayChange(dacl, ProcessUserSid());
  LocalFree(descriptor);
  return Status::Ok();
}

Status ReadFolderSecurityAt(const std::u16string& path, const std::u16string& systemPath,
                            FolderSecurity* security) {
  *security = FolderSecurity();
  DWORD attributes = GetFileAttributesW(Wide(systemPath));
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return SystemError("read folder security", path, GetLastError());
  // Backup semantics opens folders too; the reparse point itself is read,
  // never what it leads to.
  Handle handle(CreateFileW(Wide(systemPath), READ_CONTROL,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) return SystemError("read folder security", path, GetLastError());
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle.get(), &information))
    return SystemError("read folder security", path, GetLastError());
  // Wine shows a link to a folder as a reparse point only in the path's
  // attributes: its handles lead to the folder whatever the flags say.
  security->IsLink =
      ((attributes | information.dwFileAttributes) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  security->IsFolder =
      !security->IsLink && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return ReadHandleSecurity(handle.get(), path, security);
}

Status PrivateFolderAttributes(SECURITY_ATTRIBUTES* attributes) {
  static PSECURITY_DESCRIPTOR descriptor = MakePrivateDescriptor(u"OICI");
  return AttributesWith(descriptor, attributes);
}

Status PrivateFileAttributes(SECURITY_ATTRIBUTES* attributes) {
  static PSECURITY_DESCRIPTOR descriptor = MakePrivateDescriptor(u"");
  return AttributesWith(descriptor, attributes);
}

}  // namespace tcv
