#include "copy/share_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  ShareCopier(SmbFileSystem& share, CopyReport& report) : share_(share), report_(report) {}

  // Copies source to target, replacing a target file; a listed file with a
  // known identity must still be that file.
  void Copy(const std::string& source, const std::string& target, FileIdentity expected = {}) {
    if (auto [it, added] = copied_.try_emplace(target, source); !added) {
      report_.replaced.emplace_back(it->second, source);
      it->second = source;
    }
    SysError error =
        IsShareAddress(source) ? FromShare(source, target) : FromLocal(source, target, expected);
    if (error) report_.failures.Add(source, SysErrorText(error));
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
  SysError FromShare(const std::string& source, const std::string& target) {
    if (IsShareAddress(target)) {
      std::string bytes;
      FileStat facts;
      if (int error = share_.StatFile(source, facts); error != 0)
        return SysError::Of(error, source);
      if (int error = share_.ReadFile(source, bytes); error != 0)
        return SysError::Of(error, source);
      return SysError::Of(share_.WriteFile(target, bytes, facts.modified_sec), target);
    }
    OutputOptions options;
    options.replace_final = true;
    std::unique_ptr<OutputFile> out;
    if (SysError error = OutputFile::Open(target, options, out)) return error;
    FileStat facts;
    SysError write_error;
    int error = share_.ReadFileTo(
        source,
        [&](std::string_view piece) {
          write_error = out->Write(piece);
          return write_error.error;
        },
        &facts);
    if (write_error) return write_error;
    // Dropping the output leaves no half copy and the earlier file as it was.
    if (error != 0) return SysError::Of(error, source);
    timespec times[2] = {{facts.modified_sec, 0}, {facts.modified_sec, 0}};
    if (futimens(out->fd(), times) != 0) return SysError::Of(errno, target);
    return out->Commit();
  }

  SysError FromLocal(const std::string& source, const std::string& target, FileIdentity expected) {
    UniqueFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in) return SysError::Of(errno, source);
    struct stat st;
    if (fstat(in.Get(), &st) != 0) return SysError::Of(errno, source);
    if (!S_ISREG(st.st_mode)) return SysError::Refused(Refusal::kNotRegular, EINVAL, source);
    if (expected.Known() && !(IdentityOf(in.Get()) == expected))
      return SysError::Refused(Refusal::kChanged, ESTALE, source);
    int read_error = 0;
    int error = share_.WriteFileFrom(
        target,
        [&](char* buffer, std::size_t size) -> long {
          ssize_t got = read(in.Get(), buffer, size);
          if (got < 0) read_error = errno;
          return got < 0 ? -static_cast<long>(errno) : static_cast<long>(got);
        },
        st.st_mtime);
    if (read_error != 0) return SysError::Of(read_error, source);
    return SysError::Of(error, target);
  }

  SmbFileSystem& share_;
  CopyReport& report_;
  std::unordered_map<std::string, std::string> copied_;  // target -> source
};

}  // namespace

CopyReport RunShareCopyCommand(Session& session, AllFileList& list, CopyKind kind,
                               const std::string& dest, SmbFileSystem& share) {
  session.frame.StartStep();
  ListTree(session, list);
  session.frame.EndStep();
  CopyReport report;
  ShareCopier copier(share, report);
  if (!copier.IsFolder(dest)) {
    report.failures.Add(dest, SysErrorReason(SysError::Of(ENOENT, dest)));
    return report;
  }
  std::string start = list.StartFolder();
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
