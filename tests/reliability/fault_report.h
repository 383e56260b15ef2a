// The counts the preloaded stand-ins (interpose.cpp) write at the end of a
// whole-program run into the file CDA_FAULTS_REPORT names: "NAME COUNT" a line.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

inline std::map<std::string, int> fault_report_read(const std::filesystem::path& path)
{
    std::map<std::string, int> counts;
    std::ifstream in(path);
    std::string name;
    int value = 0;
    while (in >> name >> value)
        counts[name] = value;
    return counts;
}
