#pragma once
// The threads that turn finished sheets into the archive's entries while
// the caller fills the next sheet:
//
//   caller --Push--> Packer (one thread, writes entries in sheet order)
//                      | a small sheet's XML, whole
//                      v
//                    CompressPool (a few threads, a part to a thread)
//
// The packer makes each sheet's XML; a small sheet's part it hands to the
// pool and writes once it and every part before it are compressed, a large
// one goes piece by piece to a PieceRelay that compresses it into the
// archive while the packer makes the next piece (or, without the pool, the
// packer compresses it itself).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/spreadsheet/xlsx/sheet_data.h"
#include "platform/spreadsheet/xlsx/zip_writer.h"
#include "platform/sys_error.h"

namespace velmora::xlsx {

// Besides the sheet it works on the packer takes one more; a caller that
// runs ahead waits for it.
class Packer {
 public:
  // pack takes each sheet in turn; finish runs last, on the same thread.
  Packer(std::function<void(SheetData&, std::size_t)> pack, std::function<void()> finish);
  // Packs what it was given and finishes, then ends the thread.
  ~Packer();
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;

  // Hands sheet number (from 1) over.
  void Push(SheetData data, std::size_t number);

 private:
  void Run();

  std::function<void(SheetData&, std::size_t)> pack_;
  std::function<void()> finish_;
  std::mutex mutex_;
  std::condition_variable changed_;
  SheetData next_;
  std::size_t number_ = 0;
  bool waiting_ = false;
  bool done_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

// A small sheet's part to compress on another thread.
struct PoolJob {
  std::string name;
  std::string xml;
  CompressedPart part;
  SysError error;
  bool done = false;  // under the pool's lock
};

class CompressPool {
 public:
  CompressPool(unsigned threads, int level);
  ~CompressPool();
  CompressPool(const CompressPool&) = delete;
  CompressPool& operator=(const CompressPool&) = delete;

  void Submit(std::shared_ptr<PoolJob> job);
  bool Done(const PoolJob& job);
  void Wait(const PoolJob& job);

 private:
  void Run(int level);

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<PoolJob>> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Hands pieces of one part to consume on a thread of its own, in order, so
// that making a piece and consuming the one before go side by side. At
// most a few pieces wait; a producer that runs ahead waits for them.
class PieceRelay {
 public:
  explicit PieceRelay(std::function<SysError(std::string_view)> consume);
  // Finishes (see Finish) if not finished.
  ~PieceRelay();
  PieceRelay(const PieceRelay&) = delete;
  PieceRelay& operator=(const PieceRelay&) = delete;

  // Copies piece in; consume's first error once it has failed (the piece
  // then dropped).
  SysError Push(std::string_view piece);
  // Waits until every piece is consumed and ends the thread; consume's
  // first error.
  SysError Finish();

 private:
  void Run();

  std::function<SysError(std::string_view)> consume_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;  // consumed pieces' buffers, for reuse
  SysError error_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace velmora::xlsx
