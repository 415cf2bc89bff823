#include "cli/cli_command.h"

#include "cli/sheets_command.h"

#include <unistd.h>

#include <charconv>
#include <map>

#include "copy/copy_tools.h"
#include "core/paths.h"
#include "core/session.h"
#include "output/all_file_list.h"
#include "output/html_page.h"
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
    "オプション (コマンドの後ならどこでも。-- で終わり):\n"
    "  --pattern P        ファイル名のパターン (既定 \"*.*\")\n"
    "  --days FROM TO     更新からの日数で制限する (FROM 日前から TO 日前まで)\n"
    "  --out FILE         書き出すファイル (既定: ページは tempHTML.html、\n"
    "                     一覧は標準出力)\n"
    "  --xlsx FILE        シートのコマンドで、自前の表計算ソフトに作ったブックを\n"
    "                     FILE に保存する (既定: 利用者の LibreOffice Calc に作る)\n"
    "\n"
    "終了状態: 0 すべて完了、1 飛ばしたものや報告があった、2 使い方の誤り\n";

namespace {

bool ParseInteger(const std::string& text, long long& value) {
  auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

struct CommandShape {
  std::size_t operands;
  bool takes_out;
  bool takes_xlsx = false;
};

const std::map<std::string, CommandShape>& Commands() {
  static const std::map<std::string, CommandShape> commands = {
      {"folder-page", {1, true}}, {"tree-page", {1, true}},
      {"list", {1, true}},        {"copy", {2, false}},
      {"copy-pages", {2, false}}, {"folder-sheet", {1, false, true}},
      {"tree-sheets", {1, false, true}}, {"list-sheet", {1, false, true}},
  };
  return commands;
}

void ReportSkips(const SkipList& skips, std::ostream& err) {
  for (const Skip& skip : skips.items())
    err << "飛ばしました: " << skip.path << ": " << skip.reason << "\n";
  if (!skips.empty())
    err << "読めなかったフォルダ・ファイル: " << skips.size() << " 件\n";
}

}  // namespace

std::string ParseCliArgs(const std::vector<std::string>& args,
                         CliOptions& options) {
  if (args.empty()) return "コマンドがありません";
  options.command = args[0];
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg == "--pattern") {
      if (i + 1 >= args.size()) return "--pattern には値が要ります";
      options.pattern = args[++i];
    } else if (!options_end && arg == "--days") {
      if (i + 2 >= args.size() || !ParseInteger(args[i + 1], options.day_from) ||
          !ParseInteger(args[i + 2], options.day_about))
        return "--days には整数を二つ指定します";
      options.days = true;
      i += 2;
    } else if (!options_end && arg == "--out") {
      if (i + 1 >= args.size()) return "--out には値が要ります";
      options.out = args[++i];
    } else if (!options_end && arg == "--xlsx") {
      if (i + 1 >= args.size()) return "--xlsx には値が要ります";
      options.xlsx = args[++i];
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      return "不明なオプション: " + arg;
    } else {
      options.operands.push_back(arg);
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
  return "";
}

int RunCli(const std::vector<std::string>& args, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    err << kCliHelp;
    return kExitDone;
  }
  CliOptions options;
  if (std::string problem = ParseCliArgs(args, options); !problem.empty()) {
    err << "velmora-cli: " << problem << "\n\n" << kCliHelp;
    return kExitUsage;
  }

  Session session;
  FolderView& view = session.view;
  std::string folder = CleanPath(options.operands[0]);
  if (int error = view.SetDir1Folder(folder); error != 0) {
    err << "フォルダを開けません: " << folder << ": " << ErrorText(error) << "\n";
    return kExitReported;
  }
  view.SetStrFilterText(options.pattern);
  if (options.days) {
    session.day.CheckBoxRule(1);
    session.day.SetDayFrom(options.day_from);
    session.day.SetDayAbout(options.day_about);
  }

  bool reported = false;
  const std::string& command = options.command;
  if (command == "folder-page" || command == "tree-page") {
    std::string page = options.out.empty() ? PagePath() : options.out;
    std::string problem = command == "folder-page"
                              ? MakeFolderPage(session, page)
                              : MakeTreePage(session, page);
    if (!problem.empty()) {
      err << problem << "\n";
      reported = true;
    }
  } else if (IsSheetsCommand(command)) {
    if (!options.xlsx.empty()) options.xlsx = CleanPath(options.xlsx);
    reported = RunSheetsCommand(options, session, err);
  } else if (command == "list") {
    AllFileList list;
    ListTree(session, list);
    SkipList unwritable;
    std::string problem;
    if (options.out.empty()) {
      auto sink = CreateStreamSink(STDOUT_FILENO, "標準出力");
      SaveFileList(list, *sink, unwritable);
      problem = sink->Finish();
    } else {
      problem = SaveFileListTo(list, options.out, unwritable);
    }
    for (const Skip& name : unwritable.items())
      err << "書けませんでした: " << name.path << ": " << name.reason << "\n";
    if (!problem.empty()) err << problem << "\n";
    reported = !problem.empty() || !unwritable.empty();
  } else {
    std::string dest = CleanPath(options.operands[1]);
    if (!RealFileSystem().IsRealFolder(dest)) {
      err << "コピー先のフォルダがありません: " << dest << "\n";
      return kExitReported;
    }
    AllFileList list;
    CopyReport report = RunCopyCommand(
        session, list,
        command == "copy" ? CopyKind::kListedFiles : CopyKind::kListedPages,
        dest, RealFileSystem(), RealFileCopier());
    err << report.Message() << "\n";
    reported = !report.failures.empty();
  }
  ReportSkips(session.skips, err);
  return reported || !session.skips.empty() ? kExitReported : kExitDone;
}

}  // namespace velmora
