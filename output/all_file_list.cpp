#include "output/all_file_list.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "core/error_message.h"
#include "core/names.h"
#include "core/paths.h"
#include "core/walk.h"

namespace velmora {

void AllFileList::ClearAllFileList() {
  entries_.clear();
  entries_.shrink_to_fit();
  start_folder_.clear();
  if (listener_) listener_();
}

void AllFileList::AddListEntry(const std::string& name, const std::string& folder,
                               FileIdentity identity) {
  std::string text;
  text.reserve(folder.size() + kEntrySeparator.size() + name.size());
  text.append(folder).append(kEntrySeparator).append(name);
  entries_.push_back({std::move(text), folder.size(), identity});
  if (listener_) listener_();
}

namespace {

// The listed files of File1, in order, each handed to add (name, folder and
// identity) and counted; a file whose facts cannot be read goes to the skips.
template <typename Add>
void ForEachListedFile(Session& session, FactText text, const Add& add) {
  FolderView& view = session.view;
  CivilDate today = session.today();
  const std::string& folder = view.File1Folder();
  std::size_t n = view.File1Count();
  for (std::size_t k = 0; k < n; ++k) {
    // The list shows no times: none are formatted.
    ListedResult result = IsListedFile(view, session.day, k, today, text);
    if (result.error != 0) {
      session.skips.Add(JoinPath(folder, view.File1Entry(k)), result.error);
    } else if (result.listed) {
      add(view.File1Entry(k), folder, FileIdentity{result.dev, result.ino});
      session.progress.FileListed();
    }
  }
}

}  // namespace

void AppendFolderEntries(Session& session, AllFileList& list) {
  ForEachListedFile(session, FactText::kNone,
                    [&list](const std::string& name, const std::string& folder,
                            FileIdentity identity) { list.AddListEntry(name, folder, identity); });
}

void ListTree(Session& session, AllFileList& list) {
  list.ClearAllFileList();
  list.SetStartFolder(session.view.Dir1Path());
  WalkToList(session, session.view.Dir1Path(),
             [&](const std::string&) { AppendFolderEntries(session, list); });
}

namespace {

// Two plain scans: find_first_of with a set of two searches the set once per
// character of the entry.
bool HoldsLineBreak(std::string_view entry) {
  return std::memchr(entry.data(), '\n', entry.size()) != nullptr ||
         std::memchr(entry.data(), '\r', entry.size()) != nullptr;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

// Two conversion descriptors for a whole save, reset before every line:
// UTF-8 to CP932 and back. Some characters have no code of their own in
// CP932 and are written as another one's (U+00A5 as the backslash 0x5C,
// U+203E as the tilde, U+301C as the code that reads back as U+FF5E): a line
// is written only when its bytes read back as the same text.
class Cp932Converter {
 public:
  enum class Result { kConverted, kNotHeld, kAltered };

  Cp932Converter() : to_(iconv_open("CP932", "UTF-8")), back_(iconv_open("UTF-8", "CP932")) {}
  ~Cp932Converter() {
    if (to_ != kNone) iconv_close(to_);
    if (back_ != kNone) iconv_close(back_);
  }
  Cp932Converter(const Cp932Converter&) = delete;
  Cp932Converter& operator=(const Cp932Converter&) = delete;

  bool ok() const { return to_ != kNone && back_ != kNone; }

  // The line in CP932 into out, when it can be held and reads back as line.
  Result Convert(std::string_view line, std::string& out) {
    if (!ok() || !IsValidUtf8(line)) return Result::kNotHeld;
    // A CP932 character never takes more bytes than its UTF-8 form.
    if (!Run(to_, line, line.size(), out)) return Result::kNotHeld;
    // Nor does a UTF-8 character take more than twice its CP932 form.
    if (!Run(back_, out, 2 * out.size(), back_text_) || back_text_ != line) {
      return Result::kAltered;
    }
    return Result::kConverted;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

  static bool Run(iconv_t cd, std::string_view in_text, std::size_t room, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.assign(room, '\0');
    char* in = const_cast<char*>(in_text.data());
    std::size_t in_left = in_text.size();
    char* at = out.data();
    std::size_t out_left = out.size();
    if (iconv(cd, &in, &in_left, &at, &out_left) == static_cast<std::size_t>(-1) || in_left != 0)
      return false;
    out.resize(out.size() - out_left);
    return true;
  }

  iconv_t to_;
  iconv_t back_;
  std::string back_text_;
};

std::optional<ListEncoding> ParseListEncoding(std::string_view name) {
  if (name == "utf-8-bom") return ListEncoding::kUtf8Bom;
  if (name == "cp932") return ListEncoding::kCp932;
  return std::nullopt;
}

ListLineWriter::ListLineWriter(TextSink& sink, SkipList& unwritable, ListEncoding encoding)
    : sink_(sink), unwritable_(unwritable), bom_pending_(encoding == ListEncoding::kUtf8Bom) {
  if (encoding == ListEncoding::kCp932) cp932_ = std::make_unique<Cp932Converter>();
}

ListLineWriter::~ListLineWriter() = default;

void ListLineWriter::Write(const AllFileList& list, std::size_t i) {
  WriteEntry(list.Entry(i), list.Folder(i), list.Name(i));
}

void ListLineWriter::Write(std::string_view folder, std::string_view name) {
  // Built in storage kept from one line to the next.
  entry_.assign(folder).append(kEntrySeparator).append(name);
  WriteEntry(entry_, folder, name);
}

void ListLineWriter::WriteEntry(std::string_view entry, std::string_view folder,
                                std::string_view name) {
  if (HoldsLineBreak(entry)) {
    unwritable_.Add(JoinPath(folder, name), kUnwritableNameReason);
    return;
  }
  if (cp932_) {
    switch (cp932_->Convert(entry, line_)) {
      case Cp932Converter::Result::kConverted:
        sink_.WriteLine(line_);
        break;
      case Cp932Converter::Result::kNotHeld:
        unwritable_.Add(JoinPath(folder, name),
                        cp932_->ok() ? kUnconvertibleNameReason : kNoCp932Reason);
        break;
      case Cp932Converter::Result::kAltered:
        unwritable_.Add(JoinPath(folder, name), kAlteredNameReason);
        break;
    }
  } else if (bom_pending_) {
    line_.assign(kUtf8Bom).append(entry);
    sink_.WriteLine(line_);
    bom_pending_ = false;
  } else {
    sink_.WriteLine(entry);
  }
}

void SaveFileList(const AllFileList& list, TextSink& sink, SkipList& unwritable,
                  ListEncoding encoding) {
  ListLineWriter writer(sink, unwritable, encoding);
  for (std::size_t i = 0; i < list.Count(); ++i) writer.Write(list, i);
}

void WriteTreeList(Session& session, TextSink& sink, SkipList& unwritable, ListEncoding encoding) {
  ListLineWriter writer(sink, unwritable, encoding);
  // Each entry written as it is listed, without a list between; the written
  // list keeps no identities, so the facts are read only for the day window.
  WalkToList(
      session, session.view.Dir1Path(),
      [&](const std::string&) {
        ForEachListedFile(session, FactText::kUnused,
                          [&writer](const std::string& name, const std::string& folder,
                                    FileIdentity) { writer.Write(folder, name); });
      },
      WalkFacts::kUnused);
}

std::string SaveFileListTo(const AllFileList& list, const std::string& path, SkipList& unwritable,
                           ListEncoding encoding) {
  auto sink = CreateTextFile(path);
  SaveFileList(list, *sink, unwritable, encoding);
  SysError error = sink->Finish();
  return !error ? "" : std::string(kListSaveFailMessage) + "\n" + SysErrorText(error);
}

}  // namespace velmora
