/* Preloaded into the real program by the runs that cut it short: counts the
 * program's durable writes (fsync, fdatasync and rename of files whose path
 * begins with one of the ":"-separated CORVELANE_KILL_PATHS) once the file
 * CORVELANE_KILL_ARM exists, and kills
 * the process with SIGKILL at the write CORVELANE_KILL_AT names: "<n>b"
 * just before the n-th counted write, "<n>a" just after it. Every counted
 * write is appended to CORVELANE_KILL_TRACE ("<n> <call> <path>"), so a test
 * can see where its kill moments fell. Without these variables it does
 * nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long kill_at(char* when) {
    const char* at = getenv("CORVELANE_KILL_AT");
    if (!at || !*at)
        return -1;
    char* end = NULL;
    const long n = strtol(at, &end, 10);
    *when = end && *end == 'b' ? 'b' : 'a';
    return n;
}

static int watched(const char* path) {
    const char* paths = getenv("CORVELANE_KILL_PATHS");
    while (paths && *paths) {
        const char* end = strchr(paths, ':');
        const size_t len = end ? (size_t)(end - paths) : strlen(paths);
        if (len > 0 && strncmp(path, paths, len) == 0)
            return 1;
        paths = end ? end + 1 : NULL;
    }
    return 0;
}

/* The number of this write when it counts, else 0. */
static long count_write(const char* call, const char* path) {
    static long counted = 0;
    const char* arm = getenv("CORVELANE_KILL_ARM");
    if (!arm || access(arm, F_OK) != 0 || !watched(path))
        return 0;
    const long n = __atomic_add_fetch(&counted, 1, __ATOMIC_SEQ_CST);
    const char* trace = getenv("CORVELANE_KILL_TRACE");
    if (trace) {
        const int fd = open(trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char line[PATH_MAX + 64];
            const int len = snprintf(line, sizeof line, "%ld %s %s\n", n, call, path);
            if (len > 0 && write(fd, line, (size_t)len) < 0) {
                /* the trace is only a help */
            }
            close(fd);
        }
    }
    return n;
}

static void kill_if(long n, char moment) {
    char when = 'a';
    if (n > 0 && n == kill_at(&when) && when == moment)
        raise(SIGKILL);
}

static void fd_path(int fd, char* path, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = readlink(link, path, size - 1);
    path[len > 0 ? len : 0] = '\0';
}

static int synced(const char* call, int fd, int (*real)(int)) {
    char path[PATH_MAX];
    fd_path(fd, path, sizeof path);
    const long n = count_write(call, path);
    kill_if(n, 'b');
    const int rc = real(fd);
    kill_if(n, 'a');
    return rc;
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return synced("fsync", fd, real);
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    return synced("fdatasync", fd, real);
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (!real)
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const long n = count_write("rename", to);
    kill_if(n, 'b');
    const int rc = real(from, to);
    kill_if(n, 'a');
    return rc;
}
