// headless cpu-vectors [--skip FILE] [--native-cpu] PATH...
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "cpu_vector_runner.h"

// Parses the options and paths, then sends each path's CPU test vectors through
// cpu_vectors_run_path, with all the paths sharing one totals record. The whole command line is
// read before anything runs, so a --skip or --native-cpu placed after a path still applies to it.
// Usage errors, a skip file that fails to read and an unavailable native core return 2 before the
// first vector.
int cmd_cpu_vectors(int argc, char** argv) {
    std::vector<CpuVectorSkip> skips;
    std::vector<const char*> paths;
    bool native = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--native-cpu") == 0) {
            native = true;
            continue;
        }
        if (strcmp(argv[i], "--skip") == 0 && i + 1 < argc) {
            std::string error;
            if (!cpu_vectors_read_skips(argv[++i], &skips, &error)) {
                fprintf(stderr, "cpu-vectors: %s\n", error.c_str());
                return 2;
            }
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.empty()) {
        fprintf(stderr, "usage: headless cpu-vectors [--skip FILE] [--native-cpu] PATH...\n");
        return 2;
    }
    if (native && !cpu_vectors_native_available()) {
        fprintf(stderr, "cpu-vectors: --native-cpu: this program has no native 65c816 core (the ARM build's headless-fast has)\n");
        return 2;
    }
    CpuVectorTotals totals;
    // Records trouble that the failure count need not show, such as a path stat cannot find. The
    // loop goes on to the remaining paths, and the exit status becomes 1 at the end.
    bool ok = true;
    for (const char* p : paths) {
        struct stat st;
        if (stat(p, &st) != 0) {
            fprintf(stderr, "cpu-vectors: %s: not found\n", p);
            ok = false;
            continue;
        }
        // Both variants of the native core, one file each in turn.
        CpuVectorCore core = native ? ((totals.files & 1) ? CpuVectorNativeBatched : CpuVectorNativeStepped)
                                    : CpuVectorPortable;
        if (!cpu_vectors_run_path(p, skips, CpuVectorFlat, &totals, stdout, core)) ok = false;
    }
    if (totals.masked) printf("%ld cases compared with masked fields\n", totals.masked);
    printf("%ld passed, %ld failed\n", totals.passed, totals.failed);
    return (ok && totals.failed == 0) ? 0 : 1;
}
