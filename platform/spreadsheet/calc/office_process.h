#pragma once
// Starting and ending office processes. An office is started in a session
// of its own, so that it outlives a program that is stopped from a terminal
// and so that its helper processes (the office is a launcher with the real
// office as its child) form one process group that can be ended together.
#include <chrono>
#include <string>
#include <vector>

namespace velmora::calc {

// Runs program (searched in PATH) with args, stdin from /dev/null and
// stdout and stderr appended to log_path (/dev/null when empty); no other
// descriptor is passed on. Returns 0 and the new process id, or an errno.
// extra_env entries ("NAME=value") replace those of the same name.
int SpawnOffice(const std::string& program, const std::vector<std::string>& args,
                const std::string& log_path, int& pid,
                const std::vector<std::string>& extra_env = {});

// Looks without waiting whether the process has ended; reaps it when it is
// a child of this program. exit_code gets its exit status (128 + signal
// for a killed one; -1 when it is no child of this program).
bool ProcessEnded(int pid, int& exit_code);

// Waits until the process and every process of its group have ended, at
// most timeout. True when they have.
bool WaitForGroupEnd(int pid, std::chrono::milliseconds timeout);

// Kills the process group that pid leads (SIGKILL) and waits for it.
void KillGroup(int pid);

// The paths of the Unix sockets that the processes of the group pid leads
// hold, as /proc/net/unix names them: the office's own instance socket in
// /tmp, which a killed office leaves behind and whose name the office
// derives from its profile.
std::vector<std::string> GroupSocketPaths(int pid);

// Removes each path that is still a socket of this user with nobody
// accepting on it.
void RemoveDeadSockets(const std::vector<std::string>& paths);

// The live processes of the group that pid leads, less pid itself: the
// office proper below its launcher.
std::vector<int> OfficeProcesses(int pid);

}  // namespace velmora::calc
