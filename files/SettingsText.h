// A settings text and the changes made to it, without any file: it looks
// keys up, takes writes and comments, and gives the text in its written
// form. The session (SettingsFile) reads the bytes and writes the result.
//
// Written form: UTF-8 byte-order mark, CR LF, then every item followed by
// CR LF ("; comment", "[section]", "key = value"). Bytes without the mark
// are taken as ISO 8859-1. Lookups see only the entries before the first
// section header, and compare keys as UTF-8 bytes with only A-Z and a-z
// folded together.
//
// The text is never taken apart into a list of items: a file of many
// thousand entries is looked up in one pass over its lines, and its few
// changes are kept beside it and put in while it is formatted.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/SettingsLines.h"

namespace tcv {

class SettingsText {
 public:
  // An empty text, as a file just created.
  SettingsText() = default;
  // The text of a file's bytes. Behind the mark (the program's own form,
  // whose every line ends in CR LF) a last line without its line end is an
  // append cut short and no item.
  explicit SettingsText(std::string bytes);

  // Keys about to be looked up or written: the first look-up's pass over
  // the lines finds them all.
  void Expect(const std::vector<std::string>& keys);

  // A text with the mark can instead be scanned a piece at a time for the
  // keys expected so far, without being held: a file of many thousand
  // entries then costs no fresh memory of its size. Each piece holds whole
  // lines of the text after the mark, in order; the last may end in a torn
  // line. Keys not found that way, and formatting, need the whole text:
  // Knows says whether a key's look-up or write can do without it, and
  // Load gives it (the file's bytes, as read in pieces).
  void BeginPieces();
  void ScanPiece(std::string_view piece, bool last);
  bool Knows(std::string_view key) const;
  bool Holds() const { return holds_; }
  void Load(std::string bytes);

  // The value of the entry the key names, as it stands now (untrimmed).
  std::optional<std::string_view> Find(std::string_view key);

  // Inserts a comment after the item added or written last, or at the very
  // beginning when there is none.
  void AddComment(std::string text);
  // Sets the entry's value and key (taking its letter case), or adds the
  // entry before the first section header. The caller checks that the key
  // and value read back as themselves.
  void Write(std::string key, std::string value);

  // Whether the text is to be written: it took a comment, a new entry or
  // another value or letter case of an entry, and would not come out as
  // the very bytes it was read from.
  bool Changed() const;

  // The text in its written form, a piece at a time, or whole.
  template <typename Put>
  void Format(Put put) const;
  std::string Formatted() const;

  // When every change is a new entry after the last line of a text that is
  // in its written form already: the lines that end it, else nothing.
  std::optional<std::string> AppendedLines();

  // How many bytes the text was read from.
  size_t BytesRead() const { return bytesRead_; }

 private:
  // An entry of the text as read, by the line it stands on.
  struct Entry {
    size_t Start = std::string_view::npos;  // npos: no such entry
    size_t Next = 0;                        // where the following line starts
    std::string Key;
    std::string Value;
  };
  // An item put in: before the text's line that starts at Before (or at its
  // end), after the items put in there before it unless placed otherwise.
  struct Inserted {
    size_t Before;
    SettingsItemKind Kind;
    std::string Text;
    std::string Value;
  };
  struct Replaced {
    size_t Start;
    std::string Key;
    std::string Value;
  };
  struct Found {
    std::string Key;
    Entry At;
  };

  // One pass over the lines, whole or a piece at a time.
  struct Scan {
    std::vector<std::string> keys;
    std::vector<Entry> entries;
    size_t left = 0;
    size_t base = 0;  // where the next piece starts in the text
    bool written = false;
    size_t sectionStart = std::string_view::npos;
  };
  Scan StartScan(std::vector<std::string> keys) const;
  void ScanLines(std::string_view lines, Scan* scan) const;
  void FinishScan(Scan scan);
  void ScanFor(std::vector<std::string> keys);
  static size_t WholeLines(std::string_view text);
  const Entry& EntryOf(std::string_view key);
  void Insert(size_t index, Inserted item);
  size_t FirstInsertedFrom(size_t before) const;
  template <typename Put>
  void PutInserted(size_t upTo, size_t* next, Put put) const;

  // The lines: UTF-8, after the mark, without a torn end.
  std::string_view Text() const;

  std::string bytes_;  // as read, or made UTF-8 when read without the mark
  size_t textStart_ = 0;
  size_t textEnd_ = 0;
  size_t bytesRead_ = 0;
  bool holds_ = true;
  std::unique_ptr<Scan> scan_;  // while read in pieces
  bool marked_ = false;
  bool tornEnd_ = false;
  // Learnt in the first pass over the lines.
  bool scanned_ = false;
  bool writtenForm_ = false;
  size_t textSize_ = 0;
  size_t sectionStart_ = 0;  // the first section header's line, or the text's end
  std::vector<std::string> expected_;
  std::vector<Found> found_;
  // The changes, kept beside the text; inserted_ is in the order of the
  // new text.
  std::vector<Inserted> inserted_;
  std::vector<Replaced> replaced_;
  bool touched_ = false;  // a write changed something, even if undone since
  // The item added or written last: an entry of the text (its line start)
  // or an index into inserted_.
  enum class Last { kNone, kTextEntry, kInserted };
  Last last_ = Last::kNone;
  size_t lastAt_ = 0;
};

template <typename Put>
void SettingsText::PutInserted(size_t upTo, size_t* next, Put put) const {
  for (; *next < inserted_.size() && inserted_[*next].Before <= upTo; ++*next) {
    const Inserted& item = inserted_[*next];
    FormatSettingsItem({item.Kind, item.Text, item.Value}, put);
    put(kSettingsLineEnd);
  }
}

template <typename Put>
void SettingsText::Format(Put put) const {
  put("\xEF\xBB\xBF");
  put(kSettingsLineEnd);
  size_t next = 0;
  VisitSettingsLines(Text(), [&](size_t start, const SettingsItem& item) {
    PutInserted(start, &next, put);
    SettingsItem out = item;
    for (const Replaced& r : replaced_) {
      if (r.Start == start) out = {SettingsItemKind::kEntry, r.Key, r.Value};
    }
    FormatSettingsItem(out, put);
    put(kSettingsLineEnd);
    return true;
  });
  PutInserted(std::string_view::npos, &next, put);
}

}  // namespace tcv
