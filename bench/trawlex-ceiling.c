/* The work alone, as a ceiling for trawlex's walk and sniff tables: no request, no output, no
 * filters. Built by bench/trawlex-bench.sh.
 *
 *   trawlex-ceiling walk <root> <threads>    getdents64 + fstatat per entry, like the walk
 *   trawlex-ceiling heads <list> <threads>   open, read 4 KiB, close per path of a NUL list
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/* The records that getdents64 packs into the buffer vary in length, so reclen, not the size of
   this struct, leads from one to the next. */
struct dirent64_raw {
    unsigned long long ino;
    long long off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

/* Guards stack, depth, room and pending; the totals below are atomic and need no lock. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
static char **stack;
static size_t depth, room;
/* Directories pushed but not yet read to the end, including those a thread is reading now. Zero
   means that no further push can come. */
static long pending;
static atomic_llong files, bytes;

/* Takes ownership of path, which the walker frees. Once threads run, the caller must hold the
   lock. Room grows 1024, 2048, 4096 and so on. */
static void push(char *path) {
    if (depth == room) {
        room = room ? room * 2 : 1024;
        stack = realloc(stack, room * sizeof *stack);
    }
    stack[depth++] = path;
}

static void *walker(void *unused) {
    (void)unused;
    char buf[32768];
    for (;;) {
        pthread_mutex_lock(&lock);
        /* An empty stack alone doesn't end the walk, because another thread may still be reading a
           directory and push its children. */
        while (depth == 0 && pending > 0) {
            pthread_cond_wait(&wake, &lock);
        }
        if (depth == 0) {
            pthread_mutex_unlock(&lock);
            return NULL;
        }
        char *dir = stack[--depth];
        pthread_mutex_unlock(&lock);
        int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        long found = 0, count = 0, size = 0;
        for (long n; fd >= 0 && (n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0;) {
            for (long off = 0; off < n;) {
                struct dirent64_raw *e = (struct dirent64_raw *)(buf + off);
                off += e->reclen;
                /* Skips "." and "..", which would lead the walk round in circles; a name such as
                   "..a" passes. */
                if (e->name[0] == '.' && (!e->name[1] || (e->name[1] == '.' && !e->name[2]))) {
                    continue;
                }
                if (e->type == DT_DIR) {
                    char *child;
                    if (asprintf(&child, "%s/%s", dir, e->name) < 0) {
                        abort();
                    }
                    pthread_mutex_lock(&lock);
                    push(child);
                    /* The parent still holds its own count here, so pending can't reach zero
                       between finding a child and counting it. */
                    ++pending;
                    pthread_mutex_unlock(&lock);
                    pthread_cond_signal(&wake);
                    ++found;
                } else if (e->type != DT_LNK) {
                    struct stat st;
                    if (fstatat(fd, e->name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
                        ++count;
                        size += st.st_size;
                    }
                }
            }
        }
        if (fd >= 0) {
            close(fd);
        }
        free(dir);
        /* Added once per directory, so the threads don't contend on the atomics for each file. */
        files += count;
        bytes += size;
        pthread_mutex_lock(&lock);
        /* A directory that failed to open is counted off here too, otherwise the waiting threads
           would never wake. The last one wakes them all to exit. */
        if (--pending == 0) {
            pthread_cond_broadcast(&wake);
        }
        pthread_mutex_unlock(&lock);
    }
}

static char **paths;
static size_t npaths;
static atomic_size_t next;

static void *heads(void *unused) {
    (void)unused;
    char buf[4096];
    /* The atomic increment hands each index to exactly one thread. */
    for (size_t i; (i = next++) < npaths;) {
        /* O_NONBLOCK keeps a FIFO in the list from blocking the open until a writer appears. */
        int fd = open(paths[i], O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            /* An empty file reads 0 bytes and isn't counted. */
            if (read(fd, buf, sizeof buf) > 0) {
                ++files;
            }
            close(fd);
        }
    }
    return NULL;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s walk <root> <threads> | heads <list> <threads>\n", argv[0]);
        return 2;
    }
    int threads = atoi(argv[3]);
    void *(*task)(void *) = walker;
    if (strcmp(argv[1], "walk") == 0) {
        /* No thread runs yet, so the push needs no lock. The root is the first pending directory. */
        push(strdup(argv[2]));
        pending = 1;
    } else {
        FILE *list = fopen(argv[2], "rb");
        char *line = NULL;
        size_t cap = 0;
        for (ssize_t n; list && (n = getdelim(&line, &cap, '\0', list)) > 0;) {
            paths = realloc(paths, (npaths + 1) * sizeof *paths);
            /* getdelim reuses its buffer, so each path needs its own copy; the copy stops at the
               NUL delimiter. */
            paths[npaths++] = strdup(line);
        }
        task = heads;
    }
    pthread_t ids[64];
    /* The ids array bounds the count: asking for 100 threads starts 64. */
    for (int t = 0; t < threads && t < 64; ++t) {
        pthread_create(&ids[t], NULL, task, NULL);
    }
    for (int t = 0; t < threads && t < 64; ++t) {
        pthread_join(ids[t], NULL);
    }
    printf("%lld files, %lld bytes\n", (long long)files, (long long)bytes);
    return 0;
}
