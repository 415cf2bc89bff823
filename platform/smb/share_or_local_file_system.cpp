/*
 * Routes each call to the local or the SMB file system by the written form of the path alone, with
 * no request to disk or network to decide. The forwarding methods ask For, which calls Share only
 * for a share address, so the SMB side is not built before the first such path. AbandonWaits has
 * no path to go by and looks at made_share_ instead.
 */
#include "platform/smb/share_or_local_file_system.h"

#include "platform/smb/share_address.h"

namespace velmora {

// Threads that meet their first share path together wait in call_once for one construction. The
// pointer is stored last, so AbandonWaits sees either null or a finished object.
SmbFileSystem& ShareOrLocalFileSystem::Share() {
  std::call_once(made_, [this] {
    share_ = std::make_unique<SmbFileSystem>(share_options_);
    made_share_.store(share_.get());
  });
  return *share_;
}

FileSystem& ShareOrLocalFileSystem::For(const std::string& path) {
  // The cast gives both branches one type; only the chosen one is evaluated.
  return IsShareAddress(path) ? static_cast<FileSystem&>(Share()) : local_;
}

int ShareOrLocalFileSystem::ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  return For(path).ReadFolder(path, entries);
}
int ShareOrLocalFileSystem::StatFile(const std::string& path, FileStat& stat) {
  return For(path).StatFile(path, stat);
}
int ShareOrLocalFileSystem::StatFileIn(const std::string& folder, const std::string& name,
                                       FileStat& stat) {
  return For(folder).StatFileIn(folder, name, stat);
}
int ShareOrLocalFileSystem::CheckNameIn(const std::string& folder, std::string_view name) {
  return For(folder).CheckNameIn(folder, name);
}
SysError ShareOrLocalFileSystem::OpenHeld(const std::string& path, HeldFolder& out) {
  return For(path).OpenHeld(path, out);
}
// Goes by parent.path, as ReadHeld and StatHeld go by folder.path: a held folder must keep its
// path's form, or the call reaches the other file system.
SysError ShareOrLocalFileSystem::OpenHeldSubfolder(const HeldFolder& parent,
                                                   const std::string& name, const FolderId& id,
                                                   HeldFolder& out) {
  return For(parent.path).OpenHeldSubfolder(parent, name, id, out);
}
SysError ShareOrLocalFileSystem::ReadHeld(const HeldFolder& folder,
                                          std::vector<FolderEntry>& entries) {
  return For(folder.path).ReadHeld(folder, entries);
}
SysError ShareOrLocalFileSystem::StatHeld(const HeldFolder& folder, const std::string& name,
                                          FileStat& stat) {
  return For(folder.path).StatHeld(folder, name, stat);
}
bool ShareOrLocalFileSystem::IsRealFolder(const std::string& path) {
  return For(path).IsRealFolder(path);
}
int ShareOrLocalFileSystem::MakeFolder(const std::string& path) {
  return For(path).MakeFolder(path);
}
bool ShareOrLocalFileSystem::FolderHoldsData(const std::string& path) {
  return For(path).FolderHoldsData(path);
}
unsigned ShareOrLocalFileSystem::ReadersFor(const std::string& path) {
  return For(path).ReadersFor(path);
}
void ShareOrLocalFileSystem::AbandonWaits() {
  // Calling Share here could build the SMB side merely to stop it, or wait for a construction
  // still running.
  if (SmbFileSystem* share = made_share_.load()) share->AbandonWaits();
}

}  // namespace velmora
