// The shell completions of velmora-cli: the bash one sourced into a real bash
// with bash-completion loaded, completing the way bash splits a command
// line; the fish one completing in a real fish; the zsh one found by zsh's
// compinit for velmora-cli.
#include <gtest/gtest.h>

#include <fstream>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::ProgramCall;
using testing::ProgramRun;
using testing::RunArgv;
using testing::RunProgram;
using testing::TempTree;

// Completes each line of stdin (words split at blanks and, as bash does, at
// "=") and prints the line, a tab and the sorted candidates.
constexpr const char* kHarness = R"sh(
source /usr/share/bash-completion/bash_completion
source "$1"
while IFS= read -r line; do
  COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=()
  read -ra parts <<<"$line"
  [[ $line == *' ' ]] && parts+=('')
  for w in "${parts[@]}"; do
    if [[ $w == --*=* ]]; then COMP_WORDS+=("${w%%=*}" '=' "${w#*=}"); else COMP_WORDS+=("$w"); fi
  done
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMPREPLY=()
  _velmora_cli velmora-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\t' "$line"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
  echo
done
)sh";

// A single bash process completes the whole table, so the test starts one program and compares one
// text.
TEST(Completion, CommandsOptionsEncodingsAndFolders) {
  TempTree tree;
  tree.MakeFolder("work/Alpha");
  tree.MakeFolder("work/Beta");
  // A plain file beside the two folders shows which positions take folders only: it may appear
  // after --out, but not where the command wants a folder.
  tree.MakeFile("work/afile");
  // The harness lies outside work, the folder completed in, so it can't turn up as a candidate.
  std::string harness = tree.MakeFile("harness.sh", kHarness);
  struct Case {
    const char* line;
    const char* candidates;
  };
  // Candidates are sorted and each ends in a blank, because the harness turns sort's newlines into
  // blanks; an empty text means none were offered. "velmora-cli list Alpha --encoding=u" reaches
  // the completion as six words, the last three "--encoding", "=" and "u", so COMP_CWORD is 5 and
  // the previous word is "=", not the option.
  const std::vector<Case> cases = {
      {"velmora-cli ",
       "copy copy-pages folder-page folder-sheet list list-sheet tree-page tree-sheets "},
      {"velmora-cli li", "list list-sheet "},
      {"velmora-cli -", "--help --version "},
      {"velmora-cli list ", "Alpha Beta "},
      {"velmora-cli list A", "Alpha "},
      {"velmora-cli list Alpha ", ""},
      {"velmora-cli list Alpha --e", "--encoding --exclude "},
      {"velmora-cli list Alpha --encoding ", "cp932 utf-8-bom "},
      {"velmora-cli list Alpha --encoding=u", "utf-8-bom "},
      {"velmora-cli tree-page Alpha --o", "--one-file-system --out "},
      {"velmora-cli list-sheet Alpha --x", "--xlsx "},
      {"velmora-cli copy Alpha --",
       "--authentication-file --days --exclude --help --one-file-system --pattern "
       "--threads --version "},
      {"velmora-cli copy Alpha ", "Alpha Beta "},
      {"velmora-cli copy Alpha Beta ", ""},
      {"velmora-cli copy --pattern *.htm Alpha ", "Alpha Beta "},
      {"velmora-cli list --pattern=*.htm ", "Alpha Beta "},
      {"velmora-cli list --days 1 ", ""},
      {"velmora-cli list --days 1 2 ", "Alpha Beta "},
      {"velmora-cli list --days=1 ", ""},
      {"velmora-cli list --days=1 2 ", "Alpha Beta "},
      {"velmora-cli list --threads ", ""},
      {"velmora-cli list --out ", "Alpha Beta afile "},
      {"velmora-cli list -- ", "Alpha Beta "},
      {"velmora-cli list -- -", ""},
  };
  std::string input;
  // Each line needs its newline, the last one too: read fails on an unfinished line and the loop
  // would drop that case.
  for (const Case& c : cases) input += std::string(c.line) + "\n";
  std::string input_path = tree.MakeFile("input.txt", input);
  ProgramCall call;
  // Words after the -c script become $0, $1 and $2, so paths need no quoting inside it. The inner
  // bash runs the harness with the completion as its $1 and the cases as stdin.
  call.argv = {"bash",    "-c", "exec bash \"$0\" \"$1\" < \"$2\"", harness, VELMORA_COMPLETION,
               input_path};
  call.cwd = tree.Path("work");
  ProgramRun run = RunProgram(call);
  // The harness loop ends on echo, so a wrong candidate leaves the status at 0 and shows only in
  // the comparison below.
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected;
  // Mirrors the harness's printing, for example "velmora-cli li", a tab, "list list-sheet " and a
  // newline.
  for (const Case& c : cases) expected += std::string(c.line) + "\t" + c.candidates + "\n";
  EXPECT_EQ(run.out, expected);
}

// fish splits the line itself through complete -C, so this test needs no harness, only a script
// with one pipeline per case.
TEST(Completion, FishCompletesCommandsOptionsEncodingsAndFolders) {
  TempTree tree;
  tree.MakeFolder("work/Alpha");
  tree.MakeFolder("work/Beta");
  tree.MakeFile("work/afile");
  struct Case {
    const char* line;
    const char* candidates;
  };
  // Unlike in the bash table, folders carry a trailing slash here.
  const std::vector<Case> cases = {
      {"velmora-cli ",
       "copy copy-pages folder-page folder-sheet list list-sheet tree-page tree-sheets "},
      {"velmora-cli li", "list list-sheet "},
      {"velmora-cli list ", "Alpha/ Beta/ "},
      {"velmora-cli list Alpha --e", "--encoding --exclude "},
      {"velmora-cli list Alpha --encoding ", "cp932 utf-8-bom "},
      {"velmora-cli tree-page Alpha --o", "--one-file-system --out "},
      {"velmora-cli list-sheet Alpha --x", "--xlsx "},
      {"velmora-cli copy Alpha --",
       "--authentication-file --days --exclude --help --one-file-system --pattern --threads "
       "--version "},
      {"velmora-cli list --out ", "Alpha/ Beta/ afile "},
      {"velmora-cli list --authentication-file ", "Alpha/ Beta/ afile "},
  };
  // Each line's candidates (the words before a tab), sorted, on one line.
  std::string script = "source $argv[1]\n";
  for (const Case& c : cases) {
    // The case line stands in fish single quotes, so it must not hold a single quote itself. The
    // doubled backslash leaves \t for the regex to read as a tab.
    script += std::string("complete -C '") + c.line +
              "' | string replace -r '\\t.*' '' | sort | string join ' '\n";
  }
  ProgramCall call;
  // The word after the script becomes $argv[1], which the script sources first; --no-config keeps
  // the user's own fish setup out of the result.
  call.argv = {"fish", "--no-config", "-c", script, VELMORA_FISH_COMPLETION};
  call.cwd = tree.Path("work");
  // fish keeps its history and variables below these.
  call.env = {{"HOME", tree.Path("")},
              {"XDG_CONFIG_HOME", tree.Path("config")},
              {"XDG_DATA_HOME", tree.Path("data")}};
  ProgramRun run = RunProgram(call);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected;
  for (const Case& c : cases) {
    std::string words = c.candidates;
    // string join puts blanks between words but none after the last, so the table's final blank
    // goes. pop_back needs a non-empty text, so every case here must have a candidate.
    words.pop_back();
    expected += words + "\n";
  }
  EXPECT_EQ(run.out, expected);
}

TEST(Completion, ZshFindsTheCompletionForVelmoraCli) {
  TempTree tree;
  std::string folder = VELMORA_ZSH_COMPLETION;
  // fpath holds folders, so the file name and its slash are cut off; a path without a slash would
  // make erase throw.
  folder.erase(folder.rfind('/'));
  // With -n zsh parses the file without running it, so this checks syntax alone.
  ProgramRun run = RunArgv({"zsh", "-n", VELMORA_ZSH_COMPLETION});
  EXPECT_EQ(run.status, 0) << run.err;
  // -f skips the user's startup files, and the folder goes first in fpath to win over an installed
  // completion. -u stops compinit from asking about folder ownership, which would need an answer,
  // and -d keeps its dump in the temporary tree.
  run = RunArgv({"zsh", "-f", "-c",
                 "fpath=(\"$1\" $fpath); autoload -Uz compinit; compinit -u -d \"$2\"; "
                 "print -r -- $_comps[velmora-cli]",
                 "zsh", folder, tree.Path("zcompdump")});
  EXPECT_EQ(run.status, 0) << run.err;
  // _comps maps a command to its completion function, so an unregistered command would print just
  // an empty line.
  EXPECT_EQ(run.out, "_velmora-cli\n");
}

}  // namespace
}  // namespace velmora
