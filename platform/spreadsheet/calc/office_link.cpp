#include "platform/spreadsheet/calc/office_link.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/implbase1.hxx>
#include <csignal>
#include <cstring>
#include <map>

#include "platform/spreadsheet/calc/interrupt_hold.h"
#include "platform/spreadsheet/calc/uno_text.h"

namespace velmora::calc {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

OfficeLink::OfficeLink(std::chrono::milliseconds call_deadline)
    : call_deadline_(call_deadline), watchdog_([this] { WatchLoop(); }) {}

OfficeLink::~OfficeLink() {
  // An open run gives everything back before the link goes, under the
  // deadline still.
  try {
    sheet_run_.reset();
  } catch (...) {
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  watchdog_.join();
  DropProxies();
  Cut();
}

namespace {

// One link per pipe for the whole program. Two connections to one office
// would share their proxies (the runtime maps a remote object once per
// process), so a call could travel on a connection whose deadline nobody
// watches.
std::mutex registry_mutex;
std::map<std::string, std::weak_ptr<OfficeLink>> registry;

std::atomic<std::uint64_t> round_trips{0};

// Where the office's runtime puts the socket file of a named pipe: the
// first of /tmp and /var/tmp that the user may write, and a name made of
// the connecting user's id and the pipe's name.
std::string PipeSocketPath(const std::string& pipe_name) {
  const char* folder = access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
  return std::string(folder) + "/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe_name;
}

// False when something at the pipe's place belongs to someone else: the
// socket file, or the process that accepts on it. True when nothing is
// there (the connect then finds nothing listening).
bool PipeIsOurs(const std::string& pipe_name) {
  const std::string path = PipeSocketPath(pipe_name);
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISSOCK(info.st_mode) || info.st_uid != getuid()) return false;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool ours = true;  // a socket nobody listens on: nothing to fear
  if (connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ucred peer = {};
    socklen_t size = sizeof peer;
    ours = getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
  }
  close(probe);
  return ours;
}

// The pipe as the bridge uses it, counting the messages that arrive: the
// bridge reads each one as its header and then its body, and every call
// that waits for the office gets exactly one message back.
class CountingConnection final : public cppu::WeakImplHelper1<css::connection::XConnection> {
 public:
  explicit CountingConnection(Reference<css::connection::XConnection> inner)
      : inner_(std::move(inner)) {}
  sal_Int32 SAL_CALL read(css::uno::Sequence<sal_Int8>& bytes, sal_Int32 count) override {
    const sal_Int32 got = inner_->read(bytes, count);
    if (header_next_) round_trips.fetch_add(1, std::memory_order_relaxed);
    header_next_ = !header_next_;
    return got;
  }
  void SAL_CALL write(const css::uno::Sequence<sal_Int8>& bytes) override { inner_->write(bytes); }
  void SAL_CALL flush() override { inner_->flush(); }
  void SAL_CALL close() override { inner_->close(); }
  rtl::OUString SAL_CALL getDescription() override { return inner_->getDescription(); }

 private:
  Reference<css::connection::XConnection> inner_;
  bool header_next_ = true;  // only the bridge's reader thread reads
};

}  // namespace

InterruptHolds& Holds() {
  static InterruptHolds holds;
  return holds;
}

std::uint64_t OfficeLink::RoundTrips() { return round_trips.load(std::memory_order_relaxed); }

OfficeLink::ConnectResult OfficeLink::Connect(const std::string& pipe_name,
                                              std::chrono::milliseconds call_deadline,
                                              std::shared_ptr<OfficeLink>& link) {
  // A write on the pipe of an office that died raises SIGPIPE, which would
  // end the whole program; ignored, the write fails and the call reports
  // the office gone.
  static std::once_flag ignore_sigpipe;
  std::call_once(ignore_sigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });
  std::shared_ptr<OfficeLink> existing;
  {
    std::lock_guard<std::mutex> lock(registry_mutex);
    auto found = registry.find(pipe_name);
    if (found != registry.end()) existing = found->second.lock();
  }
  if (existing != nullptr && existing->Answers()) {
    // Its users share one watchdog: the shortest deadline asked for holds.
    {
      std::lock_guard<std::mutex> lock(existing->mutex_);
      existing->call_deadline_ = std::min(existing->call_deadline_, call_deadline);
    }
    link = std::move(existing);
    return ConnectResult::kConnected;
  }
  if (!PipeIsOurs(pipe_name)) return ConnectResult::kImpostor;
  // The link's threads (its watchdog, the bridge's reader and writer) are
  // made with the signals held and so never take them: a handler that
  // waits for a step to end must not stop the thread the step waits for.
  HeldInterrupts held;
  std::shared_ptr<OfficeLink> made(new OfficeLink(call_deadline));
  try {
    Reference<css::uno::XComponentContext> local = LocalContext();
    Reference<css::connection::XConnection>& connection = made->connection_;
    try {
      connection =
          css::connection::Connector::create(local)->connect("pipe,name=" + Utf16(pipe_name));
    } catch (const css::connection::NoConnectException&) {
      return ConnectResult::kNothingListens;
    }
    made->bridge_ = css::bridge::BridgeFactory::create(local)->createBridge(
        "", "urp", new CountingConnection(connection), nullptr);
  } catch (...) {
    return ConnectResult::kFailed;
  }
  SheetStatus status = made->Run([&] {
    made->context_.set(made->bridge_->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
    made->desktop_ = css::frame::Desktop::create(made->context_);
    return SheetStatus::kOk;
  });
  if (status != SheetStatus::kOk) return ConnectResult::kFailed;
  {
    std::lock_guard<std::mutex> lock(registry_mutex);
    registry[pipe_name] = made;
  }
  link = std::move(made);
  return ConnectResult::kConnected;
}

void OfficeLink::Arm() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++depth_;
    deadline_ = std::chrono::steady_clock::now() + call_deadline_;
  }
  wake_.notify_all();
}

void OfficeLink::Rearm() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    deadline_ = std::chrono::steady_clock::now() + call_deadline_;
  }
  wake_.notify_all();
}

void OfficeLink::Disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  --depth_;
}

void OfficeLink::WatchLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (depth_ == 0 || expired_) {
      wake_.wait(lock);
      continue;
    }
    wake_.wait_until(lock, deadline_);
    if (!stop_ && depth_ > 0 && !expired_ && std::chrono::steady_clock::now() >= deadline_) {
      expired_ = true;
      lock.unlock();
      // Cutting the connection releases the call that waits for an answer.
      Cut();
      lock.lock();
    }
  }
}

void OfficeLink::Cut() noexcept {
  // Closing the pipe ends the bridge's reader, which releases a call that
  // waits for an answer; disposing the bridge alone leaves it waiting.
  try {
    if (connection_.is()) connection_->close();
  } catch (...) {
  }
  try {
    Reference<css::lang::XComponent> bridge(bridge_, UNO_QUERY);
    if (bridge.is()) bridge->dispose();
  } catch (...) {
  }
}

void OfficeLink::DropProxies() noexcept {
  try {
    last_added_workbook.clear();
    documents_.clear();
    desktop_.clear();
    context_.clear();
  } catch (...) {
  }
}

SheetStatus OfficeLink::Lost() noexcept {
  gone_ = true;
  Cut();
  if (sheet_run_ != nullptr) sheet_run_->Forget();
  // The runtime keeps one proxy per remote object for the whole program:
  // while these live, a new connection to the same office would be handed
  // these dead ones.
  DropProxies();
  return SheetStatus::kOfficeGone;
}

bool OfficeLink::Answers() noexcept {
  if (gone_ || !context_.is()) return false;
  bool answered = false;
  Arm();
  try {
    context_->getServiceManager();
    answered = true;
  } catch (...) {
  }
  Disarm();
  std::lock_guard<std::mutex> lock(mutex_);
  return answered && !expired_;
}

SheetRun& OfficeLink::sheet_run() {
  if (sheet_run_ == nullptr) {
    // Its thread is made with the signals held, as the link's are.
    HeldInterrupts held;
    sheet_run_ = std::make_unique<SheetRun>(*this);
  }
  return *sheet_run_;
}

void OfficeLink::EndSheetRun() noexcept {
  if (sheet_run_ != nullptr) sheet_run_->End();
}

bool OfficeLink::AnsweredJustNow() const {
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  return !gone_ && now - last_answer_ns_.load() < 1000000000;
}

OfficeLink::DocumentFacts* OfficeLink::Facts(
    const Reference<css::sheet::XSpreadsheetDocument>& document, bool make) {
  for (DocumentFacts& facts : documents_) {
    if (facts.document.get() == document.get()) return &facts;
  }
  if (!make) return nullptr;
  if (documents_.size() >= 8) documents_.erase(documents_.begin());
  documents_.push_back(DocumentFacts{document, 0, 0, {}, {}});
  return &documents_.back();
}

OfficeLink::DocumentParts& OfficeLink::Parts(
    const Reference<css::sheet::XSpreadsheetDocument>& document) {
  return Facts(document, true)->parts;
}

bool OfficeLink::KnownEdges(const Reference<css::sheet::XSpreadsheetDocument>& document, int& rows,
                            int& columns) {
  DocumentFacts* facts = Facts(document, false);
  if (facts == nullptr || facts->rows <= 0) return false;
  rows = facts->rows;
  columns = facts->columns;
  return true;
}

void OfficeLink::RememberEdges(const Reference<css::sheet::XSpreadsheetDocument>& document,
                               int rows, int columns) {
  DocumentFacts* facts = Facts(document, true);
  facts->rows = rows;
  facts->columns = columns;
}

bool OfficeLink::KnownFormat(const Reference<css::sheet::XSpreadsheetDocument>& document,
                             const rtl::OUString& code, sal_Int32& key) {
  DocumentFacts* facts = Facts(document, false);
  if (facts == nullptr) return false;
  auto found = facts->formats.find(code);
  if (found == facts->formats.end()) return false;
  key = found->second;
  return true;
}

void OfficeLink::RememberFormat(const Reference<css::sheet::XSpreadsheetDocument>& document,
                                const rtl::OUString& code, sal_Int32 key) {
  Facts(document, true)->formats[code] = key;
}

rtl::OUString OfficeLink::SheetNamePrefix() {
  if (!sheet_name_prefix_.isEmpty()) return sheet_name_prefix_;
  // The office names a new sheet with a prefix of its own language or of
  // the user's settings and a number. A new hidden document shows the
  // prefix in its first sheet's name; it never becomes the current one.
  rtl::OUString prefix;
  try {
    css::uno::Sequence<css::beans::PropertyValue> hidden(1);
    hidden.getArray()[0].Name = "Hidden";
    hidden.getArray()[0].Value <<= true;
    Reference<css::lang::XComponent> probe =
        desktop_->loadComponentFromURL("private:factory/scalc", "_blank", 0, hidden);
    try {
      Reference<css::sheet::XSpreadsheetDocument> document(probe, UNO_QUERY_THROW);
      Reference<css::container::XIndexAccess> sheets(document->getSheets(), UNO_QUERY_THROW);
      Reference<css::container::XNamed> first(sheets->getByIndex(0), UNO_QUERY_THROW);
      prefix = first->getName();
    } catch (...) {
    }
    Reference<css::util::XCloseable> closeable(probe, UNO_QUERY);
    if (closeable.is()) closeable->close(true);
  } catch (...) {
  }
  sal_Int32 end = prefix.getLength();
  while (end > 0 && prefix[end - 1] >= '0' && prefix[end - 1] <= '9') --end;
  prefix = prefix.copy(0, end);
  if (prefix.isEmpty()) return "Sheet";
  sheet_name_prefix_ = prefix;
  return prefix;
}

}  // namespace velmora::calc
