#pragma once
// One file system for a program that takes both local folders and folders
// on shares (the window): each call goes to the share file system when its
// path is written as a share address, else to the local one. The share file
// system is made on the first call that needs it, so that a window that
// never reads a share never loads the client library's state.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/smb/smb_file_system.h"

namespace velmora {

class ShareOrLocalFileSystem : public FileSystem {
 public:
  ShareOrLocalFileSystem(FileSystem& local, SmbOptions share_options)
      : local_(local), share_options_(std::move(share_options)) {}

  int ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) override;
  int StatFile(const std::string& path, FileStat& stat) override;
  int StatFileIn(const std::string& folder, const std::string& name, FileStat& stat) override;
  int CheckNameIn(const std::string& folder, std::string_view name) override;
  SysError OpenHeld(const std::string& path, HeldFolder& out) override;
  SysError OpenHeldSubfolder(const HeldFolder& parent, const std::string& name, const FolderId& id,
                             HeldFolder& out) override;
  SysError ReadHeld(const HeldFolder& folder, std::vector<FolderEntry>& entries) override;
  SysError StatHeld(const HeldFolder& folder, const std::string& name, FileStat& stat) override;
  bool IsRealFolder(const std::string& path) override;
  int MakeFolder(const std::string& path) override;
  bool FolderHoldsData(const std::string& path) override;
  void AbandonWaits() override;
  unsigned ReadersFor(const std::string& path) override;

  // The share file system (made now if it was not yet).
  SmbFileSystem& Share();

 private:
  FileSystem& For(const std::string& path);

  FileSystem& local_;
  SmbOptions share_options_;
  std::once_flag made_;
  std::unique_ptr<SmbFileSystem> share_;
  std::atomic<SmbFileSystem*> made_share_{nullptr};  // share_, once made
};

}  // namespace velmora
