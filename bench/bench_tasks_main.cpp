// cda_bench_tasks: the loops cda_bench runs and counts (open, floor, read, dts).
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_tasks.h"
#include "framework/framework_host.h"

// Picks one loop by the first argument and returns its result as the exit status, or prints the
// usage and returns 2. The open and read tasks come back to bench_load_plugin with argv[0]; it
// registers the codecs and then loads the plug-in that lies beside the program.
bool bench_load_plugin(const char* program)
{
    std::string folder = program;
    const size_t slash = folder.rfind('/');
    // "build/cda_bench_tasks" leads to "build/cda.plg"; a name without a slash leads to the
    // current folder.
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    const std::string plugin = folder + "/cda.plg";
    avcodec_register_all();
    host_plugin* loaded = nullptr;
    char error[512] = "";
    if (host_load_plugin(plugin.c_str(), &loaded, error, sizeof error) < 0) {
        std::fprintf(stderr, "cda_bench_tasks: cannot load %s: %s\n", plugin.c_str(), error);
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    // An empty word matches no task, so a call without arguments reaches the usage text.
    const char* task = argc > 1 ? argv[1] : "";
    if (std::strcmp(task, "open") == 0)
        return bench_task_open(argc, argv);
    if (std::strcmp(task, "floor") == 0)
        return bench_task_floor(argc, argv);
    if (std::strcmp(task, "read") == 0)
        return bench_task_read(argc, argv);
    if (std::strcmp(task, "dts") == 0)
        return bench_task_dts(argc, argv);
    std::fprintf(stderr,
                 "usage: cda_bench_tasks open TRACK COUNT | floor IMAGE.cue COUNT | read TRACK | dts STREAM\n"
                 "(drive letters are mapped with CDA_DRIVE_X=IMAGE.cue)\n");
    return 2;
}
