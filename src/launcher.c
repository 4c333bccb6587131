// guideapp: starts the program beside it (guideapp-bin) with the C library's
// heaps in transparent huge pages. The library reads that setting only as a
// process starts, so it is set here and the program replaces this process:
// same process, same arguments, same exit status.
//
// Fresh pages are dear on virtual machines (a fault for every 4 KB the
// program first writes: fonts, pictures, each thread's heap); in 2 MB pages
// the launch spends a third less processor time, for some more memory.
// A setting of the person's own for it (glibc.malloc.hugetlb=0) is kept, and
// where the kernel takes no longer environment (a GLIBC_TUNABLES near its
// limit for one variable) the program starts without the setting.
#define _GNU_SOURCE
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char kProgram[] = "guideapp-bin";
static const char kSetting[] = "glibc.malloc.hugetlb";
static const char kHugePages[] = "glibc.malloc.hugetlb=1";

// True when the colon-separated tunables already name the setting.
static int namesSetting(const char* tunables) {
    const size_t n = strlen(kSetting);
    for (const char* p = tunables; *p;) {
        if (strncmp(p, kSetting, n) == 0 && p[n] == '=') return 1;
        const char* colon = strchr(p, ':');
        if (!colon) break;
        p = colon + 1;
    }
    return 0;
}

static void askForHugePages(void) {
    const char* own = getenv("GLIBC_TUNABLES");
    if (!own || !*own) {
        setenv("GLIBC_TUNABLES", kHugePages, 1);
        return;
    }
    if (namesSetting(own)) return;
    const size_t n = strlen(own) + 1 + sizeof kHugePages;
    char* both = malloc(n);
    if (!both) return;  // the program runs as it would anyway
    snprintf(both, n, "%s:%s", own, kHugePages);
    setenv("GLIBC_TUNABLES", both, 1);
    free(both);
}

int main(int argc, char** argv) {
    (void)argc;
    char path[PATH_MAX];
    const ssize_t len = readlink("/proc/self/exe", path, sizeof path);
    char* slash = len > 0 && (size_t)len < sizeof path ? memrchr(path, '/', (size_t)len) : NULL;
    if (!slash || (size_t)(slash + 1 - path) + sizeof kProgram > sizeof path) {
        fprintf(stderr, "guideapp: cannot tell where the program lies\n");
        return 127;
    }
    memcpy(slash + 1, kProgram, sizeof kProgram);
    // The person's own text: setenv replaces it in the environment, never
    // frees it.
    const char* own = getenv("GLIBC_TUNABLES");
    askForHugePages();
    execv(path, argv);
    if (errno == E2BIG) {
        // The environment grown by the setting is too long for the kernel:
        // the program starts as it would without this launcher.
        if (own) setenv("GLIBC_TUNABLES", own, 1);
        else unsetenv("GLIBC_TUNABLES");
        execv(path, argv);
    }
    fprintf(stderr, "guideapp: cannot start %s: %s\n", path, strerror(errno));
    return 127;
}
