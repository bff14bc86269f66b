// A process and all its descendants, as /proc shows them: CPU time and PSS.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct ProcSample {
    pid_t pid;
    std::string name;
    double cpuSeconds;  // utime + stime
    long pssKiB;
};

std::vector<pid_t> Descendants(pid_t root);  // root first
std::vector<ProcSample> SampleTree(pid_t root, bool withPss);
double TreeCpuSeconds(pid_t root);
long TreePssKiB(pid_t root);
// CPU seconds per "pid:process/thread" over the tree (threads of one name
// summed); see ThreadDelta.
std::map<std::string, double> ThreadCpu(pid_t root);
// Per "process/thread" name, the CPU between two ThreadCpu samples; only
// processes present in both count, so one that exits in between is no
// negative figure.
std::map<std::string, double> ThreadDelta(const std::map<std::string, double>& before,
                                          const std::map<std::string, double>& after);
// CPU seconds per process name between two samples (new processes count
// from zero).
std::map<std::string, double> CpuByName(const std::vector<ProcSample>& before, const std::vector<ProcSample>& after);

}  // namespace bench
