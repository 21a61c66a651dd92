#include "package/MakeDirectoryPath.h"

#include <vector>


namespace tcv {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The fields between separators, each with the separator that ends it (the
// last field has none), so that a level is rebuilt exactly as written.
struct Field {
  std::u16string Name;
  std::u16string Separator;
};

std::vector<Field> SplitFields(const std::u16string& path) {
  std::vector<Field> fields(1);
  for (char16_t c : path) {
    if (IsSeparator(c)) {
      fields.back().Separator = std::u16string(1, c);
      fields.emplace_back();
    } else {
      fields.back().Name += c;
    }
  }
  return fields;
}

}  // namespace

Status MakeDirectoryPath(Env& env, const std::u16string& path) {
  // Windows accepts "/" as well as "\", and on Linux the executable's own
  // folder arrives with "/", so both separate levels.
  std::vector<Field> fields = SplitFields(path);
  std::u16string level;
  Status last;
  for (size_t i = 0; i < fields.size(); ++i) {
    bool nextEmpty = i + 1 >= fields.size() || fields[i + 1].Name.empty();
    level += fields[i].Name;
    if (!nextEmpty) level += fields[i].Separator;
    // An existing level, a drive root or an empty name simply fails; only
    // the outcome for the whole path counts.
    if (!level.empty()) last = env.CreateOneFolder(level);
  }
  if (last.ok() || env.FileSize(path) == -2) return Status::Ok();
  return last;
}

}  // namespace tcv
