#include "slots/SlotClaim.h"

#include <cstdlib>

#include "files/Text.h"
#include "files/WholeFile.h"
#include "platform/platform.h"

namespace tcv {
namespace {

constexpr char kProcessKey[] = "process ";
constexpr char kCacheKey[] = "cache ";
constexpr char kSeenKey[] = "seen ";

bool TakeNumber(const std::string& text, size_t* at, uint64_t* number) {
  size_t start = *at;
  uint64_t value = 0;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(text[*at] - '0');
    ++*at;
  }
  *number = value;
  return *at > start;
}

// The line that begins with key, without the key; false when there is none
// or it does not end in CR LF.
bool LineAfter(const std::string& text, const std::string& key, std::string* rest) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) return false;
    if (text.compare(start, key.size(), key) == 0) {
      *rest = text.substr(start + key.size(), end - start - key.size());
      return true;
    }
    start = end + 2;
  }
  return false;
}

}  // namespace

std::string FormatSlotClaim(const SlotClaim& claim) {
  return kProcessKey + std::to_string(claim.Process.Id) + " " +
         std::to_string(claim.Process.StartTime) + "\r\n" + kCacheKey +
         Utf16ToUtf8(claim.CachePath) + "\r\n" + kSeenKey + Utf16ToUtf8(claim.SeenCachePath) +
         "\r\n";
}

bool ParseSlotClaim(const std::string& text, SlotClaim* claim) {
  std::string process, cache, seen;
  if (!LineAfter(text, kProcessKey, &process) || !LineAfter(text, kCacheKey, &cache) ||
      !LineAfter(text, kSeenKey, &seen))
    return false;
  size_t at = 0;
  SlotClaim parsed;
  if (!TakeNumber(process, &at, &parsed.Process.Id) || at >= process.size() ||
      process[at++] != ' ' || !TakeNumber(process, &at, &parsed.Process.StartTime) ||
      at != process.size())
    return false;
  parsed.CachePath = Utf8ToUtf16(cache);
  parsed.SeenCachePath = Utf8ToUtf16(seen);
  *claim = parsed;
  return true;
}

Status WriteSlotClaim(Env& env, const std::u16string& slotFolder, const SlotClaim& claim) {
  // A claim names processes, which a power loss ends anyway: it need only
  // be seen at once, and forcing it to the disk cost a warm launch four
  // flushes.
  return ReplaceFileContent(env, slotFolder + kClaimName, FormatSlotClaim(claim),
                            Durability::kVisible);
}

bool ReadSlotClaim(Env& env, const std::u16string& slotFolder, SlotClaim* claim) {
  std::string bytes;
  if (env.FileSize(slotFolder + kClaimName) < 0) return false;
  if (!ReadWholeFile(env, slotFolder + kClaimName, &bytes).ok()) return false;
  return ParseSlotClaim(bytes, claim);
}

bool SlotIsClaimed(Env& env, const std::u16string& slotFolder) {
  std::u16string path = slotFolder + kClaimName;
  if (env.FileSize(path) < 0) return false;
  std::string bytes;
  // A claim that is there but cannot be read may name a viewer that runs:
  // the slot is not known to be free.
  if (!ReadWholeFile(env, path, &bytes).ok()) return true;
  SlotClaim claim;
  return ParseSlotClaim(bytes, &claim) && env.ProcessRuns(claim.Process);
}

}  // namespace tcv
