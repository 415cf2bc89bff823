#include "output/all_file_list.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "core/error_message.h"
#include "core/paths.h"
#include "core/walk.h"

namespace velmora {

void AllFileList::ClearAllFileList() {
  entries_.clear();
  entries_.shrink_to_fit();
  if (listener_) listener_();
}

void AllFileList::AddListEntry(const std::string& name, const std::string& folder) {
  std::string text;
  text.reserve(folder.size() + kEntrySeparator.size() + name.size());
  text.append(folder).append(kEntrySeparator).append(name);
  entries_.push_back({std::move(text), folder.size()});
  if (listener_) listener_();
}

void EntrySplit::SplitListEntry(std::string_view entry) {
  gstrEntryFolder.clear();
  gstrEntryFile.clear();
  std::size_t p = entry.find(kEntrySeparator);
  if (p == std::string_view::npos) return;
  gstrEntryFolder = entry.substr(0, p);
  gstrEntryFile = entry.substr(p + kEntrySeparator.size());
}

void AppendFolderEntries(Session& session, AllFileList& list) {
  FolderView& view = session.view;
  CivilDate today = session.today();
  std::size_t n = view.File1Count();
  for (std::size_t k = 0; k < n; ++k) {
    const std::string& name = view.File1Entry(k);
    if (int error = view.GetFileData(name); error != 0) {
      session.skips.Add(JoinPath(view.File1Folder(), name), error);
      continue;
    }
    std::optional<std::int64_t> age = FileAgeDays(view.facts.myModify, today);
    if (!age) {
      session.skips.Add(JoinPath(view.File1Folder(), name), EINVAL);
      continue;
    }
    if (session.day.IsOutOfDayWindow(*age)) continue;
    list.AddListEntry(name, view.File1Folder());
  }
}

void ListTree(Session& session, AllFileList& list) {
  list.ClearAllFileList();
  WalkToList(session, session.view.Dir1Path(),
             [&](const std::string&) { AppendFolderEntries(session, list); });
}

namespace {

// Two plain scans: find_first_of with a set of two searches the set once per
// character of the entry.
bool HoldsLineBreak(const std::string& entry) {
  return std::memchr(entry.data(), '\n', entry.size()) != nullptr ||
         std::memchr(entry.data(), '\r', entry.size()) != nullptr;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Checked here rather than left to iconv, whose decoders differ in what they
// let through.
bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    p += length;
  }
  return true;
}

// One conversion descriptor for a whole save, reset before every line.
class Cp932Converter {
 public:
  Cp932Converter() : cd_(iconv_open("CP932", "UTF-8")) {}
  ~Cp932Converter() {
    if (ok()) iconv_close(cd_);
  }
  Cp932Converter(const Cp932Converter&) = delete;
  Cp932Converter& operator=(const Cp932Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The line in CP932, or nothing when it cannot be held.
  std::optional<std::string> Convert(std::string_view line) {
    if (!ok() || !IsValidUtf8(line)) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // A CP932 character never takes more bytes than its UTF-8 form.
    std::string out(line.size(), '\0');
    char* in = const_cast<char*>(line.data());
    std::size_t in_left = line.size();
    char* at = out.data();
    std::size_t out_left = out.size();
    if (iconv(cd_, &in, &in_left, &at, &out_left) == static_cast<std::size_t>(-1) || in_left != 0)
      return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
  }

 private:
  iconv_t cd_;
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

std::optional<ListEncoding> ParseListEncoding(std::string_view name) {
  if (name == "utf-8-bom") return ListEncoding::kUtf8Bom;
  if (name == "cp932") return ListEncoding::kCp932;
  return std::nullopt;
}

void SaveFileList(const AllFileList& list, TextSink& sink, SkipList& unwritable,
                  ListEncoding encoding) {
  std::optional<Cp932Converter> cp932;
  if (encoding == ListEncoding::kCp932) cp932.emplace();
  bool bom_pending = encoding == ListEncoding::kUtf8Bom;
  std::string line;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const std::string& entry = list.Entry(i);
    if (HoldsLineBreak(entry)) {
      unwritable.Add(JoinPath(list.Folder(i), list.Name(i)), kUnwritableNameReason);
      continue;
    }
    if (cp932) {
      std::optional<std::string> converted = cp932->Convert(entry);
      if (!converted) {
        unwritable.Add(JoinPath(list.Folder(i), list.Name(i)), kUnconvertibleNameReason);
        continue;
      }
      sink.WriteLine(*converted);
    } else if (bom_pending) {
      line.assign(kUtf8Bom).append(entry);
      sink.WriteLine(line);
      bom_pending = false;
    } else {
      sink.WriteLine(entry);
    }
  }
}

std::string SaveFileListTo(const AllFileList& list, const std::string& path, SkipList& unwritable,
                           ListEncoding encoding) {
  auto sink = CreateTextFile(path);
  SaveFileList(list, *sink, unwritable, encoding);
  SysError error = sink->Finish();
  return !error ? "" : std::string(kListSaveFailMessage) + "\n" + SysErrorText(error);
}

}  // namespace velmora
