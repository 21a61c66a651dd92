#include "positions/ViewPositionFile.h"

#include <vector>

#include "files/SettingsFile.h"
#include "files/Text.h"

namespace tcv {

namespace {

const char16_t kNoPosition[] = u"-1,-1,-1,-1";

// The level counted from 1 as in the viewer's own files, then mode, x, y.
std::u16string PositionText(const ViewPosition& position) {
  return NumberToText(static_cast<int64_t>(position.Level) + 1) + u"," +
         NumberToText(position.Mode) + u"," + NumberToText(position.X) + u"," +
         NumberToText(position.Y);
}

std::vector<std::u16string> SplitAtCommas(const std::u16string& text) {
  std::vector<std::u16string> fields(1);
  for (char16_t c : text) {
    if (c == u',') fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

ViewPosition ParsePosition(const std::u16string& text) {
  ViewPosition position;
  std::vector<std::u16string> fields = SplitAtCommas(text);
  if (fields.size() != 4) return position;
  int32_t level = ClampToInt32(TextToNumber(fields[0]));
  position.Level = ClampToInt32(static_cast<int64_t>(level) - 1);
  position.Mode = ClampToInt32(TextToNumber(fields[1]));
  position.X = TextToNumber(fields[2]);
  position.Y = TextToNumber(fields[3]);
  return position;
}

// Written only into a new file; an existing file keeps the heading it has.
void AddHeading(SettingsFile& settings, const ViewPositionFile& file) {
  settings.AddComment(u"Настройки программы 'Копирование изображений в кэш Tessra'");
  settings.AddComment(u"(" + file.ExecutableName + u", " + file.VersionText + u")");
  settings.AddComment(u"для просмотра кэшей в программе Tessra. Формат строки:");
  settings.AddComment(u"<имя кэша Tessra> = уровень, слой, x (в пикселях), y (в пикселях)");
  settings.AddComment(u"");
}

bool IsFailure(const Status& status) {
  return !status.ok() && status.kind() != ErrorKind::kNotFound;
}

}  // namespace

PositionMemory::PositionMemory(Env& env, const ViewPositionFile& file)
    : file_(file), env_(env), settings_(env, file.Path) {}

PositionMemory::~PositionMemory() = default;

const Status& PositionMemory::OpenOnce() {
  if (!opened_) {
    opened_ = true;
    open_ = settings_.Open();
  }
  return open_;
}

void PositionMemory::Expect(const std::vector<std::u16string>& paths) {
  settings_.ExpectKeys(paths);
}

ViewPosition PositionMemory::Recall(const std::u16string& cachePath, Status* failure) {
  const Status& opened = OpenOnce();
  *failure = IsFailure(opened) ? opened : Status::Ok();
  std::u16string value = settings_.ReadString(cachePath, kNoPosition);
  // The default itself parses as level -2; any unusable position is given as
  // plainly unset.
  ViewPosition position = ParsePosition(value);
  return position.Usable() ? position : RecallEarlier(cachePath);
}

// A program moved where it cannot write keeps what it remembered there.
// Only read: what was open is dropped unwritten when the session goes.
ViewPosition PositionMemory::RecallEarlier(const std::u16string& cachePath) {
  if (file_.EarlierPath.empty()) return {};
  SettingsFile earlier(env_, file_.EarlierPath);
  if (!earlier.Open().ok()) return {};
  ViewPosition position = ParsePosition(earlier.ReadString(cachePath, kNoPosition));
  return position.Usable() ? position : ViewPosition{};
}

Status PositionMemory::Remember(const std::u16string& previousPath, int32_t previousIndex,
                                const ViewPosition& oldPosition,
                                const std::u16string& cachePath,
                                const ViewPosition& newPosition) {
  Status status = OpenOnce();
  if (IsFailure(status)) return status;
  if (!status.ok()) {
    status = settings_.Create();
    if (!status.ok()) return status;
    AddHeading(settings_, file_);
  }
  if (previousIndex > 0 && !previousPath.empty() && oldPosition.Usable())
    settings_.WriteString(previousPath, PositionText(oldPosition));
  // Last, so that it wins when both paths are one key to the settings file.
  if (newPosition.Usable()) settings_.WriteString(cachePath, PositionText(newPosition));
  return settings_.Close();
}

}  // namespace tcv
