#include "cli/cli_command.h"

#include <unistd.h>

#include <charconv>
#include <map>

#include "cli/share_sign_in.h"
#include "cli/sheets_command.h"
#include "copy/copy_tools.h"
#include "copy/share_copy.h"
#include "core/error_message.h"
#include "core/paths.h"
#include "core/session.h"
#include "output/all_file_list.h"
#include "output/html_page.h"
#include "platform/smb/share_address.h"
#include "platform/sys_error.h"
#include "platform/user_folders.h"

namespace velmora {

const char* const kCliHelp =
    "使い方: velmora-cli コマンド フォルダ [コピー先] [オプション]\n"
    "\n"
    "コマンド:\n"
    "  folder-page FOLDER      フォルダのリンクページを書く\n"
    "  tree-page FOLDER        フォルダとサブフォルダのリンクページを書く\n"
    "  list FOLDER             フォルダとサブフォルダの全ファイル一覧を書く\n"
    "  copy FOLDER DEST        一覧のファイルを DEST にコピーする\n"
    "  copy-pages FOLDER DEST  一覧の保存ページを関連フォルダとともにコピーする\n"
    "  folder-sheet FOLDER     フォルダのシートを表計算ソフトに作る\n"
    "  tree-sheets FOLDER      フォルダとサブフォルダごとのシートを作る\n"
    "  list-sheet FOLDER       全ファイル一覧のシートを作る\n"
    "\n"
    "オプション (コマンドの後ならどこでも。--オプション=値 とも書ける。-- で終わり):\n"
    "  --pattern P        ファイル名のパターン (既定 \"*.*\")\n"
    "  --days FROM TO     更新からの日数で制限する (FROM 日前から TO 日前まで)\n"
    "  --out FILE         書き出すファイル (既定: ページは tempHTML.html、\n"
    "                     一覧は標準出力)\n"
    "  --xlsx FILE        シートのコマンドで、表計算ソフトを使わずにブックを FILE に\n"
    "                     書く (- は標準出力。既定: 利用者の LibreOffice Calc に作る)\n"
    "  --exclude P        名前が P に合うファイルとフォルダを除き、そのフォルダには\n"
    "                     入らない (何度でも指定できる。開始フォルダは除かない)\n"
    "  --one-file-system  開始フォルダと別のファイルシステムのフォルダには入らない\n"
    "  --threads N        フォルダを読むスレッドの数 (1 以上。既定: コアの数、\n"
    "                     共有フォルダでは 16)\n"
    "  --encoding E       list の一覧の文字コード: utf-8-bom または cp932\n"
    "                     (既定: ファイル名のバイトのまま)\n"
    "  --authentication-file F\n"
    "                     共有フォルダ (smb://サーバー/共有/フォルダ) にサインインする\n"
    "                     利用者名とパスワードのファイル (smbclient と同じ形式)\n"
    "  -h, --help         この説明を表示して終わる\n"
    "  -V, --version      版を表示して終わる\n"
    "\n"
    "終了状態: 0 すべて完了、1 飛ばしたものや報告があった、2 使い方の誤り\n";

std::string CliVersionLine() { return std::string("velmora-cli ") + VELMORA_VERSION; }

namespace {

// More walk threads than this only cost memory.
constexpr long long kMaxThreads = 1024;

bool ParseInteger(const std::string& text, long long& value) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

// How a command ended: kNotStarted is a failure before any walk (nothing
// read, so no skips to report).
enum class Outcome { kDone, kReported, kNotStarted };

// What a command works with once the session is set to its folder, pattern
// and day window: the cleaned destination folder and workbook path.
struct CommandRun {
  CliOptions& options;
  Session& session;
  const std::string& dest;
  const std::string& xlsx;
  std::ostream& err;
  // The share's file system when an operand is a share, else nullptr.
  SmbFileSystem* share_fs;
};

using CommandBody = Outcome (*)(CommandRun& run);

// A command's shape: how many operands it takes, which of the options that
// belong to some commands only it accepts, and what runs it. A new command
// is one more row of Commands().
struct CommandShape {
  std::size_t operands;
  bool takes_out = false;
  bool takes_xlsx = false;
  bool takes_encoding = false;
  // The batch read-ahead: nothing waits on each folder but the writing.
  // The sheets wait on the office, so they keep the default.
  bool batch_ahead = true;
  // The command walks the tree from the folder, whose first read is then
  // the walk's: the folder is only checked before.
  bool walks = false;
  CommandBody run = nullptr;
};

Outcome Reported(bool reported) { return reported ? Outcome::kReported : Outcome::kDone; }

Outcome WritePage(CommandRun& run, std::string (*make)(Session&, const std::string&)) {
  std::string page = run.options.out.empty() ? PagePath() : run.options.out;
  std::string problem = make(run.session, page);
  if (!problem.empty()) run.err << problem << "\n";
  return Reported(!problem.empty());
}

Outcome WriteList(CommandRun& run) {
  const CliOptions& options = run.options;
  SkipList unwritable;
  ListEncoding encoding =
      options.encoding.empty() ? ListEncoding::kBytes : *ParseListEncoding(options.encoding);
  std::string problem;
  // Written as the walk goes: standard output gets each folder's lines in
  // their turn, and a file is still written whole or not at all.
  if (options.out.empty()) {
    auto sink = CreateStreamSink(STDOUT_FILENO, "標準出力");
    WriteTreeList(run.session, *sink, unwritable, encoding);
    if (SysError error = sink->Finish()) problem = SysErrorText(error);
  } else {
    auto sink = CreateTextFile(options.out);
    WriteTreeList(run.session, *sink, unwritable, encoding);
    if (SysError error = sink->Finish())
      problem = std::string(kListSaveFailMessage) + "\n" + SysErrorText(error);
  }
  if (!unwritable.empty())
    run.err << FormatSkips(unwritable, {.line_prefix = "書けませんでした: "}) << "\n";
  if (!problem.empty()) run.err << problem << "\n";
  return Reported(!problem.empty() || !unwritable.empty());
}

Outcome CopyListed(CommandRun& run, CopyKind kind) {
  AllFileList list;
  if (run.share_fs != nullptr) {
    CopyReport report = RunShareCopyCommand(run.session, list, kind, run.dest, *run.share_fs);
    run.err << report.Message() << "\n";
    return Reported(!report.Clean());
  }
  // Found as the copies will find it: a link followed only where the
  // kernel's guard for shared folders would follow it.
  UniqueFd dest_fd;
  FileIdentity dest_identity;
  if (SysError error = OpenDestinationFolder(run.dest, dest_fd, dest_identity)) {
    run.err << "コピー先のフォルダがありません: " << SysErrorText(error) << "\n";
    return Outcome::kNotStarted;
  }
  CopyReport report =
      RunCopyCommand(run.session, list, kind, run.dest, RealFileSystem(), RealFileCopier());
  run.err << report.Message() << "\n";
  return Reported(!report.Clean());
}

Outcome IntoSheets(CommandRun& run, SheetCommand which) {
  // "-" is the standard output, as for --out.
  if (!run.options.xlsx.empty() && run.options.xlsx != "-") run.options.xlsx = run.xlsx;
  return Reported(RunSheetsCommand(which, run.options, run.session, run.err));
}

// The shapes the commands come in.
CommandShape PageShape(CommandBody run, bool walks) {
  return {.operands = 1, .takes_out = true, .walks = walks, .run = run};
}
CommandShape CopyShape(CommandBody run) { return {.operands = 2, .walks = true, .run = run}; }
CommandShape SheetsShape(CommandBody run) {
  return {.operands = 1, .takes_xlsx = true, .batch_ahead = false, .run = run};
}

const std::map<std::string, CommandShape>& Commands() {
  static const std::map<std::string, CommandShape> commands = {
      {"folder-page",
       PageShape([](CommandRun& run) { return WritePage(run, MakeFolderPage); }, false)},
      {"tree-page",
       PageShape([](CommandRun& run) { return WritePage(run, MakeTreePageAsWalked); }, true)},
      {"list",
       {.operands = 1, .takes_out = true, .takes_encoding = true, .walks = true, .run = WriteList}},
      {"copy", CopyShape([](CommandRun& run) { return CopyListed(run, CopyKind::kListedFiles); })},
      {"copy-pages",
       CopyShape([](CommandRun& run) { return CopyListed(run, CopyKind::kListedPages); })},
      {"folder-sheet",
       SheetsShape([](CommandRun& run) { return IntoSheets(run, SheetCommand::kFolder); })},
      {"tree-sheets",
       SheetsShape([](CommandRun& run) { return IntoSheets(run, SheetCommand::kTree); })},
      {"list-sheet",
       SheetsShape([](CommandRun& run) { return IntoSheets(run, SheetCommand::kList); })},
  };
  return commands;
}

void ReportSkips(const SkipList& skips, std::ostream& err) {
  if (skips.empty()) return;
  err << FormatSkips(
             skips,
             {.line_prefix = "飛ばしました: ",
              .footer = "読めなかったフォルダ・ファイル: " + std::to_string(skips.size()) + " 件"})
      << "\n";
}

// The options that take values, and how many.
const std::map<std::string, int>& ValueOptions() {
  static const std::map<std::string, int> options = {
      {"--pattern", 1}, {"--days", 2},    {"--out", 1},      {"--xlsx", 1},
      {"--exclude", 1}, {"--threads", 1}, {"--encoding", 1}, {"--authentication-file", 1},
  };
  return options;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }
bool IsVersion(const std::string& arg) { return arg == "--version" || arg == "-V"; }

// Stores the values of one option; returns "" or what is wrong.
std::string TakeOption(const std::string& name, const std::vector<std::string>& values,
                       CliOptions& options) {
  if (name == "--pattern") {
    options.pattern = values[0];
  } else if (name == "--days") {
    if (!ParseInteger(values[0], options.day_from) || !ParseInteger(values[1], options.day_about))
      return "--days には整数を二つ指定します";
    options.days = true;
  } else if (name == "--out" || name == "--xlsx") {
    // An empty name would silently mean the default target.
    if (values[0].empty()) return name + " にはファイル名が要ります";
    (name == "--out" ? options.out : options.xlsx) = values[0];
  } else if (name == "--exclude") {
    options.excludes.push_back(values[0]);
  } else if (name == "--threads") {
    long long threads = 0;
    if (!ParseInteger(values[0], threads) || threads < 1 || threads > kMaxThreads)
      return "--threads には 1 から " + std::to_string(kMaxThreads) + " までの整数を指定します";
    options.threads = static_cast<unsigned>(threads);
  } else if (name == "--authentication-file") {
    if (values[0].empty()) return name + " にはファイル名が要ります";
    options.authentication_file = values[0];
  } else if (name == "--encoding") {
    if (!ParseListEncoding(values[0])) return "--encoding には utf-8-bom か cp932 を指定します";
    options.encoding = values[0];
  }
  return "";
}

// True when a share address names a user (user[:password]@server).
bool HoldsSignIn(const std::string& address) {
  std::size_t start = address.starts_with("smb://") ? 6 : 2;
  std::size_t end = address.find_first_of("/\\", start);
  return address.find('@', start) < (end == std::string::npos ? address.size() : end);
}

}  // namespace

std::string ParseCliArgs(const std::vector<std::string>& args, CliOptions& options) {
  if (args.empty()) return "コマンドがありません";
  if (IsHelp(args[0])) {
    options.help = true;
    return "";
  }
  if (IsVersion(args[0])) {
    options.version = true;
    return "";
  }
  options.command = args[0];
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      options.operands.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (IsHelp(arg)) {
      options.help = true;
      return "";
    } else if (IsVersion(arg)) {
      options.version = true;
      return "";
    } else if (arg == "--one-file-system") {
      options.one_file_system = true;
    } else {
      // --name value or --name=value; --days takes a second value after it.
      std::size_t equals = arg.find('=');
      std::string name = arg.substr(0, equals);
      auto option = ValueOptions().find(name);
      if (option == ValueOptions().end()) {
        if (name == "--one-file-system") return name + " は値をとりません";
        return "不明なオプション: " + arg;
      }
      std::vector<std::string> values;
      if (equals != std::string::npos) values.push_back(arg.substr(equals + 1));
      while (values.size() < static_cast<std::size_t>(option->second)) {
        if (i + 1 >= args.size())
          return name + (option->second == 1 ? " には値が要ります" : " には値が二つ要ります");
        values.push_back(args[++i]);
      }
      if (std::string problem = TakeOption(name, values, options); !problem.empty()) return problem;
    }
  }
  auto shape = Commands().find(options.command);
  if (shape == Commands().end()) return "不明なコマンド: " + options.command;
  if (options.operands.size() != shape->second.operands)
    return "フォルダの数が違います: " + options.command;
  if (!options.out.empty() && !shape->second.takes_out)
    return "--out は " + options.command + " には使えません";
  if (!options.xlsx.empty() && !shape->second.takes_xlsx)
    return "--xlsx は " + options.command + " には使えません";
  if (!options.encoding.empty() && !shape->second.takes_encoding)
    return "--encoding は list にだけ使えます";
  return "";
}

namespace {

// The walk's options, the read-ahead the command's shape asks for and the
// excluded names.
void SetWalk(const CliOptions& options, const CommandShape& shape, Session& session) {
  session.walk.threads = options.threads;  // 0: one per core
  session.walk.one_file_system = options.one_file_system;
  if (shape.batch_ahead) {
    session.walk.ahead_folders = kBatchAheadFolders;
    session.walk.ahead_bytes = kBatchAheadBytes;
  }
  FolderView::Excludes excludes;
  for (const std::string& exclude : options.excludes) excludes.emplace_back(exclude);
  session.view.SetExcludes(std::move(excludes));
}

// The share file system when an operand is a share address (nullptr when
// none is); returns kExitDone or the exit status of a refused operand.
int OpenShare(const CliOptions& options, std::unique_ptr<SmbFileSystem>& share_fs,
              std::ostream& err) {
  for (const std::string& operand : options.operands) {
    if (!IsShareAddress(operand)) continue;
    if (HoldsSignIn(operand)) {
      // Never echoed: it may hold a password.
      err << "velmora-cli: 共有フォルダの場所に利用者名やパスワードは書けません。"
             "--authentication-file を使います。\n";
      return kExitUsage;
    }
    if (ShareAddress address; !ParseShareAddress(operand, address)) {
      err << "velmora-cli: 共有フォルダの場所が正しくありません: " << operand << "\n"
          << "smb://サーバー/共有/フォルダ の形で指定します。\n";
      return kExitUsage;
    }
    if (share_fs) continue;
    std::string problem;
    share_fs = MakeCliShareFileSystem(options.authentication_file, problem);
    if (!share_fs) {
      err << problem << "\n";
      return kExitReported;
    }
  }
  return kExitDone;
}

// The folder, the destination and the workbook path made absolute and
// clean (a share address in the form it is shown); those not given stay
// empty.
SysError CleanOperands(const CliOptions& options, std::string& folder, std::string& dest,
                       std::string& xlsx) {
  for (auto [given, cleaned] :
       {std::pair{&options.operands[0], &folder},
        std::pair{options.operands.size() > 1 ? &options.operands[1] : nullptr, &dest},
        std::pair{options.xlsx.empty() ? nullptr : &options.xlsx, &xlsx}}) {
    if (given == nullptr) continue;
    if (ShareAddress address; ParseShareAddress(*given, address)) {
      *cleaned = ShownAddress(address);
      continue;
    }
    if (SysError error = CleanPath(*given, *cleaned)) return error;
  }
  return SysError::Ok();
}

void SetFilters(const CliOptions& options, Session& session) {
  session.view.SetStrFilterText(options.pattern);
  if (options.days) {
    session.day.CheckBoxRule(1);
    session.day.SetDayFrom(options.day_from);
    session.day.SetDayAbout(options.day_about);
  }
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CliOptions options;
  if (std::string problem = ParseCliArgs(args, options); !problem.empty()) {
    err << "velmora-cli: " << problem << "\n"
        << "使い方は velmora-cli --help で表示できます。\n";
    return kExitUsage;
  }
  if (options.help) {
    out << kCliHelp;
    return kExitDone;
  }
  if (options.version) {
    out << CliVersionLine() << "\n";
    return kExitDone;
  }
  const CommandShape& shape = Commands().at(options.command);
  // A folder on a share is read through the share's own file system.
  std::unique_ptr<SmbFileSystem> share_fs;
  if (int status = OpenShare(options, share_fs, err); status != kExitDone) return status;
  bool share_start = IsShareAddress(options.operands[0]);
  // A share is one file system: nothing to keep apart.
  if (share_start) options.one_file_system = false;
  Session session(share_start ? static_cast<FileSystem&>(*share_fs) : RealFileSystem());
  SetWalk(options, shape, session);
  std::string folder;
  std::string dest;
  std::string xlsx;
  if (SysError error = CleanOperands(options, folder, dest, xlsx)) {
    err << "作業フォルダが読めません: " << ErrorText(error.error) << "\n";
    return kExitReported;
  }
  FolderView& view = session.view;
  if (int error = shape.walks ? view.SetDir1ToWalk(folder) : view.SetDir1Folder(folder);
      error != 0) {
    err << "フォルダを開けません: " << SysErrorText(SysError::Of(error, folder)) << "\n";
    return kExitReported;
  }
  SetFilters(options, session);

  CommandRun run{options, session, dest, xlsx, err, share_fs.get()};
  Outcome outcome = shape.run(run);
  if (outcome == Outcome::kNotStarted) return kExitReported;
  ReportSkips(session.skips, err);
  return outcome == Outcome::kReported || !session.skips.empty() ? kExitReported : kExitDone;
}

}  // namespace velmora
