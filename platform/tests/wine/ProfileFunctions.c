/* The Windows profile functions on settings files, for platform/tests/WindowsProfileTests.cpp:
   built with mingw-w64 and run under Wine, it answers the commands on its standard input, one a
   line, each with a line. Fields are parted by tabs; in a field "\\" stands for a backslash and
   "\xNN" for a byte, and a field "\N" alone for no text (NULL). Answers are written the same way.
     read FILE SECTION KEY          "=" and the value, or "absent"
     write FILE SECTION KEY VALUE   "ok" or "failed" and the error (VALUE \N removes the key)
     sections FILE                  the section names, a tab before each
   It answers "ready" first, once it runs. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A text no setting holds: the default that tells a key absent. */
static const char kAbsent[] = "\x01" "absent" "\x01";

/* Undoes a field's escapes in place; whether it stands for NULL. */
static int unescape(char *field) {
    char *in = field, *out = field;
    if (strcmp(field, "\\N") == 0) return 1;
    while (*in) {
        if (in[0] == '\\' && in[1] == 'x' && in[2] && in[3]) {
            char hex[3] = {in[2], in[3], 0};
            *out++ = (char)strtoul(hex, NULL, 16);
            in += 4;
        } else if (in[0] == '\\' && in[1] == '\\') {
            *out++ = '\\';
            in += 2;
        } else {
            *out++ = *in++;
        }
    }
    *out = 0;
    return 0;
}

static void put(const char *text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (c == '\\') fputs("\\\\", stdout);
        else if (c < 0x20 || c >= 0x7F) printf("\\x%02X", c);
        else putchar(c);
    }
}

static char buffer[1 << 18];
static char line[1 << 16];

int main(void) {
    puts("ready");
    fflush(stdout);
    while (fgets(line, sizeof line, stdin)) {
        char *field[6];
        int isNull[6] = {0};
        int fields = 0;
        line[strcspn(line, "\r\n")] = 0;
        for (char *at = line; fields < 6;) {
            char *tab = strchr(at, '\t');
            field[fields++] = at;
            if (!tab) break;
            *tab = 0;
            at = tab + 1;
        }
        for (int i = 1; i < fields; ++i) isNull[i] = unescape(field[i]);
#define ARG(i) (isNull[i] ? NULL : field[i])
        if (strcmp(field[0], "read") == 0 && fields == 4) {
            const DWORD n = GetPrivateProfileStringA(ARG(2), ARG(3), kAbsent, buffer, sizeof buffer, field[1]);
            if (strcmp(buffer, kAbsent) == 0) {
                fputs("absent", stdout);
            } else {
                putchar('=');
                put(buffer, n);
            }
        } else if (strcmp(field[0], "write") == 0 && fields == 5) {
            const BOOL written = WritePrivateProfileStringA(ARG(2), ARG(3), ARG(4), field[1]);
            const DWORD error = GetLastError();
            /* Written to the file now, not when the process ends. */
            WritePrivateProfileStringA(NULL, NULL, NULL, field[1]);
            if (written) fputs("ok", stdout);
            else printf("failed %lu", (unsigned long)error);
        } else if (strcmp(field[0], "sections") == 0 && fields == 2) {
            const DWORD n = GetPrivateProfileSectionNamesA(buffer, sizeof buffer, field[1]);
            for (DWORD at = 0; at < n && buffer[at];) {
                const size_t length = strlen(buffer + at);
                putchar('\t');
                put(buffer + at, length);
                at += (DWORD)length + 1;
            }
        } else {
            fputs("?", stdout);
        }
        putchar('\n');
        fflush(stdout);
    }
    return 0;
}
