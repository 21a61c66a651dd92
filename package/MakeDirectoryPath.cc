#include "package/MakeDirectoryPath.h"

#include <vector>

#include "platform/ascii.h"

namespace tcv {
namespace {

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The end of the n-th level after from, counting its separator; npos when
// the path has fewer levels.
size_t AfterLevels(const std::u16string& path, size_t from, int n) {
  size_t at = from;
  for (int i = 0; i < n; ++i) {
    while (at < path.size() && !IsSeparator(path[at])) ++at;
    if (at >= path.size()) return std::u16string::npos;
    ++at;
  }
  return at;
}

// How much of the path is its root, which exists or cannot be made: a drive
// ("C:\"), a share ("\\server\share\"), their long forms ("\\?\C:\",
// "\\?\UNC\server\share\"), or "/".
size_t RootLength(const std::u16string& path) {
  std::u16string p = path;
  for (char16_t& c : p)
    if (c == u'/') c = u'\\';
  if (p.rfind(u"\\\\?\\UNC\\", 0) == 0) return AfterLevels(p, 8, 2);
  if (p.rfind(u"\\\\?\\", 0) == 0 || p.rfind(u"\\\\.\\", 0) == 0) return AfterLevels(p, 4, 1);
  if (p.rfind(u"\\\\", 0) == 0) return AfterLevels(p, 2, 2);
  if (p.size() >= 3 && IsLetter(p[0]) && p[1] == u':' && p[2] == u'\\') return 3;
  if (!p.empty() && p[0] == u'\\') return 1;
  return 0;
}

// The ends of the path's levels after its root, shortest first.
std::vector<size_t> LevelEnds(const std::u16string& path, size_t root) {
  std::vector<size_t> ends;
  for (size_t at = root; at <= path.size(); ++at) {
    if (at < path.size() && !IsSeparator(path[at])) continue;
    if (at == root || IsSeparator(path[at - 1])) continue;  // no name in between
    ends.push_back(at);
  }
  return ends;
}

}  // namespace

Status MakeDirectoryPath(Env& env, const std::u16string& path) {
  size_t root = RootLength(path);
  if (root == std::u16string::npos) root = path.size();
  std::vector<size_t> ends = LevelEnds(path, root);
  // Only the missing levels are made, below the deepest one that exists:
  // a level above is never touched, however the system would spell it.
  size_t first = ends.size();
  while (first > 0 && env.FileSize(path.substr(0, ends[first - 1])) != -2) --first;
  for (size_t i = first; i < ends.size(); ++i) {
    Status status = env.CreateOneFolder(path.substr(0, ends[i]));
    // Another launch may make the same level at the same moment.
    if (!status.ok() && env.FileSize(path.substr(0, ends[i])) != -2) return status;
  }
  return Status::Ok();
}

}  // namespace tcv
