// Processes of our own programs: started from an argument vector (never
// through a shell), their standard input optionally fed from a buffer, and
// held through a pidfd so that liveness, waiting and termination reach the
// process that was meant even after its id was reused.
//
//   velproc::Process p;
//   std::string secret = "pw\n";
//   if (p.Start({"/opt/velmora/roomhop", "4242", ...}, &secret)) ...
//   p.Alive(); p.Wait(1000); p.Terminate();
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velproc {

class Process {
public:
    Process() = default;
    ~Process();  // lets go of the handle; the process runs on
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts argv[0] (a path; a bare name is searched in PATH) with argv.
    // input: written to the child's standard input, which is then closed
    // (NULL: the child shares ours). FALSE when it could not start.
    // env: "NAME=value" settings that the child gets in place of, or
    // beside, the ones it inherits.
    bool Start(const std::vector<std::string>& argv, const std::string* input = nullptr,
               const std::vector<std::string>* env = nullptr);
    // Lets go of a child this object started, which runs on: its end is
    // collected when it comes, so that it leaves no zombie behind while
    // this program runs (letting go otherwise keeps it until the end).
    void Detach();
    // Takes a handle to a running process by its id; FALSE when none runs.
    bool Open(pid_t pid);
    bool IsOpen() const { return m_fd >= 0; }
    pid_t Pid() const { return m_pid; }
    // TRUE while the process has not ended.
    bool Alive() const;
    // Waits up to ms milliseconds (real time) for the end; TRUE when ended.
    bool Wait(int ms) const;
    // Ends the process (SIGKILL); FALSE when it had ended or cannot be signalled.
    bool Terminate() const;
    // The program file the process runs, "" when it cannot be read.
    std::string ExePath() const;
    void Close();

private:
    int m_fd = -1;
    pid_t m_pid = 0;
    bool m_child = false;
};

}  // namespace velproc
