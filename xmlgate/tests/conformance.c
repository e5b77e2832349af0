/* A client of the XML access server written in C: it opens a TOF data file through the C exports,
 * asks for every answer in the order a client does, checks each result, finds the answers' key
 * elements, decodes one spectrum's base64 amplitudes by hand and compares them bit for bit with
 * the same spectrum's amplitudes as text (17 significant digits: they read back exactly), and
 * frees every answer. Exits 0 when all holds, else prints what failed and exits 1.
 *   conformance FILE.TOFdata2 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xmlgate/xmlgate.h"

static int failures = 0;

#define CHECK(cond, what)                                            \
    do {                                                             \
        if (!(cond)) {                                               \
            fprintf(stderr, "conformance: %s failed (%s)\n", what, #cond); \
            ++failures;                                              \
        }                                                            \
    } while (0)

/* The answer's units as a narrow string (markup and numbers are ASCII), the answer freed. */
static char* narrow(BSTR answer) {
    const UINT n = answer ? SysStringLen(answer) : 0;
    char* text = malloc((size_t)n + 1);
    if (!text) abort();
    for (UINT i = 0; i < n; ++i) text[i] = answer[i] < 128 ? (char)answer[i] : '?';
    text[n] = '\0';
    if (answer) SysFreeString(answer);
    return text;
}

/* The text between <name ...> and </name>, a fresh string, or NULL. */
static char* element(const char* xml, const char* name) {
    char open[64], close[64];
    snprintf(open, sizeof open, "<%s", name);
    snprintf(close, sizeof close, "</%s>", name);
    const char* at = strstr(xml, open);
    while (at && at[strlen(open)] != '>' && at[strlen(open)] != ' ') at = strstr(at + 1, open);
    if (!at) return NULL;
    const char* start = strchr(at, '>');
    const char* end = strstr(start, close);
    if (!start || !end) return NULL;
    ++start;
    char* text = malloc((size_t)(end - start) + 1);
    if (!text) abort();
    memcpy(text, start, (size_t)(end - start));
    text[end - start] = '\0';
    return text;
}

static int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

/* Base64 (no line breaks, '=' padding) into a fresh buffer; its length in *size. */
static unsigned char* base64(const char* text, size_t* size) {
    const size_t n = strlen(text);
    unsigned char* out = malloc(n / 4 * 3 + 3);
    if (!out) abort();
    size_t o = 0;
    for (size_t i = 0; i + 3 < n + 3 && i < n; i += 4) {
        const int a = sextet(text[i]), b = sextet(text[i + 1]);
        const int c = text[i + 2] == '=' ? 0 : sextet(text[i + 2]);
        const int d = text[i + 3] == '=' ? 0 : sextet(text[i + 3]);
        if (a < 0 || b < 0 || c < 0 || d < 0) break;
        out[o++] = (unsigned char)(a << 2 | b >> 4);
        if (text[i + 2] != '=') out[o++] = (unsigned char)((b & 15) << 4 | c >> 2);
        if (text[i + 3] != '=') out[o++] = (unsigned char)((c & 3) << 6 | d);
    }
    *size = o;
    return out;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: conformance FILE.TOFdata2\n");
        return 2;
    }
    wchar_t path[4096];
    size_t length = strlen(argv[1]);
    if (length >= sizeof path / sizeof path[0]) return 2;
    for (size_t i = 0; i <= length; ++i) path[i] = (unsigned char)argv[1][i];

    BSTR answer = NULL;
    answer = NULL;
    CHECK(CLI_QLastError(&answer) == 0, "CLI_QLastError");
    char* text = narrow(answer);
    CHECK(strcmp(text, "No Error") == 0, "the first last error");
    free(text);

    CHECK(CLI_OpenRead(path) == 0, "CLI_OpenRead");

    answer = NULL;
    CHECK(CLI_QDataDescriptor(&answer) == 0, "CLI_QDataDescriptor");
    text = narrow(answer);
    char* specIds = element(text, "SpecIds");
    CHECK(strstr(text, "<TOFData><Info>") == text, "the descriptor's root");
    CHECK(specIds && strncmp(specIds, "0 1 2", 5) == 0, "SpecIds");
    free(specIds);
    free(text);

    answer = NULL;
    CHECK(CLI_QMethod(&answer) == 0, "CLI_QMethod");
    text = narrow(answer);
    CHECK(strstr(text, "<TOFData><Methods>") == text, "the methods' root");
    free(text);

    answer = NULL;
    CHECK(CLI_QTune(0, &answer) == 0, "CLI_QTune");
    text = narrow(answer);
    CHECK(strstr(text, "<TOFData><Tune") == text, "the tune's root");
    free(text);

    answer = NULL;
    CHECK(CLI_QSpectrumIndexArray(&answer) == 0, "CLI_QSpectrumIndexArray");
    text = narrow(answer);
    CHECK(strstr(text, "<RawSpec") != NULL, "an index record");
    free(text);

    answer = NULL;
    CHECK(CLI_QSpectrum(2, &answer) == 0, "CLI_QSpectrum");
    text = narrow(answer);
    char* amplitudes = element(text, "AmplPts");
    free(text);
    CHECK(amplitudes != NULL, "AmplPts");

    answer = NULL;
    CHECK(CLI_QSpectrumBinary(2, &answer) == 0, "CLI_QSpectrumBinary");
    text = narrow(answer);
    char* encoded = element(text, "BinDataBinary");
    free(text);
    CHECK(encoded != NULL, "BinDataBinary");
    if (amplitudes && encoded) {
        size_t bytes = 0;
        unsigned char* decoded = base64(encoded, &bytes);
        const size_t count = bytes / sizeof(double);
        CHECK(bytes % sizeof(double) == 0 && count > 0, "whole doubles");
        const char* at = amplitudes;
        for (size_t i = 0; i < count; ++i) {
            char* end = NULL;
            const double value = strtod(at, &end);
            double binary;
            memcpy(&binary, decoded + i * sizeof(double), sizeof binary);
            if (end == at || memcmp(&value, &binary, sizeof value) != 0) {
                fprintf(stderr, "conformance: amplitude %zu differs\n", i);
                ++failures;
                break;
            }
            at = end;
        }
        free(decoded);
    }
    free(amplitudes);
    free(encoded);

    answer = NULL;
    CHECK(CLI_QSpectrumBinary(100000, &answer) != 0, "a spectrum that is not there");
    answer = NULL;
    CHECK(CLI_QLastError(&answer) == 0, "CLI_QLastError after a failure");
    text = narrow(answer);
    CHECK(strstr(text, "Invalid spectrum Id (100000)") == text, "the failure's text");
    free(text);
    CHECK(CLI_QTune(0, NULL) == (HRESULT)0x80004003u, "E_POINTER");

    CHECK(CLI_Close() == 0, "CLI_Close");
    return failures ? 1 : 0;
}
