/* See iconv.h. A call converts its whole input or nothing: invalid input fails with EILSEQ, a short
   output buffer with E2BIG, and the buffers are left as they were. */
#include "iconv.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static int code_page(const char *name) {
  char n[32];
  size_t i, j = 0;
  /* Compared without case, '-' or '_': "ISO8859-1", "iso-8859-1" and "ISO_8859-1" are one name. */
  for (i = 0; name[i] && j + 1 < sizeof n; ++i)
    if (name[i] != '-' && name[i] != '_') n[j++] = (char)(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
  n[j] = 0;
  if (!strcmp(n, "UTF8")) return CP_UTF8;
  if (!strcmp(n, "SJIS") || !strcmp(n, "SHIFTJIS")) return 932;
  if (!strcmp(n, "BIG5")) return 950;
  if (!strcmp(n, "CP437")) return 437;
  if (!strncmp(n, "ISO8859", 7)) {
    int part = atoi(n + 7);
    /* ISO-8859-N is Windows code page 28590 + N; parts 12 and 16 have none. */
    if (part >= 1 && part <= 15 && part != 12) return 28590 + part;
  }
  return 0;
}

iconv_t iconv_open(const char *tocode, const char *fromcode) {
  int to = code_page(tocode), from = code_page(fromcode);
  if (to != CP_UTF8 || !from) {
    errno = EINVAL;
    return (iconv_t)-1;
  }
  return (iconv_t)(intptr_t)from;
}

int iconv_close(iconv_t cd) {
  (void)cd;
  return 0;
}

size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
  int from = (int)(intptr_t)cd;
  int wide, written;
  WCHAR *text;
  if (!inbuf || !*inbuf || !*inbytesleft) return 0; /* no shift state to reset */
  if (*inbytesleft > 0x7fffffff) {
    errno = EINVAL;
    return (size_t)-1;
  }
  /* Code pages below 50000 (but UTF-8's) reject invalid bytes only with this flag. */
  wide = MultiByteToWideChar((UINT)from, MB_ERR_INVALID_CHARS, *inbuf, (int)*inbytesleft, NULL, 0);
  if (wide <= 0) {
    errno = EILSEQ;
    return (size_t)-1;
  }
  text = (WCHAR *)malloc(sizeof(WCHAR) * (size_t)wide);
  if (!text) {
    errno = ENOMEM;
    return (size_t)-1;
  }
  MultiByteToWideChar((UINT)from, MB_ERR_INVALID_CHARS, *inbuf, (int)*inbytesleft, text, wide);
  written = WideCharToMultiByte(CP_UTF8, 0, text, wide, NULL, 0, NULL, NULL);
  if (written <= 0 || (size_t)written > *outbytesleft) {
    free(text);
    errno = written <= 0 ? EILSEQ : E2BIG;
    return (size_t)-1;
  }
  WideCharToMultiByte(CP_UTF8, 0, text, wide, *outbuf, written, NULL, NULL);
  free(text);
  *inbuf += *inbytesleft;
  *inbytesleft = 0;
  *outbuf += written;
  *outbytesleft -= (size_t)written;
  return 0;
}
