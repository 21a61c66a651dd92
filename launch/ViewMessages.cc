/*
 * Turns a message kind and the details of a failure into the finished Russian title and text of a
 * message box. ComposeMessage is the one way in: it picks a builder by kind and hands on only
 * those details that the wording needs, such as the cache path, the error text or the viewer's
 * bitness. The builders keep no state and show nothing. The result owns its strings, so a launch
 * can queue it and show it later, when the failure's own data is gone.
 */
#include "launch/ViewMessages.h"

namespace tcv {
namespace {

constexpr char16_t kCacheErrorTitle[] = u"Ошибка просмотра кэша";
// Heads the unreadable-cache message too, so the title alone does not tell a cache failure from a
// viewer failure.
constexpr char16_t kViewerErrorTitle[] = u"Ошибка открытия программы Tessra";
// Opens with a comma because it continues a sentence: a reason put before it must not end in
// punctuation or a space.
constexpr char16_t kCannotStart[] =
    u", поэтому не удается запустить программу Tessra для его просмотра.";

ViewMessage NoCachePathMessage() {
  return {kCacheErrorTitle, u"Укажите имя файла кэша для его просмотра."};
}

// The suffix is made a std::u16string first, since two plain character pointers cannot be added.
// "Отсутствует файл кэша" comes out as "Отсутствует файл кэша, поэтому не удается запустить…".
ViewMessage CacheFileMessage(const char16_t* reason) {
  return {kCacheErrorTitle, reason + std::u16string(kCannotStart)};
}

ViewMessage NoFreeSlotMessage() {
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша, возможно на диске "
          u"недостаточно места."};
}

ViewMessage NoWritableHomeMessage() {
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша: нет прав на запись ни в "
          u"папку программы, ни в папку данных пользователя."};
}

ViewMessage UntrustedHomeMessage() {
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша: папку данных пользователя "
          u"может изменить другая учетная запись."};
}

ViewMessage ViewerFailedMessage() {
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша, возможно она повреждена "
          u"или не может работать на этом компьютере."};
}

// The file and folder names are spelled out in the text, not taken from kConfigName or
// FindSlotRoot, so renaming either there does not change what the user is told to delete.
ViewMessage BrokenConfigMessage() {
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша, возможно нарушена "
          u"структура файла tessra.xml. Можно закрыть все запущенные копии программы Tessra, "
          u"удалить папку !Tessra и открыть кэш для просмотра снова."};
}

ViewMessage WineMissingMessage(bool thirtyTwoBitViewer) {
  if (thirtyTwoBitViewer)
    return {kViewerErrorTitle,
            u"Не удается запустить программу Tessra для просмотра кэша: для нее нужна программа "
            u"Wine с поддержкой 32-разрядных программ, а она не установлена."};
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша: для нее нужна программа "
          u"Wine, а она не установлена."};
}

ViewMessage CachePathUnseenMessage() {
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша: программа Wine не смогла "
          u"указать ей путь к файлу кэша."};
}

// Worded for a user who reads it before the viewer opens: the launch goes on after this note, so
// the text says what to do once the cache is on screen.
ViewMessage FirstTileUnknownMessage(const std::u16string& cachePath) {
  std::u16string text =
      u"Возможно открывается кэш Tessra большого размера, для которого программа не может "
      u"определить "
      u"координаты первого тайла кэша, чтобы сразу отобразить его в программе Tessra.\r\n\r\n"
      u"Поэтому пользователь после запуска программы Tessra с кэшем \r\n";
  text += cachePath + u"\r\n";
  text +=
      u"может самостоятельно перейти к просмотру с первого тайла открытого кэша, "
      u"выбрав в контекстном меню в главном окне программы Tessra (после нажатия на нем правой "
      u"кнопки мыши) "
      u"пункт 'Показать 1-й тайл кэша' и указав затем в списке имя открытого кэша.";
  // The third value sets Information, which the other builders leave at its default of false.
  return {u"Внимание!", text, true};
}

ViewMessage CacheUnreadableMessage(const std::u16string& cachePath, const MessageDetail& detail) {
  std::u16string tail;
  // The order matters: without an error text the file is called possibly empty, even if
  // NotADatabase is set. With a text, NotADatabase replaces it by a plain sentence, and only
  // otherwise is the text itself quoted.
  if (detail.ErrorText.empty()) tail = u"Возможно выбранный файл пуст";
  else if (detail.NotADatabase) tail = u"Выбранный файл не является кэшем Tessra";
  else tail = u"Описание ошибки: " + detail.ErrorText;
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша:\r\n" + cachePath + u"\r\n" +
              tail};
}

}  // namespace

ViewMessage ComposeMessage(MessageKind kind, const MessageDetail& detail) {
  switch (kind) {
    case MessageKind::kNoCachePath: return NoCachePathMessage();
    case MessageKind::kEmptyCache: return CacheFileMessage(u"Указанный файл кэша имеет размер 0 байт");
    case MessageKind::kMissingCache: return CacheFileMessage(u"Отсутствует файл кэша");
    case MessageKind::kCacheIsFolder: return CacheFileMessage(u"Указанное имя кэша является папкой, а не файлом");
    case MessageKind::kCacheUnreadable:
      return CacheUnreadableMessage(detail.CachePath, detail);
    case MessageKind::kFirstTileUnknown: return FirstTileUnknownMessage(detail.CachePath);
    case MessageKind::kBrokenConfig: return BrokenConfigMessage();
    case MessageKind::kWineMissing: return WineMissingMessage(detail.ThirtyTwoBitViewer);
    case MessageKind::kCachePathUnseen: return CachePathUnseenMessage();
    case MessageKind::kViewerFailed: return ViewerFailedMessage();
    case MessageKind::kNoWritableHome: return NoWritableHomeMessage();
    case MessageKind::kUntrustedHome: return UntrustedHomeMessage();
    // kNone has no wording of its own and falls to the return below, as would a value outside the
    // enumeration. With no default label, compilers that check enum switches can point out a new
    // kind left without a case.
    case MessageKind::kNone:
    case MessageKind::kNoFreeSlot: break;
  }
  return NoFreeSlotMessage();
}

}  // namespace tcv
