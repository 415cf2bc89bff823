#include "copy/share_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "core/error_message.h"
#include "platform/output_file.h"
#include "platform/path.h"
#include "platform/smb/share_address.h"
#include "platform/unique_fd.h"

namespace velmora {
namespace {

class ShareCopier {
 public:
  // local is the listed tree when it is a local one: its files are read
  // from their open folders, as the local copies read them.
  ShareCopier(SmbFileSystem& share, CopyReport& report, SourceTree* local)
      : share_(share), report_(report), local_(local) {}

  // Copies source to target, replacing a target file; a listed file with a
  // known identity must still be that file.
  void Copy(const std::string& source, const std::string& target, FileIdentity expected = {}) {
    if (auto [it, added] = copied_.try_emplace(target, source); !added) {
      report_.replaced.emplace_back(it->second, source);
      it->second = source;
    }
    SysError error =
        IsShareAddress(source) ? FromShare(source, target) : FromLocal(source, target, expected);
    // As the local copy says it: the reason alone where the source is the
    // path concerned.
    if (error)
      report_.failures.Add(source,
                           error.path == source ? SysErrorReason(error) : SysErrorText(error));
  }

  bool IsFolder(const std::string& path) {
    if (IsShareAddress(path)) return share_.IsRealFolder(path);
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  SysError MakeFolder(const std::string& path) {
    int error = IsShareAddress(path) ? share_.MakeFolder(path)
                                     : (mkdir(path.c_str(), 0777) == 0 ? 0 : errno);
    if (error == EEXIST && IsFolder(path)) error = 0;
    return SysError::Of(error, path);
  }

  // The names of the regular files directly in folder, hidden ones left out.
  SysError FilesIn(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::vector<FolderEntry> entries;
    FileSystem& fs = IsShareAddress(folder) ? static_cast<FileSystem&>(share_) : RealFileSystem();
    if (int error = fs.ReadFolder(folder, entries); error != 0) return SysError::Of(error, folder);
    for (const FolderEntry& entry : entries)
      if (entry.kind == EntryKind::kFile && !entry.name.starts_with("."))
        names.push_back(entry.name);
    return SysError::Ok();
  }

  bool HoldsData(const std::string& folder) {
    return IsShareAddress(folder) ? share_.FolderHoldsData(folder)
                                  : RealFileSystem().FolderHoldsData(folder);
  }

 private:
  // The facts of the share file at path as the server gives them now: a
  // fresh open, as the facts a folder's read brought are kept a while and
  // would not show a change. The read ends after its first piece.
  int FactsNow(const std::string& path, FileStat& facts) {
    facts = FileStat{};
    facts.size = -1;
    int error = share_.ReadFileTo(
        path, [](std::string_view) { return ECANCELED; }, &facts);
    if (facts.size >= 0 && (error == 0 || error == ECANCELED)) return 0;
    return error != 0 ? error : EIO;
  }

  // Reads the share file at source whole into sink, then checks it against
  // the server's facts afterwards: a file truncated, grown, rewritten or
  // replaced while it was read gives bytes that match no state of it, and
  // one removed meanwhile is no longer the file read; both are
  // Refusal::kChangedWhileCopied. facts are the file's as it was opened.
  SysError ReadWhole(const std::string& source,
                     const std::function<SysError(std::string_view)>& sink, FileStat& facts) {
    std::int64_t bytes = 0;
    SysError sink_error;
    int error = share_.ReadFileTo(
        source,
        [&](std::string_view piece) {
          bytes += static_cast<std::int64_t>(piece.size());
          sink_error = sink(piece);
          return sink_error.error;
        },
        &facts);
    if (sink_error) return sink_error;
    if (error != 0) return SysError::Of(error, source);
    FileStat after;
    int now = FactsNow(source, after);
    if (now != 0 && now != ENOENT) return SysError::Of(now, source);
    if (now == ENOENT || ShareFileChanged(facts, after) || bytes != facts.size)
      return SysError::Refused(Refusal::kChangedWhileCopied, ESTALE, source);
    return SysError::Ok();
  }

  static bool ShareFileChanged(const FileStat& before, const FileStat& after) {
    return before.size != after.size || before.modified_sec != after.modified_sec ||
           before.dev != after.dev || before.ino != after.ino ||
           before.has_birth != after.has_birth || before.birth_sec != after.birth_sec;
  }

  SysError FromShare(const std::string& source, const std::string& target) {
    FileStat facts;
    if (IsShareAddress(target)) {
      // One call to the share at a time: the file is read whole, then
      // written.
      std::string bytes;
      SysError error = ReadWhole(
          source,
          [&](std::string_view piece) {
            bytes.append(piece);
            return SysError::Ok();
          },
          facts);
      if (error) return error;
      return SysError::Of(share_.WriteFile(target, bytes, facts.modified_sec), target);
    }
    OutputOptions options;
    options.replace_final = true;
    std::unique_ptr<OutputFile> out;
    if (SysError error = OutputFile::Open(target, options, out)) return error;
    // Dropping the output leaves no half copy and the earlier file as it was.
    SysError error = ReadWhole(
        source, [&](std::string_view piece) { return out->Write(piece); }, facts);
    if (error) return error;
    timespec times[2] = {{facts.modified_sec, 0}, {facts.modified_sec, 0}};
    if (futimens(out->fd(), times) != 0) return SysError::Of(errno, target);
    return out->Commit();
  }

  // A local source onto the share, checked as the local copy checks it: its
  // size, modification time and change time at its end must be those it
  // was opened with, else the temporary on the share is dropped.
  SysError FromLocal(const std::string& source, const std::string& target, FileIdentity expected) {
    // Reached one name at a time from the listed tree's start, never
    // through another user's link.
    std::size_t slash = source.rfind('/');
    if (local_ == nullptr || slash == std::string::npos) return SysError::Of(EINVAL, source);
    int folder = -1;
    bool shut_out = false;
    if (SysError error = local_->Folder(source.substr(0, slash == 0 ? 1 : slash), folder, shut_out))
      return error;
    UniqueFd in;
    struct stat st;
    if (SysError error =
            OpenSourceForReading(folder, source.substr(slash + 1), expected, source, in, st))
      return error;
    int read_error = 0;
    bool changed = false;
    off_t bytes = 0;
    int error = share_.WriteFileFrom(
        target,
        [&](char* buffer, std::size_t size) -> long {
          ssize_t got = read(in.Get(), buffer, size);
          if (got < 0) {
            read_error = errno;
            return -static_cast<long>(read_error);
          }
          bytes += got;
          if (got > 0) return static_cast<long>(got);
          struct stat now;
          if (fstat(in.Get(), &now) != 0) {
            read_error = errno;
            return -static_cast<long>(read_error);
          }
          changed = bytes != st.st_size || ChangedSince(st, now);
          return changed ? -ESTALE : 0;
        },
        st.st_mtime);
    if (read_error != 0) return SysError::Of(read_error, source);
    if (changed) return SysError::Refused(Refusal::kChangedWhileCopied, ESTALE, source);
    return SysError::Of(error, target);
  }

  SmbFileSystem& share_;
  CopyReport& report_;
  SourceTree* local_;
  std::unordered_map<std::string, std::string> copied_;  // target -> source
};

}  // namespace

CopyReport RunShareCopyCommand(Session& session, AllFileList& list, CopyKind kind,
                               const std::string& dest, SmbFileSystem& share) {
  session.frame.StartStep();
  ListTree(session, list);
  session.frame.EndStep();
  CopyReport report;
  std::string start = list.StartFolder();
  SourceTree local;
  if (!IsShareAddress(start)) {
    if (SysError error = local.Open(start)) {
      report.failures.Add(start, SysErrorReason(error));
      return report;
    }
  }
  ShareCopier copier(share, report, IsShareAddress(start) ? nullptr : &local);
  if (!copier.IsFolder(dest)) {
    report.failures.Add(dest, SysErrorReason(SysError::Of(ENOENT, dest)));
    return report;
  }
  bool pages = kind == CopyKind::kListedPages;
  // A destination inside the listed tree is never read as a source.
  std::string dest_below = dest + "/";
  for (std::size_t i = 0; i < list.Count(); ++i) {
    std::string folder(list.Folder(i));
    std::string name(list.Name(i));
    if (pages && LiesInCompanionFolder(folder, start)) continue;
    if (folder == dest || folder.starts_with(dest_below)) {
      ++report.shut_out;
      continue;
    }
    copier.Copy(JoinPath(folder, name), JoinPath(dest, name),
                IsShareAddress(folder) ? FileIdentity{} : list.Identity(i));
    if (!pages) continue;
    std::string companion = PageBaseName(name) + ".files";
    std::string source = JoinPath(folder, companion);
    if (!copier.IsFolder(source) || !copier.HoldsData(source)) continue;
    std::string target = JoinPath(dest, companion);
    if (SysError error = copier.MakeFolder(target)) {
      report.failures.Add(source, SysErrorText(error));
      continue;
    }
    std::vector<std::string> names;
    if (SysError error = copier.FilesIn(source, names)) {
      report.failures.Add(source, SysErrorReason(error));
      continue;
    }
    for (const std::string& file : names)
      copier.Copy(JoinPath(source, file), JoinPath(target, file));
  }
  if (report.shut_out > 0)
    report.failures.Add(
        dest, std::string(kCopyShutOutReason) + "（" + std::to_string(report.shut_out) + " 件）");
  return report;
}

}  // namespace velmora
