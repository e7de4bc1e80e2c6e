/* embed DEST ARCHIVE...: extracts every archive in turn into DEST, in one process, through
 * the library of zuk.h. Prints one verdict per archive ("ARCHIVE: ok", "ARCHIVE: data
 * corrupt: <message>" ...) and exits with the worst result. */
#include <stdio.h>
#include <string.h>

#include "zuk.h"

/* The results ranked as the zuk command ranks its exit codes: warnings below every error. */
static int rank(zuk_result result) {
  switch (result) {
    case ZUK_OK:
      return 0;
    case ZUK_WARNING:
      return 1;
    case ZUK_CANCELLED:
      return 2;
    default:
      return 3;
  }
}

/* A message of several lines on one: the verdict stays one line. */
static void printOneLine(const char* text) {
  for (; *text; ++text) putchar(*text == '\n' ? ';' : *text);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: embed DEST ARCHIVE...\n");
    return ZUK_FATAL;
  }
  const char* dest = argv[1];
  zuk_result worst = ZUK_OK;
  for (int i = 2; i < argc; ++i) {
    zuk_archive* archive = NULL;
    zuk_result result = zuk_open_file(argv[i], NULL, &archive);
    if (result == ZUK_OK) result = zuk_extract_all(archive, dest);
    printf("%s: %s", argv[i], zuk_result_text(result));
    const char* message = zuk_last_error(archive);
    if (result != ZUK_OK && message[0]) {
      fputs(": ", stdout);
      printOneLine(message);
    }
    putchar('\n');
    zuk_close(archive);
    if (rank(result) > rank(worst) || (rank(result) == rank(worst) && result > worst))
      worst = result;
  }
  return (int)worst;
}
