/*
 * Measures a process tree by reading text files under /proc. Descendants finds the tree from one
 * pass over all processes, and SampleTree and ThreadCpu then read each member again for its
 * figures. CPU times are totals since a process or thread began, so a cost is the difference of
 * two samples, which ThreadDelta and CpuByName work out. Processes may end between two reads;
 * those are left out rather than reported as errors.
 */
#include "ProcTree.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

struct Stat {
    pid_t ppid = 0;
    std::string name;
    double cpu = 0;
};

// Returns false when the process is gone or the line has no parenthesised name; `out` is then not
// filled.
bool ReadStat(pid_t pid, Stat& out)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The name may hold spaces and parentheses: it ends at the last ')'.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    out.name = line.substr(open + 1, close - open - 1);
    // Skips ") ", so field[0] is the state, field[1] the parent, field[11] utime and field[12]
    // stime.
    std::istringstream rest(line.substr(close + 2));
    std::string field[13];
    for (int i = 0; i < 13; ++i) rest >> field[i];  // state .. stime
    out.ppid = std::atoi(field[1].c_str());
    static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    // Both are in clock ticks: at 100 ticks a second, 250 + 50 gives 3.0 seconds.
    out.cpu = (std::atof(field[11].c_str()) + std::atof(field[12].c_str())) / tick;
    return true;
}

// Gives 0 when the file cannot be opened or has no Pss line, so such a process adds nothing to a
// sum.
long ReadPss(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "Pss:") {
            in >> value;
            return value;
        }
        // Drops the rest of the line, so that the next word read is again a key.
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

std::map<pid_t, Stat> AllStats()
{
    std::map<pid_t, Stat> all;
    if (DIR* dir = opendir("/proc")) {
        while (dirent* entry = readdir(dir)) {
            // Entries that are not processes, such as "self", convert to 0 and are skipped.
            const pid_t pid = std::atoi(entry->d_name);
            Stat stat;
            if (pid > 0 && ReadStat(pid, stat)) all[pid] = stat;
        }
        closedir(dir);
    }
    return all;
}

}  // namespace

std::vector<pid_t> Descendants(pid_t root)
{
    const auto all = AllStats();
    std::vector<pid_t> tree{root};
    // The list grows while it is walked, so children of children are found too; an index stays
    // valid when push_back reallocates, an iterator would not.
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, stat] : all)
            if (stat.ppid == tree[i]) tree.push_back(pid);
    return tree;
}

std::vector<ProcSample> SampleTree(pid_t root, bool withPss)
{
    std::vector<ProcSample> samples;
    for (pid_t pid : Descendants(root)) {
        Stat stat;
        if (!ReadStat(pid, stat)) continue;
        // PSS is read only on request, because it costs one more file per process.
        samples.push_back({pid, stat.name, stat.cpu, withPss ? ReadPss(pid) : 0});
    }
    return samples;
}

double TreeCpuSeconds(pid_t root)
{
    double sum = 0;
    for (const auto& s : SampleTree(root, false)) sum += s.cpuSeconds;
    return sum;
}

long TreePssKiB(pid_t root)
{
    long sum = 0;
    for (const auto& s : SampleTree(root, true)) sum += s.pssKiB;
    return sum;
}

std::map<std::string, double> ThreadCpu(pid_t root)
{
    std::map<std::string, double> byName;
    for (pid_t pid : Descendants(root)) {
        Stat process;
        if (!ReadStat(pid, process)) continue;
        const std::string base = "/proc/" + std::to_string(pid) + "/task";
        if (DIR* dir = opendir(base.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const pid_t tid = std::atoi(entry->d_name);
                // This drops "." and "..".
                if (tid <= 0) continue;
                std::ifstream in(base + "/" + entry->d_name + "/stat");
                std::string line;
                if (!std::getline(in, line)) continue;
                const auto open = line.find('('), close = line.rfind(')');
                std::istringstream rest(line.substr(close + 2));
                std::string field[13];
                for (int i = 0; i < 13; ++i) rest >> field[i];
                static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
                // The pid keeps two processes of one name apart; threads that share a name within
                // a process add up.
                byName[std::to_string(pid) + ":" + process.name + "/" + line.substr(open + 1, close - open - 1)] +=
                    (std::atof(field[11].c_str()) + std::atof(field[12].c_str())) / tick;
            }
            closedir(dir);
        }
    }
    return byName;
}

std::map<std::string, double> ThreadDelta(const std::map<std::string, double>& before,
                                          const std::map<std::string, double>& after)
{
    std::map<std::string, double> byName;
    for (const auto& [key, seconds] : after) {
        // A key missing from `before` counts from zero, and one missing from `after` is not
        // visited.
        const auto was = before.find(key);
        // Cuts the pid off, "12:app/worker" becoming "app/worker", so equal names from several
        // processes are summed.
        const std::string name = key.substr(key.find(':') + 1);
        byName[name] += seconds - (was == before.end() ? 0.0 : was->second);
    }
    return byName;
}

std::map<std::string, double> CpuByName(const std::vector<ProcSample>& before, const std::vector<ProcSample>& after)
{
    std::map<pid_t, double> start;
    for (const auto& s : before) start[s.pid] = s.cpuSeconds;
    std::map<std::string, double> byName;
    // Matched by pid, then summed by name: pid 10 going from 2.0 to 2.5 and a new pid 11 at 0.3,
    // both of one name, give 0.8.
    for (const auto& s : after) byName[s.name] += s.cpuSeconds - (start.count(s.pid) ? start[s.pid] : 0.0);
    return byName;
}

}  // namespace bench
