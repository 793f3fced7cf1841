/* Preloaded into bmp16-render by the browser test: the file system's free
 * space as the page's in-memory file system reports it (500000 blocks of
 * 4096 bytes), so that the listing's "Bytes free" line is the same on both
 * sides. Everything else statvfs says comes from the real call. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/statvfs.h>

static void as_in_the_page(struct statvfs *s) {
  s->f_bsize = 4096;
  s->f_frsize = 4096;
  s->f_blocks = 1000000;
  s->f_bfree = 500000;
  s->f_bavail = 500000;
}

int statvfs(const char *path, struct statvfs *s) {
  int (*real)(const char *, struct statvfs *) = (int (*)(const char *, struct statvfs *))dlsym(RTLD_NEXT, "statvfs");
  int result = real(path, s);
  if (result == 0) as_in_the_page(s);
  return result;
}
