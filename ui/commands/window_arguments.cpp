/*
 * Turns the window program's argument list into an action and builds the texts that go with it.
 * The parser stops at the first argument it can't accept and returns the folder just as typed;
 * main hands it to AbsoluteFolder only when it is not empty, so an empty folder keeps meaning the
 * stored one. Nothing here prints or exits: main does both.
 */
#include "ui/commands/window_arguments.h"

#include <cerrno>

#include "core/paths.h"
#include "platform/smb/share_address.h"
#include "platform/sys_error.h"
#include "ui/version.h"

namespace velmora {

WindowArguments ParseWindowArguments(const std::vector<std::string>& args) {
  WindowArguments parsed;
  // Clears a folder taken from an earlier argument, so that an error result carries none: with "a
  // b" the folder is already "a" when "b" fails.
  auto fail = [&parsed](std::string error) {
    parsed.action = WindowArguments::Action::kError;
    parsed.folder.clear();
    parsed.error = std::move(error);
    return parsed;
  };
  bool options_ended = false;
  bool have_folder = false;
  for (const std::string& arg : args) {
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    // A lone "-" has size 1 and passes as a folder; after "--" so does "-x", or a second "--".
    if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      // The count covers the folder too, so "--help docs" and "docs --help" both fail.
      if (args.size() != 1) return fail("オプション " + arg + " は単独で指定してください");
      if (arg == "--help" || arg == "-h") {
        parsed.action = WindowArguments::Action::kHelp;
        return parsed;
      }
      if (arg == "--version" || arg == "-V") {
        parsed.action = WindowArguments::Action::kVersion;
        return parsed;
      }
      return fail("不明なオプションです: " + arg);
    }
    if (have_folder) return fail("フォルダは一つだけ指定できます: " + arg);
    // Let through, an empty argument would look to main like no folder given and start on the
    // stored one.
    if (arg.empty()) return fail("フォルダが空です");
    parsed.folder = arg;
    have_folder = true;
  }
  return parsed;
}

std::string AbsoluteFolder(const std::string& folder, std::string& error) {
  if (IsShareAddress(folder)) {
    // A folder on a share, in the form listings show it.
    ShareAddress address;
    if (!ParseShareAddress(folder, address)) {
      error =
          "共有フォルダの場所が正しくありません (smb://サーバー/共有/フォルダ の形で指定します)";
      return "";
    }
    return ShownAddress(address);
  }
  std::string absolute;
  if (SysError failed = CleanPath(folder, absolute)) {
    error = "作業フォルダが分かりません: " + ErrorText(failed.error);
    return "";
  }
  return absolute;
}

std::string WindowHelpText() {
  return "使い方: velmora [FOLDER]\n"
         "       velmora --help | --version\n"
         "\n"
         "フォルダのファイル一覧を作るウィンドウを開く。\n"
         "\n"
         "  FOLDER         このフォルダを表示して始める (既定: 前回のフォルダ)\n"
         "                 共有フォルダは smb://サーバー/共有/フォルダ\n"
         "  -h, --help     この説明を表示して終わる\n"
         "  -V, --version  バージョンを表示して終わる\n"
         "\n"
         "終了状態: 0 正常、2 使い方の誤り\n";
}

std::string WindowVersionText() {
  return "velmora " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionRevision) + "\n";
}

std::string WindowUsageErrorText(const std::string& error) {
  return "velmora: " + error + "\n詳しくは velmora --help を見てください。\n";
}

std::string MissingDisplayText(const char* display, const char* wayland_display,
                               const char* qt_platform) {
  // getenv gives null for an unset variable, so the pointer is tested before its first character.
  for (const char* value : {display, wayland_display, qt_platform})
    if (value != nullptr && *value != '\0') return "";
  return "velmora: ウィンドウを開くにはディスプレイが要りますが、DISPLAY も WAYLAND_DISPLAY も"
         "ありません。ディスプレイなしでは velmora-cli を使ってください（velmora-cli --help）。\n";
}

}  // namespace velmora
