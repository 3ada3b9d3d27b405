/* SPDX-License-Identifier: MIT */
/* Draws the pictures of tests/data/text-pictures.txt with GDI itself: each case's
 * DrawText on a white 32-bit DIB section, black text, a blue text background in
 * opaque mode, the font made with the chart's CreateFontA arguments. GDI under Wine
 * is the reference the Linux text renderer is checked against.
 *
 *   draw_text_pictures FILE          reads the case, op and size lines of FILE (any
 *                                    picture rows are skipped) and writes the whole
 *                                    file, pictures drawn, to standard output: how a
 *                                    new case gets its picture;
 *   draw_text_pictures --check FILE  redraws every case of FILE and fails when a
 *                                    picture differs from GDI's.
 *
 * A text that is valid UTF-8 with a multi-byte sequence is drawn as UTF-16 with
 * DrawTextW, any other with DrawTextA in the ANSI code page, as the DLL reads texts. */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kMaxText = 1024, kMaxLine = 8192 };

typedef struct {
  char name[256];
  char op[kMaxLine];
  int height, escapement, opaque;
  unsigned format;
  RECT rect;
  char text[kMaxText];
  int length;
  int width, rows;
} Case;

/* Strict UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF) holding at
 * least one multi-byte sequence. */
static int IsUtf8Text(const unsigned char *s, int n) {
  int multi = 0;
  for (int i = 0; i < n;) {
    const unsigned c = s[i];
    int length = 1;
    unsigned cp = c;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) length = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, cp = c & 0x07;
    else return 0;
    if (i + length > n) return 0;
    for (int k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return 0;
    }
    multi = 1;
    i += length;
  }
  return multi;
}

/* The quoted string of an op line, with \" \\ and \xHH; its length, or -1. */
static int Unquote(const char *p, char *out) {
  int n = 0;
  while (*p == ' ') ++p;
  if (*p++ != '"') return -1;
  while (*p != '"') {
    if (*p == '\0' || n == kMaxText) return -1;
    if (*p != '\\') {
      out[n++] = *p++;
    } else if (p[1] == 'x' && p[2] != '\0' && p[3] != '\0') {
      const char hex[3] = {p[2], p[3], '\0'};
      out[n++] = (char)strtoul(hex, NULL, 16);
      p += 4;
    } else if (p[1] == '"' || p[1] == '\\') {
      out[n++] = p[1];
      p += 2;
    } else {
      return -1;
    }
  }
  return n;
}

static int ParseOp(Case *c) {
  char mode[32];
  int used = 0;
  if (sscanf(c->op, "op text %d %d %x %31s %ld %ld %ld %ld%n", &c->height, &c->escapement,
             &c->format, mode, &c->rect.left, &c->rect.top, &c->rect.right, &c->rect.bottom,
             &used) != 8) {
    return 0;
  }
  c->opaque = strcmp(mode, "opaque") == 0;
  c->length = Unquote(c->op + used, c->text);
  return c->length >= 0;
}

/* The case drawn by GDI, one character a pixel ('.' white, '#' black, 'o' blue, '?'
 * anything else) and rows ended by '\0', in `picture` (width + 1 bytes a row). */
static int Draw(const Case *c, char *picture) {
  BITMAPINFO info;
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = c->width;
  info.bmiHeader.biHeight = -c->rows;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  DWORD *bits = NULL;
  HDC dc = CreateCompatibleDC(NULL);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, (void **)&bits, NULL, 0);
  HFONT font = CreateFontA(c->height, 0, c->escapement, 0, FW_NORMAL, 0, 0, 0, 0, 4, 0x20, 2, 0,
                           "Arial");
  if (dc == NULL || bitmap == NULL || font == NULL) return 0;
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font);
  for (int i = 0; i < c->width * c->rows; ++i) bits[i] = 0xFFFFFF;
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(0, 0, 255));
  SetBkMode(dc, c->opaque ? OPAQUE : TRANSPARENT);
  RECT rect = c->rect;
  if (IsUtf8Text((const unsigned char *)c->text, c->length)) {
    WCHAR wide[kMaxText];
    const int n = MultiByteToWideChar(CP_UTF8, 0, c->text, c->length, wide, kMaxText);
    DrawTextW(dc, wide, n, &rect, c->format);
  } else {
    DrawTextA(dc, c->text, c->length, &rect, c->format);
  }
  GdiFlush();
  for (int y = 0; y < c->rows; ++y) {
    char *row = picture + (size_t)y * (size_t)(c->width + 1);
    for (int x = 0; x < c->width; ++x) {
      const DWORD pixel = bits[y * c->width + x] & 0xFFFFFF;
      row[x] = pixel == 0xFFFFFF ? '.' : pixel == 0 ? '#' : pixel == 0x0000FF ? 'o' : '?';
    }
    row[c->width] = '\0';
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return 1;
}

static void ChopLine(char *line) { line[strcspn(line, "\r\n")] = '\0'; }

int main(int argc, char **argv) {
  const int check = argc == 3 && strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    fprintf(stderr, "usage: draw_text_pictures [--check] FILE\n");
    return 2;
  }
  FILE *in = fopen(argv[argc - 1], "rb");
  if (in == NULL) {
    fprintf(stderr, "draw_text_pictures: cannot open %s\n", argv[argc - 1]);
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY); /* the file has CRLF line ends, written as they are */
  static Case c;
  static char line[kMaxLine];
  int cases = 0, differing = 0;
  while (fgets(line, sizeof line, in) != NULL) {
    ChopLine(line);
    if (strncmp(line, "case ", 5) == 0) {
      snprintf(c.name, sizeof c.name, "%s", line + 5);
    } else if (strncmp(line, "op ", 3) == 0) {
      snprintf(c.op, sizeof c.op, "%s", line);
    } else if (strncmp(line, "size ", 5) == 0) {
      if (sscanf(line + 5, "%d %d", &c.width, &c.rows) != 2 || c.width <= 0 || c.rows <= 0 ||
          !ParseOp(&c)) {
        fprintf(stderr, "draw_text_pictures: case %s cannot be read\n", c.name);
        return 2;
      }
      char *picture = malloc((size_t)(c.width + 1) * (size_t)c.rows);
      if (picture == NULL || !Draw(&c, picture)) {
        fprintf(stderr, "draw_text_pictures: case %s cannot be drawn\n", c.name);
        return 2;
      }
      ++cases;
      if (check) {
        int same = 1;
        for (int y = 0; y < c.rows; ++y) {
          if (fgets(line, sizeof line, in) == NULL) line[0] = '\0';
          ChopLine(line);
          same = same && strcmp(line, picture + (size_t)y * (size_t)(c.width + 1)) == 0;
        }
        if (!same) {
          fprintf(stderr, "%s: GDI draws another picture\n", c.name);
          ++differing;
        }
      } else {
        printf("case %s\r\n%s\r\nsize %d %d\r\n", c.name, c.op, c.width, c.rows);
        for (int y = 0; y < c.rows; ++y) printf("%s\r\n", picture + (size_t)y * (size_t)(c.width + 1));
        printf("end\r\n\r\n");
      }
      free(picture);
    }
  }
  fclose(in);
  if (check) printf("%d pictures, %d drawn otherwise by GDI\n", cases, differing);
  return differing == 0 && cases > 0 ? 0 : 1;
}
