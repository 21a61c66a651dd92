/*
 * Composes the title and text of what a cache view tells its user, without showing or logging
 * anything. Each function returns a finished ViewMessage by value, so a run can queue it and show
 * it once the launch lock is released. Trouble with the cache path itself carries one title,
 * failures to open the viewer another.
 */
#include "viewing/ViewMessages.h"

namespace tcv {
namespace {

constexpr char16_t kCacheErrorTitle[] = u"Ошибка просмотра кэша";
constexpr char16_t kViewerErrorTitle[] = u"Ошибка открытия программы Tessra";
// Completes a sentence: it starts with a comma and follows a reason that has no full stop of its
// own.
constexpr char16_t kCannotStart[] =
    u", поэтому не удается запустить программу Tessra для его просмотра.";

}  // namespace

ViewMessage NoCachePathMessage() {
  return {kCacheErrorTitle, u"Укажите имя файла кэша для его просмотра."};
}

// Meant for a size that ViewRun has refused, so 0 or below. Whatever is neither 0 nor -2 takes the
// last branch: -1 reads as a missing file, and so would a positive size.
ViewMessage CacheFileMessage(int64_t size) {
  std::u16string reason;
  if (size == 0) reason = u"Указанный файл кэша имеет размер 0 байт";
  else if (size == -2) reason = u"Указанное имя кэша является папкой, а не файлом";
  else reason = u"Отсутствует файл кэша";
  return {kCacheErrorTitle, reason + kCannotStart};
}

ViewMessage NoFreeSlotMessage() {
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша, возможно на диске "
          u"недостаточно места."};
}

ViewMessage ViewerFailedMessage() {
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша, возможно она повреждена "
          u"или не может работать на этом компьютере."};
}

ViewMessage BrokenConfigMessage() {
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша, возможно нарушена "
          u"структура файла tessra.xml. Можно закрыть все запущенные копии программы Tessra, "
          u"удалить папку !Tessra и открыть кэш для просмотра снова."};
}

ViewMessage WineMissingMessage(bool thirtyTwoBitViewer) {
  // A Wine without 32-bit support may already be installed, so this text names that support.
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
  // The one message marked as information: the viewer still starts, so the title calls for
  // attention and names no error.
  return {u"Внимание!", text, true};
}

ViewMessage CacheUnreadableMessage(const std::u16string& cachePath, const ProbeResult& probe) {
  std::u16string tail;
  // The empty text is tested first: a probe without a description suggests an empty file, whatever
  // NotADatabase would say. Other errors are quoted as they came.
  if (probe.ErrorText.empty()) tail = u"Возможно выбранный файл пуст";
  else if (probe.NotADatabase()) tail = u"Выбранный файл не является кэшем Tessra";
  else tail = u"Описание ошибки: " + probe.ErrorText;
  return {kViewerErrorTitle,
          u"Не удается запустить программу Tessra для просмотра кэша:\r\n" + cachePath + u"\r\n" +
              tail};
}

}  // namespace tcv
